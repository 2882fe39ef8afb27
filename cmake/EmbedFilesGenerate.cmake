# Build-time half of vantile_embed_files(): writes OUTPUT from FILES ("|"-separated).
string(REPLACE "|" ";" files "${FILES}")
set(body "")
set(entries "")
set(index 0)
# CMake's regular expressions have no {n}: spell out 32 escaped bytes.
set(line_pattern "")
foreach(i RANGE 1 32)
  string(APPEND line_pattern "\\\\x[0-9a-f][0-9a-f]")
endforeach()
foreach(file IN LISTS files)
  file(RELATIVE_PATH rel ${BASE} ${file})
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  # Every byte as a \x escape (an escape never swallows the next one, since
  # that starts with a backslash), 32 bytes to a line.
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" bytes "${hex}")
  string(REGEX REPLACE "(${line_pattern})" "\\1\"\n    \"" bytes "${bytes}")
  string(APPEND body "// ${rel}\nconstexpr char kFile${index}[] =\n    \"${bytes}\";\n\n")
  string(APPEND entries "    {\"${rel}\", {kFile${index}, ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

set(content "// Generated from the files named below by vantile_embed_files(); do not edit.
#include \"${INCLUDE}\"

namespace {

${body}const platform::files::FileEntry kFiles[] = {
${entries}    {\"\", {}}};

}  // namespace

namespace ${NAMESPACE} {

std::span<const platform::files::FileEntry> ${NAME}() {
  return std::span<const platform::files::FileEntry>(kFiles, ${index});
}

}  // namespace ${NAMESPACE}
")
file(WRITE ${OUTPUT} "${content}")
