#!/bin/sh
# Runs every test, each build with warnings as errors (CMakePresets.json):
#   windows   the native program's unit, process, man page, Ansible and lint
#             tests, and the Windows exe and its release zip under Wine;
#   sanitize  everything native again under AddressSanitizer and
#             UndefinedBehaviorSanitizer, and the scan's fuzz target for a minute.
set -eu
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake make g++ libc6-dev libgtest-dev mandoc bsdextrautils clang-format clang-tidy ansible-core strace locales zip unzip osslsigncode openssl \
    g++-mingw-w64-x86-64-win32 wine wine64 nsis clang libclang-rt-14-dev

# As many jobs as the machine has cores, unless the caller says otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
cmake --workflow --preset windows
cmake --workflow --preset sanitize
