# vantile_embed_files(<output.cpp> BASE <dir> NAMESPACE <ns> NAME <function> INCLUDE <header> FILES <file>...)
#
# Generates, at build time, a C++ source that holds the given files as data
# and defines `std::span<const platform::files::FileEntry> <ns>::<function>()`,
# each entry's path relative to BASE. The source is regenerated whenever one
# of the files changes; list the files with a CONFIGURE_DEPENDS glob so that
# added or removed files are noticed too. Nothing is read at run time.
set(VANTILE_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFilesGenerate.cmake)

function(vantile_embed_files output)
  cmake_parse_arguments(E "" "BASE;NAMESPACE;NAME;INCLUDE" "FILES" ${ARGN})
  list(SORT E_FILES)
  string(REPLACE ";" "|" files_arg "${E_FILES}")
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND}
      -DOUTPUT=${output} -DBASE=${E_BASE} -DNAMESPACE=${E_NAMESPACE} -DNAME=${E_NAME}
      -DINCLUDE=${E_INCLUDE} "-DFILES=${files_arg}"
      -P ${VANTILE_EMBED_SCRIPT}
    DEPENDS ${E_FILES} ${VANTILE_EMBED_SCRIPT}
    COMMENT "Embedding ${E_NAME} (${output})"
    VERBATIM)
endfunction()
