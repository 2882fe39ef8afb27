# Installation beyond the binary, and the Debian package built by `make package`.

include(GNUInstallDirs)

# `make package` and `make install` build the program first; they need
# not wait for the tests and benchmarks as well.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

# Debian ships manual pages compressed; man reads them either way.
# Its header names the project version, filled in here.
find_program(GZIP_PROGRAM gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/man/vantile.1.in ${CMAKE_BINARY_DIR}/man/vantile.1 @ONLY)
set(VANTILE_MAN_PAGE ${CMAKE_BINARY_DIR}/man/vantile.1.gz)
add_custom_command(
  OUTPUT ${VANTILE_MAN_PAGE}
  COMMAND ${GZIP_PROGRAM} -9 -n -c ${CMAKE_BINARY_DIR}/man/vantile.1 > ${VANTILE_MAN_PAGE}
  DEPENDS ${CMAKE_BINARY_DIR}/man/vantile.1
  COMMENT "Compressing the manual page")
add_custom_target(vantile_man ALL DEPENDS ${VANTILE_MAN_PAGE})
add_dependencies(vantile vantile_man)
install(FILES ${VANTILE_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The program shows its notices itself (-legal); the package also carries
# them where Debian tools look for them.
install(FILES ${PROJECT_SOURCE_DIR}/legal-notices/LICENSE.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/legal-notices/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/legal-notices)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantile)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The vantile developers")
set(CPACK_PACKAGE_CONTACT "The vantile developers <vantile@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "write episode metadata (.nfo) files from web pages and media files")
# CPack puts the summary first and indents these lines itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "vantile reads web pages (Open Graph, Twitter card, meta tags and Schema.org
VideoObject microdata), local HTML files and the tags of local media files,
and writes one episodedetails .nfo document per argument for media-centre
software. Web pages are fetched through an HTTP cache on disk, with retries.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the libraries the binary and its TagLib module link
# (libc6, libgcc-s1, liburiparser1, libutf8proc2; libtag1v5-vanilla and
# libstdc++6 for the module; pugixml and the C++ runtime are built in) with
# the versions their symbols need. libcurl and libcrypto are opened at run
# time ("libcurl.so.4", "libcrypto.so.3"), which no tool can see in the
# binary: they are named by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4 (>= 7.88.1), libssl3")
# The MIME tables that tell media and HTML files apart beyond .mp4/.html,
# and the trusted roots for https.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ca-certificates, media-types, shared-mime-info")
include(CPack)
