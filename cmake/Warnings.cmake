# Warnings apply to our own targets through this interface target, so that
# third-party headers pulled in by tests do not break a -Werror build.
add_library(vantile_warnings INTERFACE)
target_compile_options(vantile_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(VANTILE_WERROR)
  target_compile_options(vantile_warnings INTERFACE -Werror)
endif()
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  target_compile_definitions(vantile_warnings INTERFACE _GLIBCXX_ASSERTIONS)
endif()
