#!/bin/sh
# release-linux.sh BUILD_DIR [OUT_DIR]: from a built native tree for Linux
# on x86-64 (not a sanitized one), makes the Linux release: the install of
# that tree (packaging/UnixRelease.cmake: the stripped programs, their
# manuals, the recipes for Unix hosts, the licence)
#   OUT_DIR/quicklist-off-VERSION-linux-amd64.tar.gz  under one folder, to
#       unpack into /usr/local (its bin/ then holds the programs where the
#       recipes' examples name them);
#   OUT_DIR/quicklist-off_VERSION_amd64.deb  the same files under /usr, the
#       manuals compressed and the changelog beside the copyright, as Debian
#       wants them; no maintainer script, so that it writes nothing but its
#       files;
# then OUT_DIR/SHA256SUMS of every release file there
# (packaging/write-sums.sh). A program that is not a static x86-64 one is
# refused.
#
# Reproducible, as the Windows release is: every file's time is
# SOURCE_DATE_EPOCH or else the last commit's, the owner root, the mode 644
# or 755, the entries in a fixed order. The package's maintainer is
# QUICKLIST_OFF_MAINTAINER ("NAME <ADDRESS>") or else LICENSE's copyright
# holder at the last commit's author's address.
set -eu
. "$(dirname "$0")/release-start.sh"
maintainer=${QUICKLIST_OFF_MAINTAINER:-$holder <$(git log -1 --format=%ae 2>/dev/null || true)>}
case $maintainer in
*" <"*@*.*">") ;;
*) echo "set QUICKLIST_OFF_MAINTAINER to NAME <ADDRESS>: \"$maintainer\" is none" >&2; exit 1 ;;
esac
name=quicklist-off-$version-linux-amd64
deb=quicklist-off_${version}_amd64.deb

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/tree" --strip >/dev/null
for program in quicklist-off quicklist-check; do
    file=$stage/tree/bin/$program
    [ -f "$file" ] || { echo "$build has no $program to install" >&2; exit 1; }
    # readelf says "DYN" for a static-pie program too: what tells is that it
    # asks for no interpreter, which loads the libraries of one that is not.
    if [ "$(readelf -h "$file" | sed -n 's/^ *Machine: *//p')" != "Advanced Micro Devices X86-64" ] ||
        readelf -l "$file" | grep -q 'Requesting program interpreter'; then
        echo "$build is no static build for Linux on x86-64: $program" >&2
        exit 1
    fi
done
# stamp FOLDER: the fixed modes and times of everything under FOLDER: 755
# for what the install made executable, 644 for the rest.
stamp() {
    find "$1" -type d -exec chmod 755 {} +
    find "$1" -type f -perm /111 -exec chmod 755 {} +
    find "$1" -type f ! -perm /111 -exec chmod 644 {} +
    find "$1" -exec touch -h -d "@$epoch" {} +
}
# tar_of FOLDER TOP: FOLDER's files under TOP/, in the C locale's order of
# their paths, owned by root, without the times that a pax header keeps.
tar_of() {
    (cd "$1" && find . -mindepth 1 | LC_ALL=C sort |
        tar -c --no-recursion --format=ustar --owner=0 --group=0 --numeric-owner --transform "s|^\.|$2|" -T -)
}

stamp "$stage/tree"
rm -f "$out/$name.tar.gz"
tar_of "$stage/tree" "$name" | gzip -9 -n >"$out/$name.tar.gz"

# The package: the tree under /usr, as Debian lays a package out.
root=$stage/deb
mkdir -p "$root/DEBIAN"
cp -R "$stage/tree" "$root/usr"
gzip -9 -n "$root"/usr/share/man/man1/*.1
doc=$root/usr/share/doc/quicklist-off
printf 'quicklist-off (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' "$version" "$version" \
    "$maintainer" "$(LC_ALL=C date -u -d "@$epoch" '+%a, %d %b %Y %H:%M:%S +0000')" | gzip -9 -n >"$doc/changelog.gz"
# The programs are static-pie, which lintian takes for shared libraries
# that name none they need.
mkdir -p "$root/usr/share/lintian/overrides"
printf '%s\n' "# static-pie programs, which need no library" \
    "quicklist-off: shared-library-lacks-prerequisites [usr/bin/*]" >"$root/usr/share/lintian/overrides/quicklist-off"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
cat >"$root/DEBIAN/control" <<EOF
Package: quicklist-off
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $(du -sk --apparent-size "$root/usr" | cut -f1)
Section: utils
Priority: optional
Description: switch the QuickList setting of a settings file off, in place
 quicklist-off finds the line that holds QuickList among a settings file's
 leading lines and overwrites the first 1 on it with 0; no other byte of the
 file changes. quicklist-check says what it would do, without writing.
 Each tells its caller what happened in one line on standard error and in
 its exit status (1 written or on, 2 already off, 0 anything else), for
 scripts and configuration management to branch on.
EOF
stamp "$root"
rm -f "$out/$deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$out/$deb" >/dev/null

sh packaging/write-sums.sh "$out" "$version"
echo "$out/$name.tar.gz"
echo "$out/$deb"
