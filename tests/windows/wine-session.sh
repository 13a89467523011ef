#!/bin/sh
# wine-session.sh start LOCALES NOBODY WINE_ENV | sealed NOBODY | stop NOBODY,
# run through WINE_ENV (wine-env): one persistent wineserver for the whole
# test run, so that each test's process connects to it at once; prefixes
# whose user folders are their own (sealed checks it); the locales whose LC_ALL
# gives Wine an ANSI code page of 1252, 1251 and 932, built into LOCALES
# where the machine lacks them; and, as root, the folder NOBODY, which uid
# 65534 can reach wherever the build tree is: a copy of WINE_ENV that runs
# Wine in NOBODY/prefix, a prefix of that account's own (Wine runs an
# account only in a prefix that it owns), for the runs as an account
# without rights.
set -eu
# A command as uid 65534.
as_nobody() {
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
}
# The links under a prefix's drive_c that lead out of the prefix, one a
# line.
links_out() {
    prefix=$(cd "$1" && pwd -P)
    find "$prefix/drive_c" -type l | while IFS= read -r link; do
        case $(readlink -f "$link") in "$prefix"/*) ;; *) echo "$link" ;; esac
    done
}
# A new prefix links its user's Desktop, Documents, Downloads, Music,
# Pictures, Videos and Templates to the account's home folder, so a test
# that writes there, or a copy of the build tree, would reach outside the
# tree. Each link that leads out becomes a plain folder of the prefix, as
# in a sandboxed prefix; Wine leaves a folder that is there as it is.
seal() {
    links_out "$1" | while IFS= read -r link; do
        rm "$link"
        mkdir "$link"
        chown --reference="$1" "$link"
    done
}
# What makes a prefix's user folders not its own, one a line: each link
# that leads out, and no user's Desktop at all, which would mean that the
# prefix holds no user folders to look at.
not_its_own() {
    set -- "$1" "$1"/drive_c/users/*/Desktop
    [ -d "$2" ] || echo "$1: no user's Desktop"
    links_out "$1" | while IFS= read -r link; do echo "$link -> $(readlink "$link")"; done
}
case ${1:-} in
start)
    nobody=$3
    if [ "$(id -u)" = 0 ]; then
        # One left over from an earlier run that never stopped.
        [ ! -x "$nobody/wine-env" ] || as_nobody "$nobody/wine-env" wineserver --kill 2>/dev/null || true
        rm -rf "$nobody"
        mkdir -m 755 "$nobody"
        sed "s|^WINEPREFIX=.*|WINEPREFIX='$nobody/prefix'|" "$4" >"$nobody/wine-env"
        chmod 755 "$nobody/wine-env"
        mkdir "$nobody/prefix"
        chown 65534:65534 "$nobody/prefix"
        # Its wineserver stays up for the whole run too: one that ends when
        # its last client has (3 s later, by default) can be ending just as
        # the next run as that account starts, which then fails after its
        # exe is done ("wine client error:...").
        as_nobody "$nobody/wine-env" wineserver --persistent </dev/null >/dev/null 2>&1
        log="$nobody/wineboot.log"
        as_nobody "$nobody/wine-env" wineboot --init </dev/null >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
        seal "$nobody/prefix"
    fi
    mkdir -p "$2"
    for locale in de_DE ru_RU ja_JP; do
        [ -d "$2/$locale.UTF-8" ] || localedef -i $locale -f UTF-8 "$2/$locale.UTF-8"
    done
    mkdir -p "$WINEPREFIX"
    wineserver --kill 2>/dev/null || true  # one left over from an earlier run
    # Wine's background processes must not hold the test runner's output open.
    wineserver --persistent </dev/null >/dev/null 2>&1
    log="$WINEPREFIX/wineboot.log"
    wineboot --init </dev/null >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
    seal "$WINEPREFIX"
    ;;
sealed)
    out=$(not_its_own "$WINEPREFIX"; [ "$(id -u)" != 0 ] || not_its_own "$2/prefix")
    [ -z "$out" ] || { printf 'a prefix whose user folders are not its own:\n%s\n' "$out" >&2; exit 1; }
    echo "no link under drive_c leads out of its prefix"
    ;;
stop)
    nobody=$2
    wineserver --kill
    if [ "$(id -u)" = 0 ] && [ -d "$nobody" ]; then
        as_nobody "$nobody/wine-env" wineserver --kill 2>/dev/null || true  # none left if it died
        rm -rf "$nobody"
    fi
    ;;
*)
    echo "usage: wine-session.sh start LOCALES NOBODY WINE_ENV | sealed NOBODY | stop NOBODY" >&2
    exit 2
    ;;
esac
