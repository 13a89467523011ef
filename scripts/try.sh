#!/bin/sh
# Builds quicklist-off and runs it twice on a copy of examples/settings.ini.
set -eu
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake make g++ libc6-dev

# A build folder of its own, so that a preset's build/ keeps its settings.
cmake -S . -B build-try -DBUILD_TESTING=OFF >/dev/null
cmake --build build-try --parallel

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/settings.ini "$work/settings.ini"
for run in first second; do
    status=0
    build-try/quicklist-off "$work/settings.ini" 2>&1 || status=$?
    echo "$run run: exit status $status"
done
echo "the setting's line now reads: $(grep -a QuickList "$work/settings.ini" | tr -d '\r')"
