#!/bin/sh
# wine-session.sh start LOCALES|stop, run through wine-env: one persistent
# wineserver for the whole test run, so that each test's process connects to
# it at once, and the locales whose LC_ALL gives Wine an ANSI code page of
# 1252, 1251 and 932, built into LOCALES where the machine lacks them.
set -eu
case ${1:-} in
start)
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
    wineserver --kill
    ;;
*)
    echo "usage: wine-session.sh start LOCALES|stop" >&2
    exit 2
    ;;
esac
