#!/bin/sh
# check-powershell.sh PWSH RELEASE OFF CHECK [RUNNER...]: runs switch-off.ps1
# of the folder RELEASE with PowerShell, with the programs OFF and CHECK
# standing beside it as quicklist-off.exe and quicklist-check.exe (a Windows
# exe through a launcher that hands it to RUNNER, such as wine): under each
# of the callers' settings below and as a script file (-File), for each
# outcome, the word it prints, the exit code and the settings file's bytes;
# then -WhatIf and -Confirm:$false. How the deployment tools run the
# recipes is check-tool-contexts.py's.
set -eu
pwsh=$1 release=$2 off=$3 check=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../shared/printed.sh"
. "$(dirname "$0")/../shared/as-system.sh"
printed_start
cp "$release/switch-off.ps1" "$work/"
. "$(dirname "$0")/exe-launcher.sh"
exe_launcher "$off" "$work/quicklist-off.exe" "$@"
exe_launcher "$check" "$work/quicklist-check.exe" "$@"
export NO_COLOR=1  # PowerShell's error view, without colours

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# outcome WHAT EXPECTED_CODE EXPECTED_WORD FILE EXPECTED_BYTES COMMAND...: one
# run. The word is "failed" for a failure's message, or the start of a line
# that the output must hold ("What if: ...").
outcome() {
    what=$1 code=$2 word=$3 checked=$4 bytes=$5
    shift 5
    status=0
    "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
    said=$(tr -d '\r' <"$work/out")
    printed switch-off.ps1 "$work/out" "$work/err"
    [ -f "$work/log" ] && said=$(tr -d '\r' <"$work/log") && printed switch-off.ps1 "$work/log" && rm -f "$work/log"
    if [ "$word" = failed ]; then
        grep -q "failed: QuickList is not switched off in" "$work/out" "$work/err" || fail "$what: no failure message"
    elif [ "${word#What if:}" != "$word" ]; then
        printf '%s\n' "$said" | grep -qF "$word" || fail "$what: said \"$said\", not \"$word\""
    elif [ "$said" != "$word" ]; then
        fail "$what: said \"$said\", not \"$word\" ($(head -c 300 "$work/err"))"
    fi
    [ "$status" -eq "$code" ] || fail "$what: exit code $status, not $code"
    if [ -n "$bytes" ]; then
        [ "$(od -An -c "$checked")" = "$(printf "$bytes" | od -An -c)" ] ||
            fail "$what: the file holds $(od -An -c "$checked")"
    fi
    echo "$what: \"$said\", exit code $status"
}

on='a=1\r\nQuickList=1\r\n' off='a=1\r\nQuickList=0\r\n'
file="$work/settings.ini"
# A file without the setting fails; where no file is, there is nothing to switch.
printf '}\r\nQuickList=1\r\n' >"$work/no-setting.ini"
nothing="QuickList: no settings file at $work/missing.ini, nothing to switch"

