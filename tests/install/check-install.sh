#!/bin/sh
# check-install.sh CMAKE BUILD_DIR: installs into a fresh prefix and checks
# the layout of an install with --strip: the program in bin/, stripped, its
# man page in share/man/man1/.
set -eu
cmake=$1 build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" --strip >/dev/null
for file in bin/quicklist-off share/man/man1/quicklist-off.1; do
    [ -f "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
[ -x "$prefix/bin/quicklist-off" ] || { echo "bin/quicklist-off is not executable" >&2; exit 1; }
nm "$prefix/bin/quicklist-off" 2>&1 | grep -q "no symbols" || { echo "bin/quicklist-off is not stripped" >&2; exit 1; }
status=0
"$prefix/bin/quicklist-off" 2>"$prefix/err" || status=$?
[ "$status" -eq 0 ] && [ "$(cat "$prefix/err")" = "BOY, you be givin me a file path ya hear?" ] ||
    { echo "the installed program did not run" >&2; exit 1; }
echo "installed: bin/quicklist-off (stripped), share/man/man1/quicklist-off.1"
