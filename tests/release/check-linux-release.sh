#!/bin/sh
# check-linux-release.sh LINTIAN FOLDER VERSION FILES: checks the Linux
# release that packaging/release-linux.sh made in FOLDER: SHA256SUMS holds
# the tarball and the package, and one byte changed fails it; the tarball
# holds, under its one folder, exactly the files that the install's rules
# list (FILES, the build's release-files.txt), the programs and switch-off.sh
# executable, everything else not, all owned by root; the package holds
# the same files under /usr (its manuals compressed), its changelog and its
# lintian override, with the same programs, byte for byte, the control
# fields of its name, version and architecture, and a copyright file with
# the licence and version of the C library that the programs link; and
# lintian finds no error in it.
set -eu
lintian=$1 folder=$2 version=$3 files=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tarball=quicklist-off-$version-linux-amd64.tar.gz deb=quicklist-off_${version}_amd64.deb
fail() { echo "$*" >&2; exit 1; }

. "$(dirname "$0")/../shared/sums.sh"
sums_hold "$work" "$folder/$deb" "$folder/$tarball"

expected=$(grep -v '^#' "$files" | LC_ALL=C sort)
[ -n "$expected" ] || fail "$files lists no file"
# MODE OWNER PATH of each file, as tar lists them.
tar tvzf "$folder/$tarball" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | LC_ALL=C sort -k3 >"$work/tar"
top=quicklist-off-$version-linux-amd64/
held=$(awk '{ print $3 }' "$work/tar" | sed "s|^$top||")
[ "$held" = "$expected" ] || fail "$tarball holds:
$(awk '{ print $3 }' "$work/tar")"
while read -r mode owner path; do
    case ${path#"$top"} in
    bin/* | */switch-off.sh) want=-rwxr-xr-x ;;
    *) want=-rw-r--r-- ;;
    esac
    [ "$mode $owner" = "$want 0/0" ] || fail "$tarball: $path is $mode $owner, not $want 0/0"
done <"$work/tar"
echo "$tarball: $(echo "$held" | wc -l) files, as the install's rules list them"

in_package=$(dpkg-deb -c "$folder/$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | LC_ALL=C sort)
wanted=$( (echo "$expected" | sed 's|^\(share/man/man1/.*\)$|\1.gz|'
    printf '%s\n' share/doc/quicklist-off/changelog.gz share/lintian/overrides/quicklist-off) | LC_ALL=C sort)
[ "$in_package" = "$wanted" ] || fail "$deb holds:
$in_package"
mkdir "$work/tar-tree" "$work/deb-tree"
tar xzf "$folder/$tarball" -C "$work/tar-tree"
dpkg-deb -x "$folder/$deb" "$work/deb-tree"
for program in quicklist-off quicklist-check; do
    cmp "$work/tar-tree/$top/bin/$program" "$work/deb-tree/usr/bin/$program" ||
        fail "the tarball's $program and the package's differ"
done
# The static programs' C library: its licence and its version.
copyright=$work/deb-tree/usr/share/doc/quicklist-off/copyright
libc=$(getconf GNU_LIBC_VERSION)
for notice in "GNU LESSER GENERAL PUBLIC LICENSE" "Version 2.1" "$libc" "quicklist-off-VERSION-source.tar.gz"; do
    grep -qF "$notice" "$copyright" || fail "$deb: its copyright file does not name $notice"
done
for field in "Package: quicklist-off" "Version: $version" "Architecture: amd64"; do
    dpkg-deb -f "$folder/$deb" | grep -qx "$field" || fail "$deb: no field $field"
done
echo "$deb: the same files under /usr, the same programs"

# lintian refuses to check as root without saying so; its errors fail.
"$lintian" --fail-on error "$folder/$deb" 2>"$work/lintian-err" || { cat "$work/lintian-err"; fail "lintian finds errors in $deb"; }
echo "$deb: no lintian error"
