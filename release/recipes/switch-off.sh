#!/bin/sh
# switch-off.sh SETTINGS-FILE: switches QuickList off in the settings file
# with quicklist-off (from PATH, or the program that QUICKLIST_OFF names),
# and says how it went: "changed", "already fine" or, where no file is,
# "QuickList: no settings file at ..., nothing to switch" on standard
# output, or "failed: ..." with the reason on standard error. Where
# quicklist-off switched nothing, quicklist-check (from PATH, or the
# program that QUICKLIST_CHECK names) says why.
#
# Exit 0: QuickList is off: switched now, or off already; or there is no
#   settings file at SETTINGS-FILE (nothing to switch): quicklist-check's
#   "no such file", no file there or no folder on its way.
# Exit 1: QuickList is not known to be off: any other status of quicklist-off
#   but 1 and 2, a missing program's 127 included, and a path that this
#   account may not look along; or no SETTINGS-FILE given, or the guide's
#   example path left in.
#
# quicklist-off's status 0 is the failure and 1 the success, so neither
# `quicklist-off f && echo ok` (which says ok when nothing was switched) nor
# `set -e` (which ends the script on a successful switch) reads it right:
# the status is caught with `|| status=$?`, and each value is named.
set -eu
if [ $# -lt 1 ]; then
    echo "failed: no settings file named (usage: switch-off.sh SETTINGS-FILE)" >&2
    exit 1
fi
settings=$1
# The guide's command lines all name one example folder, Example: a line
# left so fails here, rather than finding no file and nothing to switch.
case /$settings in
*/Example/settings.ini)
    echo "failed: the path is still the example path, $settings: give the settings file's path" >&2
    exit 1
    ;;
esac
# Its lines are read by count-results.ps1, and quoted in the guide.
status=0
"${QUICKLIST_OFF:-quicklist-off}" "$settings" || status=$?
case $status in
1) echo changed ;;
2) echo "already fine" ;;
*)
    # Status 0 says only that nothing was switched. Nothing to switch is
    # quicklist-check's word for a path that is not there, never a test of
    # the path, which a folder that refuses this account passes as well.
    why=""
    if [ "$status" -eq 0 ]; then
        looked=0
        said=$("${QUICKLIST_CHECK:-quicklist-check}" "$settings" 2>&1 >/dev/null) || looked=$?
        if [ "$looked" -eq 0 ] && [ "$said" = "[ZEV]Failed: no such file" ]; then
            echo "QuickList: no settings file at $settings, nothing to switch"
            exit 0
        fi
        why="; quicklist-check status $looked${said:+, $said}"
    fi
    echo "failed: QuickList is not switched off in $settings (quicklist-off status $status$why)" >&2
    exit 1
    ;;
esac
