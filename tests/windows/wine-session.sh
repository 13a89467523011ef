#!/bin/sh
# wine-session.sh start LOCALES NOBODY-PREFIX|stop NOBODY-PREFIX, run through
# wine-env: one persistent wineserver for the whole test run, so that each
# test's process connects to it at once; the locales whose LC_ALL gives Wine
# an ANSI code page of 1252, 1251 and 932, built into LOCALES where the
# machine lacks them; and, as root, a prefix that uid 65534 owns, for the
# runs as an account without rights.
set -eu
# A command as uid 65534 in its own prefix.
as_nobody() {
    setpriv --reuid=65534 --regid=65534 --clear-groups env WINEPREFIX="$nobody_prefix" "$@"
}
case ${1:-} in
start)
    nobody_prefix=$3
    if [ "$(id -u)" = 0 ]; then
        mkdir -p "$nobody_prefix"
        chown 65534:65534 "$nobody_prefix"
        log="$nobody_prefix.log"
        as_nobody wineboot --init </dev/null >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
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
    nobody_prefix=$2
    wineserver --kill
    if [ "$(id -u)" = 0 ] && [ -d "$nobody_prefix" ]; then
        as_nobody wineserver --kill 2>/dev/null || true  # none left once it timed out
    fi
    ;;
*)
    echo "usage: wine-session.sh start LOCALES NOBODY-PREFIX|stop NOBODY-PREFIX" >&2
    exit 2
    ;;
esac
