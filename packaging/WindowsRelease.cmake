# The Windows install, which is the folder that the release archive holds
# (packaging/release.sh), laid out for an administrator as release/ of the
# source is:
#   quicklist-off.exe, quicklist-check.exe, and switch-off.bat and
#     switch-off.ps1, which run beside them;
#   README.txt, LICENSE.txt and, from MinGW-w64, THIRD-PARTY-NOTICES.txt;
#   recipes\   the recipes for other tools (NSIS, Intune, Configuration
#              Manager, for one settings file and for every user's,
#              Ansible, a POSIX shell);
#   docs\      the administrator's guide and the manuals, in HTML (where
#              Python-Markdown with its extension pack and mandoc are
#              found).
# Everything in release/ ships, so that a recipe can't be added, tested and
# left out; the rules below are the one list of the install's files, which
# they write to release-files.txt in the build for the zip's check.
# Every text file is written at the build from its source
# (packaging/ReleaseText.cmake): text for Windows gets CR LF line ends, the
# recipes for Unix tools (.sh, .yml) keep LF; a signed script is signed as
# installed, with the release's line.

set(shipped ${PROJECT_SOURCE_DIR}/release)
include(${PROJECT_SOURCE_DIR}/packaging/ReleaseText.cmake)

install(TARGETS quicklist-off quicklist-check RUNTIME DESTINATION .)
quicklist_off_ships(quicklist-off.exe quicklist-check.exe)
# release/ itself: the scripts beside the exes and README.txt, then recipes/.
file(GLOB beside_the_exes LIST_DIRECTORIES false CONFIGURE_DEPENDS ${shipped}/*)
file(GLOB recipes CONFIGURE_DEPENDS ${shipped}/recipes/*)
foreach(source ${beside_the_exes} ${recipes})
  get_filename_component(folder ${source} DIRECTORY)
  if("${folder}" STREQUAL "${shipped}")
    set(destination .)
  else()
    set(destination recipes)
  endif()
  if(source MATCHES "\\.(sh|yml)$")
    quicklist_off_install_text(${source} ${destination} UNIX)
  else()
    quicklist_off_install_text(${source} ${destination})
  endif()
endforeach()
quicklist_off_install_text(${PROJECT_SOURCE_DIR}/LICENSE . LICENSE.txt AS_IS)
if(MINGW)
  install(FILES ${notices} DESTINATION .)
  quicklist_off_ships(THIRD-PARTY-NOTICES.txt)
endif()

# The guide's pages (packaging/write-pages.py), where the Python has
# Python-Markdown and its snippets.
if(QUICKLIST_OFF_MARKDOWN)
  set(guide_pages)
  foreach(source ${quicklist_off_guide})
    get_filename_component(page ${source} NAME_WE)
    list(APPEND guide_pages ${PROJECT_BINARY_DIR}/guide/${page}.html)
  endforeach()
  add_custom_command(OUTPUT ${guide_pages}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/guide
    COMMAND ${QUICKLIST_OFF_PYTHON} ${PROJECT_SOURCE_DIR}/packaging/write-pages.py "${release_line}"
      ${PROJECT_BINARY_DIR}/guide ${quicklist_off_guide}
    DEPENDS ${quicklist_off_guide} ${quicklist_off_guide_parts} ${PROJECT_SOURCE_DIR}/packaging/write-pages.py VERBATIM)
  add_custom_target(guide ALL DEPENDS ${guide_pages})
  install(FILES ${guide_pages} DESTINATION docs)
  foreach(page ${guide_pages})
    get_filename_component(name ${page} NAME)
    quicklist_off_ships(docs/${name})
  endforeach()
endif()
find_program(QUICKLIST_OFF_MANDOC mandoc)
if(QUICKLIST_OFF_MANDOC)
  set(manuals)
  foreach(program quicklist-off quicklist-check)
    set(html ${PROJECT_BINARY_DIR}/${program}.html)
    # A link to the other manual goes to the page beside (mandoc takes the
    # first format where the manual's source is in the working folder); a
    # manual that the release does not hold, such as flock(2), is named
    # without a link. The footer names the release, not the build
    # machine's system.
    add_custom_command(OUTPUT ${html}
      COMMAND ${QUICKLIST_OFF_MANDOC} -T html "-Oman=%N.html;" "-Ios=quicklist-off ${PROJECT_VERSION}"
        ${program}.1 | sed "s|<a class=\"Xr\" href=\"\">\\([^<]*\\)</a>|<span class=\"Xr\">\\1</span>|g" > ${html}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/release/docs
      DEPENDS ${PROJECT_SOURCE_DIR}/release/docs/${program}.1 VERBATIM)
    list(APPEND manuals ${html})
  endforeach()
  add_custom_target(manuals ALL DEPENDS ${manuals})
  install(FILES ${manuals} DESTINATION docs)
  quicklist_off_ships(docs/quicklist-off.html docs/quicklist-check.html)
endif()

quicklist_off_write_release_files(packaging/WindowsRelease.cmake)
