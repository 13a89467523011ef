#!/bin/sh
# check-install.sh CMAKE BUILD_DIR: installs into a fresh prefix and checks
# the layout of an install with --strip: exactly the files that the
# install's rules list (the build's release-files.txt); both programs in
# bin/, stripped, each with its man page in share/man/man1/, and each runs
# from there.
set -eu
cmake=$1 build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" --strip >/dev/null
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$installed" = "$(grep -v '^#' "$build/release-files.txt" | LC_ALL=C sort)" ] ||
    { echo "installed, not as release-files.txt lists:" >&2; echo "$installed" >&2; exit 1; }
for program in quicklist-off quicklist-check; do
    for file in bin/$program share/man/man1/$program.1; do
        [ -f "$prefix/$file" ] || { echo "not installed: $file" >&2; exit 1; }
    done
    [ -x "$prefix/bin/$program" ] || { echo "bin/$program is not executable" >&2; exit 1; }
    nm "$prefix/bin/$program" 2>&1 | grep -q "no symbols" || { echo "bin/$program is not stripped" >&2; exit 1; }
done
printf 'QuickList=1\n' >"$prefix/settings.ini"
# run PROGRAM STATUS LINE: the installed program on the sample, its status and line.
run() {
    status=0
    "$prefix/bin/$1" "$prefix/settings.ini" 2>"$prefix/err" || status=$?
    [ "$status $(cat "$prefix/err")" = "$2 $3" ] || { echo "installed $1: status $status, $(cat "$prefix/err")" >&2; exit 1; }
}
run quicklist-check 1 "[ZEV]On"
run quicklist-off 1 "[ZEV]Written"
run quicklist-check 2 "[ZEV]AlreadyOff"
echo "installed: bin/quicklist-off and bin/quicklist-check (stripped, each runs), their man pages in share/man/man1/"
