#!/bin/sh
# check-release-zip.sh CMAKE ZIP WINE_ENV WINE OBJDUMP FILES: checks the
# release archive's checksum file, unpacks the archive, checks that it holds
# exactly the files that the install's rules list (FILES, the build's
# release-files.txt: both exes stripped, the recipes, the guide's pages, the
# manuals and the licences), that SHA256SUMS lists every file that README.txt
# names as the release's, the Windows text with CR LF line ends and the
# recipes for Unix tools (.sh, .yml) with LF, each script and page naming
# the release, and runs it as an administrator would, from the unpacked
# folder under Wine: quicklist-check, then the batch recipe beside the exes,
# then the look again.
set -eu
cmake=$1 zip=$2 wine_env=$3 wine=$4 objdump=$5 files=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# SHA256SUMS stands beside the zip and holds it; one byte changed fails it.
# (The package that it lists too is checked by check-msi.sh.)
. "$(dirname "$0")/../shared/sums.sh"
sums_hold "$work" "$zip"

cd "$work"
"$cmake" -E tar xf "$zip"
top=$(basename "$zip" .zip)
expected=$(grep -v '^#' "$files" | LC_ALL=C sort)
[ -n "$expected" ] || { echo "$files lists no file" >&2; exit 1; }
held=$(cd "$top" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[ "$held" = "$expected" ] || { echo "$zip holds:" >&2; echo "$held" >&2; exit 1; }
# Each file that README.txt names as the release's is one that SHA256SUMS
# lists: given an empty file of each name, write-sums.sh lists them all.
version=${top#quicklist-off-}
version=${version%-win64}
named=$(grep -o 'quicklist-off[-_]VERSION[-_][A-Za-z0-9._-]*[A-Za-z0-9]' "$top/README.txt" | LC_ALL=C sort -u)
mkdir "$work/named"
for name in $named; do
    : >"$work/named/$(echo "$name" | sed "s/VERSION/$version/")"
done
sh "$(dirname "$0")/../../packaging/write-sums.sh" "$work/named" "$version"
listed=$(awk '{ print $2 }' "$work/named/SHA256SUMS" | sed "s/$version/VERSION/" | LC_ALL=C sort)
[ -n "$named" ] && [ "$listed" = "$named" ] ||
    { echo "README.txt names the release's files: $named; SHA256SUMS lists: $listed" >&2; exit 1; }
for exe in quicklist-off.exe quicklist-check.exe; do
    if "$objdump" -h "$top/$exe" | grep -q -e '\.debug_' -e '\.symtab'; then
        echo "$exe in $zip is not stripped" >&2
        exit 1
    fi
done
# The text that the build writes from its sources (the notices are MinGW-w64's
# own, as they stand).
for text in $(cd "$top" && find . -type f ! -name '*.exe' ! -name '*.html' ! -name THIRD-PARTY-NOTICES.txt |
    sed 's|^\./||' | LC_ALL=C sort); do
    lines=$(wc -l <"$top/$text") crlf=$(grep -c "$(printf '\r')\$" "$top/$text" || true)
    case $text in
    *.sh | *.yml) [ "$crlf" -eq 0 ] || { echo "$text has CR line ends" >&2; exit 1; } ;;
    *) [ "$lines" -eq "$crlf" ] || { echo "$text: $crlf of $lines lines end in CR LF" >&2; exit 1; } ;;
    esac
done
for program in quicklist-off quicklist-check; do
    grep -q "id=\"EXIT_STATUS\"" "$top/docs/$program.html" || { echo "docs/$program.html has no EXIT STATUS" >&2; exit 1; }
done
# Each script and the README name the release at their top, each page in
# docs (the guide's and the manuals) in its footer.
release="quicklist-off ${top#quicklist-off-}"
release=${release%-win64}
for text in "$top"/README.txt "$top"/switch-off.bat "$top"/switch-off.ps1 "$top"/recipes/*; do
    head -n 2 "$text" | grep -qF "$release" || { echo "$text does not name $release at its top" >&2; exit 1; }
done
for page in "$top"/docs/*.html; do
    grep -qF "$release" "$page" || { echo "$page does not name $release" >&2; exit 1; }
done
# A release built without a certificate says that it bears no signature
# (release.signing: one built with one names its signer).
for page in README.txt docs/index.html; do
    grep -qF "Signatures: this release is not signed: no exe, script or package bears an Authenticode signature." \
        "$top/$page" || { echo "$page does not say that the release is not signed" >&2; exit 1; }
done

printf 'a=1\r\nQuickList=1\r\n' >settings.ini
settings="Z:$(pwd | tr / '\\')\\settings.ini"
# expect STATUS OUTPUT COMMAND...: one run under Wine, its status and what it wrote.
expect() {
    status=0 want=$1 output=$2
    shift 2
    "$wine_env" "$wine" "$@" >out.txt 2>err.txt || status=$?
    said=$(cat out.txt err.txt | tr -d '\r')
    [ "$status $said" = "$want $output" ] || { echo "$*: status $status, \"$said\"; expected $want, \"$output\"" >&2; exit 1; }
}
expect 1 "[ZEV]On" "$top/quicklist-check.exe" "$settings"
expect 0 "changed
[ZEV]Written" cmd /c "$top\\switch-off.bat" "$settings"
[ "$(cat settings.ini)" = "$(printf 'a=1\r\nQuickList=0\r\n')" ] || { echo "settings.ini not patched" >&2; exit 1; }
expect 2 "[ZEV]AlreadyOff" "$top/quicklist-check.exe" "$settings"
echo "$zip checks against SHA256SUMS, holds the administrator's folder, and runs from it"
