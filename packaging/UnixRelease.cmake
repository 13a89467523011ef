# The Unix install, which the Linux release's tarball and Debian package
# hold (packaging/release-linux.sh), under a prefix such as /usr/local or
# /usr:
#   bin/                       quicklist-off and quicklist-check;
#   share/man/man1/            their manuals;
#   share/quicklist-off/       the recipes for Unix hosts (switch-off.sh,
#                              switch-off.yml) and count-results.ps1, which
#                              counts what a tool's export says;
#   share/doc/quicklist-off/   copyright, the licence.

set(shipped ${PROJECT_SOURCE_DIR}/release)
include(GNUInstallDirs)
include(${PROJECT_SOURCE_DIR}/packaging/ReleaseText.cmake)
install(TARGETS quicklist-off quicklist-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${shipped}/docs/quicklist-off.1 ${shipped}/docs/quicklist-check.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
quicklist_off_ships(${CMAKE_INSTALL_BINDIR}/quicklist-off ${CMAKE_INSTALL_BINDIR}/quicklist-check
  ${CMAKE_INSTALL_MANDIR}/man1/quicklist-off.1 ${CMAKE_INSTALL_MANDIR}/man1/quicklist-check.1)
quicklist_off_install_text(${shipped}/recipes/switch-off.sh ${CMAKE_INSTALL_DATADIR}/quicklist-off UNIX EXECUTABLE)
foreach(source ${shipped}/recipes/switch-off.yml ${shipped}/count-results.ps1)
  quicklist_off_install_text(${source} ${CMAKE_INSTALL_DATADIR}/quicklist-off UNIX)
endforeach()
quicklist_off_install_text(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_INSTALL_DOCDIR} copyright UNIX AS_IS)

get_property(release_files GLOBAL PROPERTY quicklist_off_release_files)
list(SORT release_files)
list(JOIN release_files "\n" release_files)
file(WRITE ${PROJECT_BINARY_DIR}/release-files.txt
  "# The install's files, written by packaging/UnixRelease.cmake from its rules.\n${release_files}\n")
