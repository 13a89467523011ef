#!/bin/sh
# check-msi.sh SOURCE_DIR ZIP MSI WINE_ENV WINE: checks the release's Windows
# Installer package: SHA256SUMS holds it; its tables read back with msiinfo
# (the product's name, manufacturer, version and UpgradeCode, which the
# reference page gives too; exactly the zip's files, each in its folder); and under Wine's msiexec, as a
# deployment tool would run it: a silent install into Program Files, both
# exes run from there, a package of a higher version (made here, with a file
# more and a file less) installed over it leaves one product with the new
# files, the older package then refuses to go over it, and the removal takes
# the folder away.
#
# Linux sees only the low byte of a Windows exit code: msiexec's 1605
# ("unknown product") arrives as 69, and 1603 ("fatal error") as 67.
set -eu
source=$(cd "$1" && pwd) zip=$2 msi=$3 wine_env=$4 wine=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

mkdir "$work/release"
cp "$zip" "$msi" "$(dirname "$msi")/SHA256SUMS" "$work/release/"
(cd "$work/release" && sha256sum -c SHA256SUMS) || fail "SHA256SUMS does not check the release"
grep -q " $(basename "$msi")\$" "$work/release/SHA256SUMS" || fail "SHA256SUMS does not list $(basename "$msi")"
printf 'x' | dd of="$work/release/$(basename "$msi")" bs=1 seek=2000 conv=notrunc 2>/dev/null
(cd "$work/release" && sha256sum -c SHA256SUMS >/dev/null 2>&1) && fail "SHA256SUMS passes a changed package"

cd "$work"
"$(command -v cmake)" -E tar xf "$zip"
top=$(basename "$zip" .zip)
version=${top#quicklist-off-} version=${version%-win64}
files_of_folder() { (cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort); }

# The tables, as msiinfo exports them (with CR LF line ends).
table() { msiinfo export "$1" "$2" | tr -d '\r'; }
property() { table "$1" Property | awk -F '\t' -v name="$2" '$1 == name { print $2 }'; }
holder=$(grep -m 1 '^Copyright ' "$source/LICENSE" | sed 's/^Copyright \((c) \)\{0,1\}[0-9, -]* //')
upgrade_code=$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/{\1}/p' "$source/packaging/quicklist-off.wxs")
for wanted in "ProductName quicklist-off" "Manufacturer $holder" "ProductVersion $version" "UpgradeCode $upgrade_code" \
    "ALLUSERS 1"; do
    name=${wanted%% *} value=${wanted#* }
    [ "$(property "$msi" "$name")" = "$value" ] || fail "$name is \"$(property "$msi" "$name")\", not \"$value\""
    echo "$name: $value"
done
# The reference page gives the UpgradeCode that the package bears, and this
# version's product code, by which it is removed.
grep -qF "$upgrade_code" "$top/docs/reference.html" || fail "docs/reference.html does not give the UpgradeCode $upgrade_code"
product_code=$(property "$msi" ProductCode)
grep -qF "quicklist-off $version, is <code>$product_code</code>" "$top/docs/reference.html" ||
    fail "docs/reference.html does not give this version's product code, $product_code"
# Each file as FOLDER/NAME, from the File, Component and Directory tables.
table "$msi" Directory >directories.idt
table "$msi" Component >components.idt
table "$msi" File >files.idt
packaged=$(awk -F '\t' '
    FNR <= 3 { next }
    FILENAME == "directories.idt" { name[$1] = $3; parent[$1] = $2; next }
    FILENAME == "components.idt" { folder[$1] = $3; next }
    {
        path = $3
        for (d = folder[$2]; d != "INSTALLDIR"; d = parent[d]) path = name[d] "/" path
        print path
    }' directories.idt components.idt files.idt | LC_ALL=C sort)
[ "$packaged" = "$(files_of_folder "$top")" ] || fail "the package holds:
$packaged"
echo "the package holds exactly the zip's $(echo "$packaged" | wc -l) files"

# Under msiexec.
wine() { "$wine_env" "$wine" "$@"; }
program_files="$("$wine_env" winepath -u 'C:\Program Files' | sed 's|/$||')/quicklist-off"
product_code=$(property "$msi" ProductCode)
# The higher version, made here from the zip's folder with a file more and a file less.
cp -R "$top" newer
rm newer/recipes/switch-off.sh
echo "the newer package's own file" >newer/UPGRADED.txt
sh "$source/packaging/make-msi.sh" newer 99.1.0 "$holder" 1766188800 newer.msi
newer_code=$(property newer.msi ProductCode)
# Neither product stays in the prefix after the test, nor from an earlier run.
remove_both() { for code in "$product_code" "$newer_code"; do wine msiexec /x "$code" /qn >/dev/null 2>&1 || true; done; }
remove_both
trap 'remove_both; rm -rf "$work"' EXIT
[ ! -e "$program_files" ] || fail "$program_files is there before the install: another package's, in this prefix"
status=0
wine msiexec /i "Z:$(echo "$msi" | tr / '\\')" /qn || status=$?
[ "$status" -eq 0 ] || fail "msiexec /i ended with $status"
[ "$(files_of_folder "$program_files")" = "$(files_of_folder "$top")" ] || fail "Program Files holds:
$(files_of_folder "$program_files")"
printf 'a=1\r\nQuickList=1\r\n' >settings.ini
settings="Z:$(pwd | tr / '\\')\\settings.ini"
# expect STATUS LINE EXE: one run of an installed exe on the sample file.
expect() {
    status=0
    wine "C:\\Program Files\\quicklist-off\\$3" "$settings" 2>err.txt || status=$?
    [ "$status $(tr -d '\r' <err.txt)" = "$1 $2" ] || fail "installed $3: status $status, $(cat err.txt)"
}
expect 1 "[ZEV]On" quicklist-check.exe
expect 1 "[ZEV]Written" quicklist-off.exe
expect 2 "[ZEV]AlreadyOff" quicklist-check.exe
echo "installed silently into Program Files\\quicklist-off; both exes run from there"

# A higher version over it: a major upgrade.
status=0
wine msiexec /i "Z:$(pwd | tr / '\\')\\newer.msi" /qn || status=$?
[ "$status" -eq 0 ] || fail "msiexec /i of the newer package ended with $status"
[ "$(files_of_folder "$program_files")" = "$(files_of_folder newer)" ] || fail "after the upgrade Program Files holds:
$(files_of_folder "$program_files")"
status=0
wine msiexec /x "$product_code" /qn || status=$?
[ "$status" -eq 69 ] || fail "the older product is still installed: msiexec /x $product_code ended with $status, not 1605"
echo "the newer version replaced the older one: its files, and the older product gone"
# The older package refuses to install over the newer one: 1603, arriving as 67.
status=0
wine msiexec /i "Z:$(echo "$msi" | tr / '\\')" /qn || status=$?
[ "$status" -eq 67 ] || fail "the older package over the newer one ended with $status, not 1603"
[ "$(files_of_folder "$program_files")" = "$(files_of_folder newer)" ] || fail "the refused downgrade changed the files"
echo "the older package refuses to install over the newer one"

status=0
wine msiexec /x "$newer_code" /qn || status=$?
[ "$status" -eq 0 ] || fail "msiexec /x ended with $status"
[ ! -e "$program_files" ] || fail "the folder is still there after the removal: $(files_of_folder "$program_files")"
echo "removed silently, the folder with it"
