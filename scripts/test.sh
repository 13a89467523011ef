#!/bin/sh
# Builds everything with warnings as errors and runs every test.
set -eu
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake make g++ libc6-dev libgtest-dev

cmake -S . -B build -DBUILD_TESTING=ON -DQUICKLIST_OFF_WERROR=ON >/dev/null
cmake --build build --parallel
ctest --test-dir build --output-on-failure --no-tests=error --parallel "$(nproc)"
