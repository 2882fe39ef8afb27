find_package(PkgConfig REQUIRED)
pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
pkg_check_modules(URIPARSER REQUIRED IMPORTED_TARGET liburiparser)
pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)
# libcurl is loaded at run time with dlopen; the build only uses its header
# so that every call is still checked against curl's declarations.
pkg_check_modules(CURL REQUIRED libcurl)
# JSON-LD blocks of web pages are read with RapidJSON: header-only, so it
# adds nothing to the program's start-up.
find_package(RapidJSON REQUIRED)
# -tvshow reads a show's episode documents back with pugixml: of the XML
# libraries Debian ships, the quickest on small documents by a wide margin.
find_package(pugixml REQUIRED)
find_package(fmt REQUIRED)
find_package(Threads REQUIRED)

# The test-only packages are looked up in tests/, so a build of the program
# alone needs none of them.
