# THIRD-PARTY-NOTICES.txt, in a MinGW-w64 build: the notices of the
# third-party code that MinGW-w64 links into the exes (its runtime, and
# GCC's), made from the copyright files that Debian installs with the
# toolchain. `notices` names the file, for the install.
if(MINGW)
  set(QUICKLIST_OFF_MINGW_COPYRIGHT /usr/share/doc/mingw-w64-x86-64-dev/copyright CACHE FILEPATH
    "The copyright file of the MinGW-w64 runtime, in Debian's machine-readable format")
  set(QUICKLIST_OFF_GCC_COPYRIGHT /usr/share/doc/gcc-mingw-w64-base/copyright CACHE FILEPATH
    "The copyright file of MinGW-w64's GCC, with the GCC Runtime Library Exception")
  set(notices ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES.txt)
  add_custom_command(OUTPUT ${notices}
    COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/third-party-notices.sh ${QUICKLIST_OFF_MINGW_COPYRIGHT}
      ${QUICKLIST_OFF_GCC_COPYRIGHT} ${notices}
    DEPENDS packaging/third-party-notices.sh ${QUICKLIST_OFF_MINGW_COPYRIGHT} ${QUICKLIST_OFF_GCC_COPYRIGHT} VERBATIM)
  add_custom_target(third-party-notices ALL DEPENDS ${notices})
endif()
