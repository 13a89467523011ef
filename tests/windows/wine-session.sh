#!/bin/sh
# wine-session.sh start LOCALES NOBODY WINE_ENV | stop NOBODY, run through
# WINE_ENV (wine-env): one persistent wineserver for the whole test run, so
# that each test's process connects to it at once; the locales whose LC_ALL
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
    echo "usage: wine-session.sh start LOCALES NOBODY WINE_ENV | stop NOBODY" >&2
    exit 2
    ;;
esac
