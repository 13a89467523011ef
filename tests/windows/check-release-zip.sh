#!/bin/sh
# check-release-zip.sh CMAKE ZIP WINE_ENV WINE: unpacks the release archive,
# checks what it holds, and runs the exe from it on a settings file.
set -eu
cmake=$1 zip=$2 wine_env=$3 wine=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$cmake" -E tar xf "$zip"
top=$(basename "$zip" .zip)
for file in quicklist-off.exe README.md LICENSE; do
    [ -f "$top/$file" ] || { echo "$top/$file is missing from $zip" >&2; exit 1; }
done
extra=$(ls "$top" | grep -v -x -e quicklist-off.exe -e README.md -e LICENSE || true)
[ -z "$extra" ] || { echo "unexpected in $zip: $extra" >&2; exit 1; }

printf 'a=1\r\nQuickList=1\r\n' >settings.ini
status=0
"$wine_env" "$wine" "$top/quicklist-off.exe" "Z:$(pwd | tr / '\\')\\settings.ini" 2>err.txt || status=$?
[ "$status" -eq 1 ] || { echo "status $status, expected 1" >&2; exit 1; }
[ "$(tr -d '\r' <err.txt)" = "[ZEV]Written" ] || { echo "stderr: $(cat err.txt)" >&2; exit 1; }
[ "$(cat settings.ini)" = "$(printf 'a=1\r\nQuickList=0\r\n')" ] || { echo "settings.ini not patched" >&2; exit 1; }
echo "$zip holds the exe, README.md and LICENSE, and the exe switches the setting off"
