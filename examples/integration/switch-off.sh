#!/bin/sh
# switch-off.sh SETTINGS-FILE: switches QuickList off in the settings file
# with quicklist-off (from PATH, or the program that QUICKLIST_OFF names),
# says how it went, and exits 0 when the setting is off, 1 when it is not
# known to be.
#
# quicklist-off's status 0 is the failure and 1 the success, so neither
# `quicklist-off f && echo ok` (which says ok when nothing was switched) nor
# `set -e` (which ends the script on a successful switch) reads it right:
# the status is caught with `|| status=$?`, and each value is named.
set -eu
settings=$1
status=0
"${QUICKLIST_OFF:-quicklist-off}" "$settings" || status=$?
case $status in
1) echo changed ;;
2) echo "already fine" ;;
*)
    echo "failed: QuickList is not switched off in $settings (quicklist-off status $status)" >&2
    exit 1
    ;;
esac
