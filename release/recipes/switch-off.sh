#!/bin/sh
# switch-off.sh SETTINGS-FILE: switches QuickList off in the settings file
# with quicklist-off (from PATH, or the program that QUICKLIST_OFF names),
# and says how it went: "changed", "already fine" or, where no file is,
# "QuickList: no settings file at ..., nothing to switch" on standard
# output, or "failed: ..." with the reason on standard error.
#
# Exit 0: QuickList is off: switched now, or off already; or there is no
#   settings file at SETTINGS-FILE (nothing to switch).
# Exit 1: QuickList is not known to be off: any status of quicklist-off but 1
#   and 2 on a settings file that exists, a missing program's 127 included;
#   or no SETTINGS-FILE given, or the guide's example path left in.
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
# The guide's command lines name the example folder, Example: a line left
# so fails here, rather than finding no file and nothing to switch.
if [ "$settings" = /srv/Example/settings.ini ]; then
    echo "failed: the path is still the example path, $settings: give the settings file's path" >&2
    exit 1
fi
status=0
"${QUICKLIST_OFF:-quicklist-off}" "$settings" || status=$?
case $status in
1) echo changed ;;
2) echo "already fine" ;;
*)
    if [ "$status" -eq 0 ] && [ ! -e "$settings" ]; then
        echo "QuickList: no settings file at $settings, nothing to switch"
        exit 0
    fi
    echo "failed: QuickList is not switched off in $settings (quicklist-off status $status)" >&2
    exit 1
    ;;
esac
