# The Windows exes, cross-built into mingw/ with their release and the
# fixtures of windows/fixtures, for the tests under Wine of every folder;
# and the Wine session they share: one Wine prefix of the build tree's own,
# with one wineserver kept alive for the whole run (the fixture "wine").
# Included by tests/CMakeLists.txt, so that its paths reach every folder.
find_program(QUICKLIST_OFF_WINE wine REQUIRED)
find_program(QUICKLIST_OFF_MINGW_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
find_program(QUICKLIST_OFF_MINGW_NM x86_64-w64-mingw32-nm REQUIRED)
include(ExternalProject)
set(windows_build ${PROJECT_BINARY_DIR}/mingw)
set(windows_exe ${windows_build}/quicklist-off.exe)
set(windows_check_exe ${windows_build}/quicklist-check.exe)
set(windows_ansi_exe ${windows_build}/quicklist-off-ansi.exe)  # the test fixture without the UTF-8 code page
set(windows_hold_open ${windows_build}/hold-open.exe)  # the test fixture that holds a file open for writing
set(windows_winpthreads ${windows_build}/uses-winpthreads.exe)  # the test fixture that links winpthreads
set(windows_unknown_status ${windows_build}/unknown-status.exe)  # the test fixture that ends with status 3
set(windows_overruns_stack ${windows_build}/overruns-stack.exe)  # the test fixture that overruns its stack
set(windows_policy_stand_in ${windows_build}/policy-stand-in.exe)  # the exe with a stand-in for the mitigation call
set(windows_run_limited ${windows_build}/run-limited.exe)  # the test fixture that runs a command with a limited token
set(windows_notices ${windows_build}/THIRD-PARTY-NOTICES.txt)
set(windows_zip ${windows_build}/quicklist-off-${PROJECT_VERSION}-win64.zip)
set(windows_msi ${windows_build}/quicklist-off-${PROJECT_VERSION}-x64.msi)
ExternalProject_Add(windows_exe
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${windows_build}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/mingw-w64.cmake
             -DQUICKLIST_OFF_WERROR=${QUICKLIST_OFF_WERROR}
             -DCMAKE_EXPORT_COMPILE_COMMANDS=ON  # for clang-tidy (tests/lint)
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR>
        COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target quicklist-off-ansi hold-open uses-winpthreads unknown-status
          overruns-stack policy-stand-in run-limited
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${windows_exe} ${windows_check_exe} ${windows_ansi_exe} ${windows_hold_open} ${windows_winpthreads}
    ${windows_unknown_status} ${windows_overruns_stack} ${windows_policy_stand_in} ${windows_run_limited}
    ${windows_notices})
# The release is a target of its own, windows_release, in every full build:
# the exes and their Wine tests need only windows_exe, so that changing the
# Windows layer is `cmake --build build-windows --target wine_process_tests`
# and the tests without the label "packaged" (docs/building.md).
ExternalProject_Add_Step(windows_exe release_zip
  COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/release.sh <BINARY_DIR>
  DEPENDEES build
  ALWAYS ON
  EXCLUDE_FROM_MAIN ON
  BYPRODUCTS ${windows_zip} ${windows_msi} ${windows_build}/SHA256SUMS)
ExternalProject_Add_StepTargets(windows_exe release_zip)
add_custom_target(windows_release ALL DEPENDS windows_exe-release_zip)

set(WINE_PREFIX ${CMAKE_CURRENT_BINARY_DIR}/wine-prefix)
set(wine_env ${CMAKE_CURRENT_BINARY_DIR}/wine-env)
configure_file(windows/wine-env.in ${wine_env} @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# What the runs as uid 65534 run Wine with (wine-session.sh): in the
# temporary folder, which that account reaches wherever the build tree is.
string(MD5 build_tree_hash ${PROJECT_BINARY_DIR})
set(wine_nobody /tmp/quicklist-off-wine-nobody-${build_tree_hash})

set(wine_session sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine-session.sh)
set(wine_locales ${CMAKE_CURRENT_BINARY_DIR}/locales)
add_test(NAME windows.wine-start COMMAND ${wine_env} ${wine_session} start ${wine_locales} ${wine_nobody} ${wine_env})
add_test(NAME windows.wine-stop COMMAND ${wine_env} ${wine_session} stop ${wine_nobody})
set_tests_properties(windows.wine-start PROPERTIES FIXTURES_SETUP wine TIMEOUT 180)
set_tests_properties(windows.wine-stop PROPERTIES FIXTURES_CLEANUP wine)
# No user folder of either prefix is a link to a home folder.
add_test(NAME windows.wine-sealed COMMAND ${wine_env} ${wine_session} sealed ${wine_nobody})
set_tests_properties(windows.wine-sealed PROPERTIES FIXTURES_REQUIRED wine)

# What the process tests under Wine are built with (process/harness.h).
set(windows_process_settings "QUICKLIST_OFF_PROGRAM=${windows_exe}" "QUICKLIST_CHECK_PROGRAM=${windows_check_exe}"
  "QUICKLIST_OFF_ANSI_PROGRAM=${windows_ansi_exe}" "QUICKLIST_OFF_HOLD_OPEN=${windows_hold_open}"
  "QUICKLIST_OFF_UNKNOWN_STATUS=${windows_unknown_status}" "QUICKLIST_OFF_LOCALES=${wine_locales}"
  "QUICKLIST_OFF_POLICY_STAND_IN=${windows_policy_stand_in}" "QUICKLIST_OFF_RUN_LIMITED=${windows_run_limited}"
  "QUICKLIST_OFF_NOBODY_RUNNER=${wine_nobody}/wine-env ${QUICKLIST_OFF_WINE}"
  "QUICKLIST_OFF_RUNNER=${wine_env} ${QUICKLIST_OFF_WINE}")

# The stack protector ends a run whose check fails at once, as /GS does.
add_test(NAME windows.stack-protector COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/windows/check-stack-protector.sh
  ${wine_env} ${QUICKLIST_OFF_WINE} ${windows_overruns_stack})
set_tests_properties(windows.stack-protector PROPERTIES FIXTURES_REQUIRED wine)
# The Windows layer compiles against <windows.h> as the Windows SDK has it.
add_test(NAME windows.sdk-min-max COMMAND ${CMAKE_COMMAND} --build ${windows_build} --target sdk-min-max-check)
# The fixture that runs in the ANSI code page has the manifest without it.
add_test(NAME windows.fixture-manifest COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/release/inspect-exe.sh
  ansi-manifest ${QUICKLIST_OFF_MINGW_OBJDUMP} ${windows_ansi_exe})