# Each of the callers' settings calls the recipe the same way, with & from
# a command of its own; the word goes to standard output (or the log).
for caller in "none|" \
    "ErrorActionPreference Stop|\$ErrorActionPreference = 'Stop';" \
    "StrictMode Latest|Set-StrictMode -Version Latest;" \
    "native errors with Stop|\$PSNativeCommandUseErrorActionPreference = \$true; \$ErrorActionPreference = 'Stop';" \
    "2>&1 with Stop|\$ErrorActionPreference = 'Stop';|2>&1" \
    "*> log with Stop|\$ErrorActionPreference = 'Stop';|*> '$work/log'" \
    "-File|"; do
    name=${caller%%|*} rest=${caller#*|}
    prelude=${rest%%|*} redirect=""
    [ "$rest" != "$prelude" ] && redirect=${rest#*|}
    printf "$on" >"$file"
    for run in "changed|0|$file|$off" "already fine|0|$file|$off" "failed|1|$work/no-setting.ini|" \
        "$nothing|0|$work/missing.ini|"; do
        word=${run%%|*} run=${run#*|}
        code=${run%%|*} run=${run#*|}
        target=${run%%|*} bytes=${run#*|}
        if [ "$name" = "-File" ]; then
            outcome "$name, $word" "$code" "$word" "$target" "$bytes" \
                "$pwsh" -NoProfile -NonInteractive -File "$work/switch-off.ps1" -Settings "$target"
        else
            outcome "$name, $word" "$code" "$word" "$target" "$bytes" \
                "$pwsh" -NoProfile -NonInteractive -Command \
                "$prelude & '$work/switch-off.ps1' -Settings '$target' $redirect"
        fi
    done
done

# The path as the first argument, without -Settings, as callers wrote it
# before -SettingsInProfile came: from -File, and with & under the strictest
# of the callers' settings.
printf "$on" >"$file"
outcome "path without -Settings, -File, on" 0 changed "$file" "$off" \
    "$pwsh" -NoProfile -NonInteractive -File "$work/switch-off.ps1" "$file"
outcome "path without -Settings, &, off" 0 "already fine" "$file" "$off" \
    "$pwsh" -NoProfile -NonInteractive -Command \
    "\$ErrorActionPreference = 'Stop'; Set-StrictMode -Version Latest; & '$work/switch-off.ps1' '$file'"

# -WhatIf looks and says what it would do, and writes nothing; -Confirm:$false
# switches. Through -Command: Windows PowerShell 5.1's -File hands a switch
# no value ("Cannot convert ... to SwitchParameter"), so the guide never
# offers -Confirm:$false with -File.
recipe() { "$pwsh" -NoProfile -NonInteractive -File "$work/switch-off.ps1" "$@"; }
command() { "$pwsh" -NoProfile -NonInteractive -Command "& '$work/switch-off.ps1' $*"; }
printf "$on" >"$file"
outcome "-WhatIf, on" 0 "What if: Performing the operation \"Switch QuickList off (it is on)\"" "$file" "$on" \
    recipe -Settings "$file" -WhatIf
outcome "-WhatIf -Confirm:\$false, on" 0 "What if: Performing the operation \"Switch QuickList off" "$file" "$on" \
    command -Settings "'$file'" -WhatIf -Confirm:\$false
outcome "-WhatIf, missing" 0 "$nothing" "$file" "$on" recipe -Settings "$work/missing.ini" -WhatIf
outcome "-WhatIf, no setting" 1 failed "$file" "$on" recipe -Settings "$work/no-setting.ini" -WhatIf
outcome "-Confirm:\$false, on" 0 changed "$file" "$off" command -Settings "'$file'" -Confirm:\$false
outcome "-WhatIf, off" 0 "What if: Performing the operation \"Leave QuickList off (it is off already)\"" "$file" \
    "$off" recipe -Settings "$file" -WhatIf

# Where quicklist-off ends with status 0, the failure says why: here a
# settings file that has no setting's line (quicklist-check's reason), and,
# natively, one that another program holds locked past the switch's wait
# (quicklist-check answers, and the file does not open for writing). The
# holder holds the file until it is told to let go. The failure's message
# is caught whole, as PowerShell's error view would fold it; the run has no
# right past permission bits, as SYSTEM has none (as-system.sh).
caught() {  # caught PARAMETER PATH
    $as_system "$pwsh" -NoProfile -NonInteractive -Command \
        "try { & '$work/switch-off.ps1' $1 '$2' } catch { \$_.Exception.Message; exit 1 }"
}
printf '}\r\nQuickList=1\r\n' >"$file"
outcome "no setting's line" 1 failed "$file" '}\r\nQuickList=1\r\n' caught -Settings "$file"
grep -qF "(quicklist-check.exe status 0, [ZEV]Failed: no QuickList line before the first line holding })" \
    "$work/out" "$work/err" || fail "no setting's line: the failure does not say why"
# The guide's example paths, left in a command line, fail with a line that
# says so, for one file and for every profile, below any folder.
for example in "-Settings|$work\\Example\\settings.ini|-Settings still names the example path" \
    "-Settings|$work\\AppData\\Roaming\\example\\Settings.ini|-Settings still names the example path" \
    "-SettingsInProfile|AppData\\Roaming\\Example\\settings.ini|-SettingsInProfile still names the example path" \
    "-SettingsInProfile|AppData\\Local\\Example\\settings.ini|-SettingsInProfile still names the example path"; do
    parameter=${example%%|*} rest=${example#*|}
    path=${rest%%|*} said=${rest#*|}
    status=0
    (export ProgramData="$work" && caught "$parameter" "$path") >"$work/out" 2>&1 || status=$?
    printed switch-off.ps1 "$work/out"
    [ "$status" -eq 1 ] && grep -qF "failed: $said" "$work/out" ||
        fail "$parameter, the example path: exit $status, said \"$(cat "$work/out")\""
    echo "$parameter, the example path: exit $status"
done
if [ $# -eq 0 ] && flock --version >/dev/null 2>&1; then
    printf "$on" >"$file"
    # The lock on a descriptor of the process itself, which then becomes the
    # sleep: killing it lets go of the lock and leaves nothing behind.
    sh -c 'exec 9<>"$0"; flock -x 9; : >"$0.held"; exec sleep 600' "$file" >/dev/null 2>&1 &
    holder=$!
    while [ ! -e "$file.held" ]; do sleep 0.05; done
    outcome "held by another program" 1 failed "$file" "$on" caught -Settings "$file"
    kill "$holder"
    grep -qF "quicklist-off.exe status 0; quicklist-check.exe status 1, [ZEV]On; another program holds the file open" \
        "$work/out" "$work/err" || fail "held by another program: the failure does not say why"
    # A file that the account may read but not write.
    printf "$on" >"$file"
    chmod 444 "$file"
    outcome "may not be written" 1 failed "$file" "$on" caught -Settings "$file"
    chmod 644 "$file"
    grep -qF "quicklist-off.exe status 0; quicklist-check.exe status 1, [ZEV]On; this account may not write the file" \
        "$work/out" "$work/err" || fail "may not be written: the failure does not say why"
    # A folder on the way that the account may not look into hides whether
    # the file is there: no answer, never "nothing to switch".
    mkdir "$work/locked"
    printf "$on" >"$work/locked/settings.ini"
    chmod 000 "$work/locked"
    outcome "a folder it may not look into" 1 failed "$work/locked/settings.ini" "" caught -Settings \
        "$work/locked/settings.ini"
    chmod 755 "$work/locked"
    grep -qF "(quicklist-check.exe status 0, [ZEV]Failed: access denied: this account may not look into a folder on the way)" \
        "$work/out" "$work/err" || fail "a folder it may not look into: the failure does not say why"
fi

[ "$failures" -eq 0 ] || { echo "$failures of the recipes' runs went wrong" >&2; exit 1; }
