#!/bin/sh
# Builds the native and the Windows program with warnings as errors and runs
# every test: the Windows exe under Wine.
set -eu
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake make g++ libc6-dev libgtest-dev g++-mingw-w64-x86-64-posix wine wine64

cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake -DQUICKLIST_OFF_WERROR=ON >/dev/null
cmake --build build-windows --parallel
cmake -S . -B build -DBUILD_TESTING=ON -DQUICKLIST_OFF_WERROR=ON \
    -DQUICKLIST_OFF_WINDOWS_EXE="$PWD/build-windows/quicklist-off.exe" >/dev/null
cmake --build build --parallel
ctest --test-dir build --output-on-failure --no-tests=error --parallel "$(nproc)"
