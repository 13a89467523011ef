#!/bin/sh
# check-release-zip.sh CMAKE ZIP WINE_ENV WINE OBJDUMP: checks the release
# archive's checksum file, unpacks the archive, checks what it holds (the exe
# stripped), and runs the exe from it on a settings file.
set -eu
cmake=$1 zip=$2 wine_env=$3 wine=$4 objdump=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# SHA256SUMS stands beside the zip and holds it; one byte changed fails it.
mkdir "$work/release"
cp "$zip" "$(dirname "$zip")/SHA256SUMS" "$work/release/"
(cd "$work/release" && sha256sum -c SHA256SUMS) || { echo "SHA256SUMS does not check $zip" >&2; exit 1; }
printf 'x' | dd of="$work/release/$(basename "$zip")" bs=1 seek=100 conv=notrunc 2>/dev/null
if (cd "$work/release" && sha256sum -c SHA256SUMS >/dev/null 2>&1); then
    echo "SHA256SUMS passes a changed zip" >&2
    exit 1
fi

cd "$work"
"$cmake" -E tar xf "$zip"
top=$(basename "$zip" .zip)
for file in quicklist-off.exe README.md LICENSE THIRD-PARTY-NOTICES.txt; do
    [ -f "$top/$file" ] || { echo "$top/$file is missing from $zip" >&2; exit 1; }
done
extra=$(ls "$top" | grep -v -x -e quicklist-off.exe -e README.md -e LICENSE -e THIRD-PARTY-NOTICES.txt || true)
[ -z "$extra" ] || { echo "unexpected in $zip: $extra" >&2; exit 1; }
if "$objdump" -h "$top/quicklist-off.exe" | grep -q -e '\.debug_' -e '\.symtab'; then
    echo "the exe in $zip is not stripped" >&2
    exit 1
fi

printf 'a=1\r\nQuickList=1\r\n' >settings.ini
status=0
"$wine_env" "$wine" "$top/quicklist-off.exe" "Z:$(pwd | tr / '\\')\\settings.ini" 2>err.txt || status=$?
[ "$status" -eq 1 ] || { echo "status $status, expected 1" >&2; exit 1; }
[ "$(tr -d '\r' <err.txt)" = "[ZEV]Written" ] || { echo "stderr: $(cat err.txt)" >&2; exit 1; }
[ "$(cat settings.ini)" = "$(printf 'a=1\r\nQuickList=0\r\n')" ] || { echo "settings.ini not patched" >&2; exit 1; }
echo "$zip checks against SHA256SUMS, holds the stripped exe, README.md, LICENSE and THIRD-PARTY-NOTICES.txt, and the exe switches the setting off"
