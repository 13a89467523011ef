# The release's text files, for the Windows and the Linux install alike:
# each is written at the build from its source, never copied from an
# earlier build, by packaging/write-text.py. Each script and the README name
# the release they came in, in their first comment (the guide's pages and
# the manuals, in their footer), so that an administrator can tell which
# version of a recipe a tool holds.

set(release_text ${PROJECT_BINARY_DIR}/release-text)
set(release_line "quicklist-off ${PROJECT_VERSION}")
find_program(QUICKLIST_OFF_PYTHON python3 HINTS /usr/bin REQUIRED)
add_custom_target(release_text ALL)

# quicklist_off_ships(FILE...): the install's files, by their paths in it.
function(quicklist_off_ships)
  set_property(GLOBAL APPEND PROPERTY quicklist_off_release_files ${ARGN})
endfunction()

# quicklist_off_write_release_files(RULES): the build's release-files.txt,
# every file that quicklist_off_ships named, for the checks of what the
# install and its archives hold; RULES names the rules in its first line.
function(quicklist_off_write_release_files rules)
  get_property(release_files GLOBAL PROPERTY quicklist_off_release_files)
  list(SORT release_files)
  list(JOIN release_files "\n" release_files)
  file(WRITE ${PROJECT_BINARY_DIR}/release-files.txt
    "# The install's files, written by ${rules} from its rules.\n${release_files}\n")
endfunction()

# quicklist_off_install_text(SOURCE DESTINATION [NAME] [UNIX] [AS_IS]
# [EXECUTABLE]): installs the text file, as NAME (by default its own name),
# as packaging/write-text.py writes it at the build: a PowerShell recipe
# with its shared functions from src/powershell, the release's line at its
# top unless AS_IS, and CR LF line ends unless UNIX; executable where asked.
function(quicklist_off_install_text source destination)
  cmake_parse_arguments(PARSE_ARGV 2 arg "UNIX;AS_IS;EXECUTABLE" "" "")
  get_filename_component(name ${source} NAME)
  if(arg_UNPARSED_ARGUMENTS)
    list(GET arg_UNPARSED_ARGUMENTS 0 name)
  endif()
  set(options)
  set(depends ${source} ${PROJECT_SOURCE_DIR}/packaging/write-text.py)
  if(source MATCHES "\\.ps1$")
    list(APPEND options --shared ${PROJECT_SOURCE_DIR}/src/powershell)
    list(APPEND depends ${quicklist_off_powershell_shared})
  endif()
  if(NOT arg_AS_IS)
    list(APPEND options --release "${release_line}")
  endif()
  if(arg_UNIX)
    list(APPEND options --unix)
  endif()
  set(written ${release_text}/${destination}/${name})
  add_custom_command(OUTPUT ${written}
    COMMAND ${QUICKLIST_OFF_PYTHON} ${PROJECT_SOURCE_DIR}/packaging/write-text.py ${options} ${source} ${written}
    DEPENDS ${depends} VERBATIM)
  string(MAKE_C_IDENTIFIER "text_${destination}_${name}" target)
  add_custom_target(${target} DEPENDS ${written})
  add_dependencies(release_text ${target})
  if(arg_EXECUTABLE)
    install(PROGRAMS ${written} DESTINATION ${destination})
  else()
    install(FILES ${written} DESTINATION ${destination})
  endif()
  if(destination STREQUAL ".")
    quicklist_off_ships(${name})
  else()
    quicklist_off_ships(${destination}/${name})
  endif()
endfunction()

