#!/bin/sh
# Builds quicklist-off and quicklist-check, and on a copy of
# examples/settings.ini looks, switches twice, and looks again.
set -eu
cd "$(dirname "$0")/.."
. scripts/need-packages.sh
need_packages cmake make g++ libc6-dev python3

# A build folder of its own, so that a preset's build/ keeps its settings.
cmake -S . -B build-try -DBUILD_TESTING=OFF >/dev/null
cmake --build build-try --parallel

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/settings.ini "$work/settings.ini"
# run WHAT PROGRAM: one run on the copy, its line and its status.
run() {
    status=0
    "build-try/$2" "$work/settings.ini" 2>&1 || status=$?
    echo "$1: exit status $status"
}
run "look" quicklist-check
run "first switch" quicklist-off
run "second switch" quicklist-off
run "look again" quicklist-check
echo "the setting's line now reads: $(grep -a QuickList "$work/settings.ini" | tr -d '\r')"
