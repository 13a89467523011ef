#!/bin/sh
# check-refuses-dlls.sh SOURCE_DIR: builds the Windows exes without
# QUICKLIST_OFF_STATIC, so that they need MinGW-w64's DLLs, which no Windows
# has, and checks that the release refuses them, naming a DLL, and makes no zip.
set -eu
source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$source" -B "$work/build" --toolchain "$source/cmake/toolchains/mingw-w64.cmake" -DBUILD_TESTING=OFF \
    -DQUICKLIST_OFF_STATIC=OFF >/dev/null
cmake --build "$work/build" --parallel "$(nproc)" >/dev/null
if SOURCE_DATE_EPOCH=1766188800 sh "$source/packaging/release.sh" "$work/build" "$work/release" 2>"$work/err"; then
    echo "the release took exes that need DLLs that Windows lacks" >&2
    exit 1
fi
cat "$work/err"
grep -q -i -E "imports lib[a-z0-9_+-]*\.dll, which Windows does not ship" "$work/err" || { echo "no DLL named" >&2; exit 1; }
[ ! -e "$work/release/quicklist-off-"*"-win64.zip" ] || { echo "a zip was made all the same" >&2; exit 1; }
echo "the release refuses exes that need DLLs beyond KERNEL32 and msvcrt"
