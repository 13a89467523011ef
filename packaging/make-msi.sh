#!/bin/sh
# make-msi.sh FOLDER VERSION MANUFACTURER EPOCH OUT: makes the Windows Installer
# package OUT from the release's FOLDER (packaging/quicklist-off.wxs), with
# Debian's wixl, installing every file of FOLDER, in its place, into
# %ProgramFiles%\quicklist-off.
#
# Reproducible: the ProductCode is a name-based UUID of the UpgradeCode and
# VERSION, so each version has its own; the package code (the summary's
# revision number), which wixl draws at random, is set to a name-based UUID
# of the package's contents; and the summary's times, which wixl takes from
# the clock, are EPOCH's (faketime, with the clock stopped).
set -eu
folder=$(cd "$1" && pwd) version=$2 manufacturer=$3 epoch=$4 out=$5
wxs=$(cd "$(dirname "$0")" && pwd)/quicklist-off.wxs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The UpgradeCode, fixed for all versions, stands once, in quicklist-off.wxs.
upgrade_code=$(sed -n 's/.*UpgradeCode="\([^"]*\)".*/\1/p' "$wxs")
[ -n "$upgrade_code" ] || { echo "no UpgradeCode in $wxs" >&2; exit 1; }
uuid_of() { python3 -c 'import sys, uuid; print(str(uuid.uuid5(uuid.UUID(sys.argv[1]), sys.argv[2])).upper())' "$upgrade_code" "$1"; }

# folders.wxi: a Directory per folder, a Component per file, whose GUID wixl
# derives from its path ("*"); components.wxi: a reference to each. The Ids
# come from the paths, which are plain here.
id_of() { echo "$1" | tr -c 'A-Za-z0-9_\n' '_'; }
# tree [DIR/]: the Components of the files in FOLDER/DIR, and the Directory
# elements of its folders; each Source is a path in FOLDER, where wixl runs.
tree() {
    (cd "$folder" && find "./${1:-}" -mindepth 1 -maxdepth 1 -type f) | LC_ALL=C sort | while read -r file; do
        file=${file#./}
        echo "<Component Id=\"c_$(id_of "$file")\" Guid=\"*\" Win64=\"yes\">"
        echo "  <File Id=\"f_$(id_of "$file")\" Source=\"$file\" KeyPath=\"yes\"/>"
        echo "</Component>"
    done
    (cd "$folder" && find "./${1:-}" -mindepth 1 -maxdepth 1 -type d) | LC_ALL=C sort | while read -r dir; do
        dir=${dir#./}
        echo "<Directory Id=\"d_$(id_of "$dir")\" Name=\"$(basename "$dir")\">"
        tree "$dir/"
        echo "</Directory>"
    done
}
{ echo '<Include>'; tree; echo '</Include>'; } >"$work/folders.wxi"
{
    echo '<Include>'
    sed -n 's/^<Component Id="\([^"]*\)".*/<ComponentRef Id="\1"\/>/p' "$work/folders.wxi"
    echo '</Include>'
} >"$work/components.wxi"

product_code=$(uuid_of "product $version")
package_code=$(uuid_of "package $version $(cd "$folder" && find . -type f | LC_ALL=C sort | xargs sha256sum | sha256sum)")
# The clock stopped at EPOCH (an absolute time; "@EPOCH" would only start it
# there, and a slow run would stamp a later second).
stopped() { TZ=UTC0 faketime -f "$(TZ=UTC0 date -d "@$epoch" '+%Y-%m-%d %H:%M:%S')" "$@"; }
(cd "$folder" && stopped wixl --arch x64 -D "Version=$version" -D "ProductCode=$product_code" \
    -D "Manufacturer=$manufacturer" -I "$work" -o "$work/package.msi" "$wxs")
stopped msibuild "$work/package.msi" -s "quicklist-off" "$manufacturer" "x64;1033" "{$package_code}"
mv "$work/package.msi" "$out"
