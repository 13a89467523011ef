#!/bin/sh
# wine-session.sh start|stop, run through wine-env: one persistent wineserver
# for the whole test run, so that each test's process connects to it at once.
set -eu
case $1 in
start)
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
esac
