# The hardening that security scanners look for.
#
# Natively, as Debian's hardening flags give it, each part where the compiler
# has it: a stack protector, stack clash protection, control-flow protection
# and fortified C library calls (quicklist_off_harden_compile, PUBLIC so that
# the executables' entry points get them too), and a position-independent
# executable with its relocations read-only and, where the linker can,
# packed (-z pack-relative-relocs: a static PIE relocates itself at every
# start, and a packed table takes a tenth fewer instructions to do it;
# docs/performance.md) (quicklist_off_harden_link).
#
# On Windows, ld's defaults (ASLR, high-entropy ASLR, DEP), the Terminal
# Server aware mark, and a stack protector whose guard and failure are the
# program's own (src/windows/stack_protector.cpp), seeded from KERNEL32 as
# /GS seeds its cookie: MinGW-w64's libssp seeds its guard through ADVAPI32,
# and the exe imports nothing beyond KERNEL32 and msvcrt. The MSVC
# toolchain's own defaults (/GS, /DYNAMICBASE, /NXCOMPAT, /TSAWARE) already
# hold all of it.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

set(QUICKLIST_OFF_HARDEN_COMPILE "")
if(NOT WIN32)
  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "QUICKLIST_OFF_HAS${flag}" has)
    check_cxx_compiler_flag("${flag} -Werror" ${has})
    if(${has})
      list(APPEND QUICKLIST_OFF_HARDEN_COMPILE ${flag})
    endif()
  endforeach()
  check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" QUICKLIST_OFF_HAS_PACKED_RELOCATIONS)
elseif(MINGW)
  # Compiled in only: at the link, the flag would bring libssp.
  set(QUICKLIST_OFF_HARDEN_COMPILE -fstack-protector-strong)
endif()

function(quicklist_off_harden_compile target)
  target_compile_options(${target} PUBLIC ${QUICKLIST_OFF_HARDEN_COMPILE})
  if(WIN32)
    return()
  endif()
  # Fortified calls need the optimizer, which a Debug build goes without.
  target_compile_definitions(${target} PUBLIC $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
endfunction()

function(quicklist_off_harden_link target)
  if(QUICKLIST_OFF_MSVC_ABI)
    return()
  endif()
  if(WIN32)
    target_link_options(${target} PRIVATE -Wl,--tsaware)
    return()
  endif()
  # Position-independent: a static build links -static-pie (Executable.cmake).
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_options(${target} PRIVATE -Wl,-z,relro,-z,now $<$<NOT:$<BOOL:${QUICKLIST_OFF_STATIC}>>:-pie>)
  if(QUICKLIST_OFF_HAS_PACKED_RELOCATIONS)
    target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endfunction()
