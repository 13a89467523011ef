# quicklist_off_executable(TARGET PROGRAM name DESCRIPTION text [MANIFEST file]):
# one of the programs as an executable: its entry point for the system
# (src/<system>/<name>.cpp) linked with the system layer and quicklist_off_lib
# (and with MinGW-w64 the stack guard), and on Windows the manifest and the version information
# as resources.
function(quicklist_off_executable target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROGRAM;DESCRIPTION;MANIFEST" "")
  add_executable(${target} ${PROJECT_SOURCE_DIR}/src/${QUICKLIST_OFF_SYSTEM}/${arg_PROGRAM}.cpp)
  target_link_libraries(${target} PRIVATE quicklist_off_system quicklist_off_lib)
  quicklist_off_warnings(${target})
  quicklist_off_harden_link(${target})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  if(WIN32)
    # The MSVC linker embeds the manifest itself; MinGW's windres takes it into the resources.
    set(QUICKLIST_OFF_MANIFEST ${arg_MANIFEST})
    set(QUICKLIST_OFF_PROGRAM ${arg_PROGRAM})
    set(QUICKLIST_OFF_PROGRAM_DESCRIPTION ${arg_DESCRIPTION})
    set(rc ${PROJECT_BINARY_DIR}/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/src/windows/quicklist-off.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    # Rebuilt when the manifest changes, which the resource compiler reads.
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${arg_MANIFEST})
    if(QUICKLIST_OFF_MSVC_ABI)
      target_sources(${target} PRIVATE ${arg_MANIFEST})
      set_source_files_properties(${rc} PROPERTIES COMPILE_DEFINITIONS QUICKLIST_OFF_MANIFEST_BY_LINKER)
    endif()
  endif()
  if(MINGW)
    target_link_libraries(${target} PRIVATE quicklist_off_stack_guard)
    # The start-up code that calls wmain (the MSVC linker finds it by itself), and no
    # time stamp in the PE header, so that a build can be reproduced.
    target_link_options(${target} PRIVATE -municode -Wl,--no-insert-timestamp)
  endif()
  if(NOT QUICKLIST_OFF_MSVC_ABI)
    # Unused library code is left out (with the library's -ffunction-sections).
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
  endif()
  if(QUICKLIST_OFF_STATIC AND NOT QUICKLIST_OFF_MSVC_ABI)
    # A static program starts at the floor of a static C program: no
    # dynamic loader, no relocation of libstdc++. Natively a static PIE,
    # which relocates itself and so can be loaded anywhere. (The MSVC
    # runtime is chosen once, for every target, in CMakeLists.txt.)
    target_link_options(${target} PRIVATE $<IF:$<PLATFORM_ID:Windows>,-static,-static-pie>)
  endif()
endfunction()
