#!/bin/sh
# check-skipped-without-pwsh.sh CMAKE CTEST SOURCE_DIR: on a machine without
# PowerShell, every test that needs it is reported Skipped, with the reason,
# not Failed. Configures SOURCE_DIR with the Windows tests in a build of its
# own, with a PATH whose folders hold no pwsh and a home without the .NET
# tools or the NuGet cache, then runs those tests alone (no Wine session:
# a skipped test needs none) and reads ctest's verdict on each.
set -eu
cmake=$1 ctest=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
path=""
for folder in $(printf '%s' "$PATH" | tr ':' ' '); do
    [ -e "$folder/pwsh" ] || path="$path${path:+:}$folder"
done
without() { env -u NUGET_PACKAGES HOME="$work/home" PATH="$path" "$@"; }
mkdir "$work/home"
without "$cmake" -S "$source" -B "$work/build" -DBUILD_TESTING=ON -DQUICKLIST_OFF_TEST_WINDOWS=ON >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; exit 1; }
grep -q "QUICKLIST_OFF_PWSH:FILEPATH=QUICKLIST_OFF_PWSH-NOTFOUND" "$work/build/CMakeCache.txt" ||
    { echo "the build found a pwsh all the same" >&2; exit 1; }
tests="recipes.powershell recipes.counts recipes.profiles recipes.wine-powershell recipes.tool-contexts release.command-lines"
regex=$(printf '%s' "$tests" | sed 's/\./\\./g; s/ /$|^/g')
(cd "$work/build" && without "$ctest" -R "^$regex\$" -FA '.*' -V) >"$work/ctest.log" 2>&1 || true
status=0
for test in $tests; do
    if grep -qE "Test +#[0-9]+: $test \.+\*+Skipped" "$work/ctest.log" &&
        grep -q "skipped: no pwsh\|skipped: no Pester" "$work/ctest.log"; then
        echo "$test: Skipped"
    else
        echo "$test: not reported Skipped" >&2
        status=1
    fi
done
[ "$status" -eq 0 ] || cat "$work/ctest.log" >&2
exit $status
