# The Windows install, which is the folder that the release archive holds
# (scripts/release.sh), laid out for an administrator:
#   quicklist-off.exe, quicklist-check.exe, and switch-off.bat and
#     switch-off.ps1, which run beside them;
#   README.txt, LICENSE.txt and, from MinGW-w64, THIRD-PARTY-NOTICES.txt;
#   recipes\   the recipes for other tools (NSIS, Intune, Configuration
#              Manager, for one settings file and for every user's,
#              Ansible, a POSIX shell);
#   docs\      the administrator's guide and the manuals, in HTML (where
#              Python-Markdown and mandoc are found).
# Text for Windows gets CR LF line ends; the recipes for Unix tools keep LF.
# Each script and the README name the release they came in, in their first
# comment (the guide's pages and the manuals, in their footer), so that an
# administrator can tell which version of a recipe a tool holds; a signed
# script is signed as installed, with that line.

set(recipes ${PROJECT_SOURCE_DIR}/examples/integration)
set(windows_text ${PROJECT_BINARY_DIR}/windows-text)
set(release_line "quicklist-off ${PROJECT_VERSION}")

# quicklist_off_install_text(SOURCE DESTINATION [NAME] [UNIX] [AS_IS]):
# installs the text file, as NAME (by default its own name), with the
# release's line at its top in the comment syntax of its kind (after a
# script's #! line) unless AS_IS, and CR LF line ends unless UNIX.
function(quicklist_off_install_text source destination)
  cmake_parse_arguments(PARSE_ARGV 2 arg "UNIX;AS_IS" "" "")
  get_filename_component(name ${source} NAME)
  if(arg_UNPARSED_ARGUMENTS)
    list(GET arg_UNPARSED_ARGUMENTS 0 name)
  endif()
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  if(arg_AS_IS)
    # as it is
  elseif(source MATCHES "\\.bat$")
    set(text "@rem ${release_line}\n${text}")
  elseif(source MATCHES "\\.nsh$")
    set(text "; ${release_line}\n${text}")
  elseif(source MATCHES "\\.(ps1|yml)$")
    set(text "# ${release_line}\n${text}")
  elseif(text MATCHES "^#!")
    string(REGEX REPLACE "^(#![^\n]*\n)" "\\1# ${release_line}\n" text "${text}")
  else()
    set(text "${release_line}\n\n${text}")
  endif()
  if(NOT arg_UNIX)
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()
  file(WRITE ${windows_text}/${destination}/${name} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  install(FILES ${windows_text}/${destination}/${name} DESTINATION ${destination})
endfunction()

install(TARGETS quicklist-off quicklist-check RUNTIME DESTINATION .)
quicklist_off_install_text(${recipes}/switch-off.bat .)
quicklist_off_install_text(${recipes}/switch-off.ps1 .)
quicklist_off_install_text(${PROJECT_SOURCE_DIR}/docs/windows-readme.txt . README.txt)
quicklist_off_install_text(${PROJECT_SOURCE_DIR}/LICENSE . LICENSE.txt AS_IS)
if(MINGW)
  install(FILES ${notices} DESTINATION .)
endif()

foreach(recipe switch-off.nsh intune-detect.ps1 intune-remediate.ps1 app-detect.ps1 intune-detect-users.ps1
    intune-remediate-users.ps1 app-detect-users.ps1)
  quicklist_off_install_text(${recipes}/${recipe} recipes)
endforeach()
foreach(recipe switch-off.yml switch-off-windows.yml switch-off.sh)
  quicklist_off_install_text(${recipes}/${recipe} recipes UNIX)
endforeach()

# The guide's pages (scripts/write-pages.py), where the Python has
# Python-Markdown.
if(QUICKLIST_OFF_PYTHON)
  execute_process(COMMAND ${QUICKLIST_OFF_PYTHON} -c "import markdown" RESULT_VARIABLE no_markdown
    OUTPUT_QUIET ERROR_QUIET)
endif()
if(QUICKLIST_OFF_PYTHON AND NOT no_markdown)
  set(guide_pages)
  foreach(source ${quicklist_off_guide})
    get_filename_component(page ${source} NAME_WE)
    list(APPEND guide_pages ${PROJECT_BINARY_DIR}/guide/${page}.html)
  endforeach()
  add_custom_command(OUTPUT ${guide_pages}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/guide
    COMMAND ${QUICKLIST_OFF_PYTHON} ${PROJECT_SOURCE_DIR}/scripts/write-pages.py "${release_line}"
      ${PROJECT_BINARY_DIR}/guide ${quicklist_off_guide}
    DEPENDS ${quicklist_off_guide} ${PROJECT_SOURCE_DIR}/scripts/write-pages.py VERBATIM)
  add_custom_target(guide ALL DEPENDS ${guide_pages})
  install(FILES ${guide_pages} DESTINATION docs)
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
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/docs
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/${program}.1 VERBATIM)
    list(APPEND manuals ${html})
  endforeach()
  add_custom_target(manuals ALL DEPENDS ${manuals})
  install(FILES ${manuals} DESTINATION docs)
endif()
