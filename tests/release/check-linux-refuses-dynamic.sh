#!/bin/sh
# check-linux-refuses-dynamic.sh SOURCE_DIR: builds the native programs
# without QUICKLIST_OFF_STATIC, so that they need the system's shared
# libraries, which the Debian package names no dependency on, and checks
# that the Linux release refuses them and makes neither file.
set -eu
source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$source" -B "$work/build" -DBUILD_TESTING=OFF -DQUICKLIST_OFF_STATIC=OFF >/dev/null
cmake --build "$work/build" --parallel "$(nproc)" >/dev/null
if SOURCE_DATE_EPOCH=1766188800 QUICKLIST_OFF_MAINTAINER="release <release@example.org>" \
    sh "$source/packaging/release-linux.sh" "$work/build" "$work/release" 2>"$work/err"; then
    echo "the Linux release took programs that need shared libraries" >&2
    exit 1
fi
cat "$work/err"
grep -q "is no static build for Linux on x86-64" "$work/err" || { echo "not refused for being dynamic" >&2; exit 1; }
for file in "$work/release/quicklist-off-"*"-linux-amd64.tar.gz" "$work/release/quicklist-off_"*"_amd64.deb"; do
    [ ! -e "$file" ] || { echo "$(basename "$file") was made all the same" >&2; exit 1; }
done
echo "the Linux release refuses programs that need shared libraries"
