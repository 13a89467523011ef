# The Unix install, which the Linux release's tarball and Debian package
# hold (packaging/release-linux.sh), under a prefix such as /usr/local or
# /usr:
#   bin/                       quicklist-off and quicklist-check;
#   share/man/man1/            their manuals;
#   share/quicklist-off/       the recipes for Unix hosts (switch-off.sh,
#                              switch-off.yml) and count-results.ps1, which
#                              counts what a tool's export says;
#   share/doc/quicklist-off/   copyright: the licence, and in a static
#                              build the notices of the C library it links.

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
# The copyright file: LICENSE; a static build's adds the notices of the C
# library that it links (packaging/unix-copyright.sh).
if(QUICKLIST_OFF_STATIC)
  set(QUICKLIST_OFF_LIBC_COPYRIGHT /usr/share/doc/libc6/copyright CACHE FILEPATH
    "The copyright file of the GNU C Library that a static build links")
  set(QUICKLIST_OFF_LGPL /usr/share/common-licenses/LGPL-2.1 CACHE FILEPATH "The text of the LGPL 2.1")
  execute_process(COMMAND getconf GNU_LIBC_VERSION OUTPUT_VARIABLE libc_version OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "^glibc " "" libc_version "${libc_version}")
  set(copyright ${release_text}/${CMAKE_INSTALL_DOCDIR}/copyright)
  add_custom_command(OUTPUT ${copyright}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${release_text}/${CMAKE_INSTALL_DOCDIR}
    COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/unix-copyright.sh ${PROJECT_SOURCE_DIR}/LICENSE
      ${QUICKLIST_OFF_LIBC_COPYRIGHT} ${QUICKLIST_OFF_LGPL} ${libc_version} ${copyright}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/unix-copyright.sh ${PROJECT_SOURCE_DIR}/LICENSE
      ${QUICKLIST_OFF_LIBC_COPYRIGHT} ${QUICKLIST_OFF_LGPL} VERBATIM)
  add_custom_target(unix_copyright DEPENDS ${copyright})
  add_dependencies(release_text unix_copyright)
  install(FILES ${copyright} DESTINATION ${CMAKE_INSTALL_DOCDIR})
  quicklist_off_ships(${CMAKE_INSTALL_DOCDIR}/copyright)
else()
  quicklist_off_install_text(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_INSTALL_DOCDIR} copyright UNIX AS_IS)
endif()

quicklist_off_write_release_files(packaging/UnixRelease.cmake)
