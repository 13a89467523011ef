#!/bin/sh
# Runs every test, each build with warnings as errors:
#   build/           the native program: unit and process tests, and the
#                    Windows exe (build-windows/) under Wine;
#   build-sanitize/  everything again under AddressSanitizer and
#                    UndefinedBehaviorSanitizer, with the scan's fuzz target
#                    run for QUICKLIST_OFF_FUZZ_SECONDS (default 60).
set -eu
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake make g++ libc6-dev libgtest-dev g++-mingw-w64-x86-64-posix wine wine64 \
    clang libclang-rt-14-dev

jobs=$(nproc)
cmake -S . -B build-windows --toolchain cmake/mingw-w64.cmake -DQUICKLIST_OFF_WERROR=ON >/dev/null
cmake --build build-windows --parallel "$jobs"
cmake -S . -B build -DBUILD_TESTING=ON -DQUICKLIST_OFF_WERROR=ON \
    -DQUICKLIST_OFF_WINDOWS_EXE="$PWD/build-windows/quicklist-off.exe" >/dev/null
cmake --build build --parallel "$jobs"
ctest --test-dir build --output-on-failure --no-tests=error --parallel "$jobs"

sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S . -B build-sanitize -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$sanitizers -fsanitize=fuzzer-no-link" -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" \
    -DQUICKLIST_OFF_STATIC=OFF -DQUICKLIST_OFF_WERROR=ON \
    -DQUICKLIST_OFF_FUZZ=ON -DQUICKLIST_OFF_FUZZ_SECONDS="${QUICKLIST_OFF_FUZZ_SECONDS:-60}" >/dev/null
cmake --build build-sanitize --parallel "$jobs"
ctest --test-dir build-sanitize --output-on-failure --no-tests=error --parallel "$jobs"
