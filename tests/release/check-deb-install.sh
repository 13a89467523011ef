#!/bin/sh
# check-deb-install.sh DPKG install DEB ROOT | DPKG remove ROOT: installs
# the Debian package with dpkg into ROOT, a system of its own (--root), and
# checks that it wrote its files and nothing else (a maintainer script
# would run on this system, with DPKG_ROOT set, and write into ROOT too);
# or removes it and checks that it left nothing behind. Between the two,
# the programs' cases and the recipes run from ROOT.
set -eu
dpkg=$1 action=$2
fail() { echo "$*" >&2; exit 1; }
# What is in ROOT but dpkg's own records and log.
outside_dpkg() { (cd "$1" && find . -mindepth 1 -not -path './var' -not -path './var/*' | sed 's|^\./|/|' | LC_ALL=C sort); }

case $action in
install)
    deb=$3 root=$4
    rm -rf "$root"
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/log"
    touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
    "$dpkg" --root="$root" --force-not-root --force-script-chrootless --install "$deb"
    [ "$("$dpkg" --root="$root" --status quicklist-off | sed -n 's/^Status: //p')" = "install ok installed" ] ||
        fail "dpkg does not hold quicklist-off installed"
    # Every path that dpkg lists, its folders included, and no other.
    listed=$("$dpkg" --root="$root" --listfiles quicklist-off | grep -vx '/\.' | LC_ALL=C sort -u)
    [ "$(outside_dpkg "$root")" = "$listed" ] || fail "the package wrote other files than its own:
$(outside_dpkg "$root")"
    for program in quicklist-off quicklist-check; do
        [ -x "$root/usr/bin/$program" ] || fail "no /usr/bin/$program"
    done
    echo "installed into $root: $(echo "$listed" | wc -l) paths, each of them the package's"
    ;;
remove)
    root=$3
    "$dpkg" --root="$root" --force-not-root --force-script-chrootless --purge quicklist-off
    left=$(outside_dpkg "$root")
    [ -z "$left" ] || fail "the package left behind:
$left"
    rm -rf "$root"
    echo "removed: nothing of the package is left"
    ;;
*) fail "usage: check-deb-install.sh DPKG install DEB ROOT | DPKG remove ROOT" ;;
esac
