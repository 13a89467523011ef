# The Windows install, which is the folder that the release archive holds
# (scripts/release.sh), laid out for an administrator:
#   quicklist-off.exe, quicklist-check.exe, and switch-off.bat and
#     switch-off.ps1, which run beside them;
#   README.txt, LICENSE.txt and, from MinGW-w64, THIRD-PARTY-NOTICES.txt;
#   recipes\   the recipes for other tools (NSIS, Intune, Configuration
#              Manager, for one settings file and for every user's,
#              Ansible, a POSIX shell);
#   docs\      the manuals in HTML (where mandoc is found) and the
#              integration guide as text.
# Text for Windows gets CR LF line ends; the recipes for Unix tools keep LF.

set(recipes ${PROJECT_SOURCE_DIR}/examples/integration)
set(windows_text ${PROJECT_BINARY_DIR}/windows-text)

# quicklist_off_install_windows_text(SOURCE DESTINATION [NAME]): installs
# the text file with CR LF line ends, as NAME (by default its own name).
function(quicklist_off_install_windows_text source destination)
  get_filename_component(name ${source} NAME)
  if(ARGC GREATER 2)
    set(name ${ARGV2})
  endif()
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${windows_text}/${destination}/${name} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  install(FILES ${windows_text}/${destination}/${name} DESTINATION ${destination})
endfunction()

install(TARGETS quicklist-off quicklist-check RUNTIME DESTINATION .)
quicklist_off_install_windows_text(${recipes}/switch-off.bat .)
quicklist_off_install_windows_text(${recipes}/switch-off.ps1 .)
quicklist_off_install_windows_text(${PROJECT_SOURCE_DIR}/docs/windows-readme.txt . README.txt)
quicklist_off_install_windows_text(${PROJECT_SOURCE_DIR}/LICENSE . LICENSE.txt)
if(MINGW)
  install(FILES ${notices} DESTINATION .)
endif()

foreach(recipe switch-off.nsh intune-detect.ps1 intune-remediate.ps1 app-detect.ps1 intune-detect-users.ps1
    intune-remediate-users.ps1 app-detect-users.ps1)
  quicklist_off_install_windows_text(${recipes}/${recipe} recipes)
endforeach()
install(FILES ${recipes}/switch-off.yml ${recipes}/switch-off-windows.yml ${recipes}/switch-off.sh DESTINATION recipes)

quicklist_off_install_windows_text(${PROJECT_SOURCE_DIR}/docs/integration.md docs integration.txt)
find_program(QUICKLIST_OFF_MANDOC mandoc)
if(QUICKLIST_OFF_MANDOC)
  set(manuals)
  foreach(program quicklist-off quicklist-check)
    set(html ${PROJECT_BINARY_DIR}/${program}.html)
    # Links between the pages go to the page beside; the footer names the
    # release, not the build machine's system.
    add_custom_command(OUTPUT ${html}
      COMMAND ${QUICKLIST_OFF_MANDOC} -T html -O man=%N.html "-Ios=quicklist-off ${PROJECT_VERSION}"
        ${PROJECT_SOURCE_DIR}/docs/${program}.1 > ${html}
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/${program}.1 VERBATIM)
    list(APPEND manuals ${html})
  endforeach()
  add_custom_target(manuals ALL DEPENDS ${manuals})
  install(FILES ${manuals} DESTINATION docs)
endif()
