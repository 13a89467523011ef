#!/bin/sh
# check-powershell.sh PWSH RECIPES OFF CHECK [RUNNER...]: runs the PowerShell
# recipes of the folder RECIPES with PowerShell, with the programs OFF and
# CHECK standing beside them as quicklist-off.exe and quicklist-check.exe (a
# Windows exe through a launcher that hands it to RUNNER, such as wine).
# switch-off.ps1: under each of the callers' settings below and as a script
# file (-File), for each outcome, the word it prints, the exit code and the
# settings file's bytes; then -WhatIf and -Confirm:$false. The Intune
# remediation's pair and the app detection script: run alone, on the folder
# and the settings file that their variables name, as Intune would run them.
set -eu
pwsh=$1 recipes=$2 off=$3 check=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$recipes"/*.ps1 "$work/"
runner=$(for word in "$@"; do printf "'%s' " "$word"; done)
# place PROGRAM NAME: the program in $work as NAME.
place() {
    case $1 in
    *.exe)
        {
            printf '%s\n' '#!/bin/sh' "# Hands the exe the settings path in Windows' form, Z: the root." \
                "exec $runner'$1' \"Z:\$(printf %s \"\$1\" | tr / '\\\\')\""
        } >"$work/$2"
        chmod 755 "$work/$2"
        ;;
    *) cp "$1" "$work/$2" ;;
    esac
}
place "$off" quicklist-off.exe
place "$check" quicklist-check.exe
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
    [ -f "$work/log" ] && said=$(tr -d '\r' <"$work/log") && rm -f "$work/log"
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
    for run in "changed|0|$file|$off" "already fine|0|$file|$off" "failed|1|$work/missing.ini|"; do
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

# -WhatIf looks and says what it would do, and writes nothing; -Confirm:$false switches.
recipe() { "$pwsh" -NoProfile -NonInteractive -File "$work/switch-off.ps1" "$@"; }
printf "$on" >"$file"
outcome "-WhatIf, on" 0 "What if: Performing the operation \"Switch QuickList off (it is on)\"" "$file" "$on" \
    recipe -Settings "$file" -WhatIf
outcome "-WhatIf -Confirm:\$false, on" 0 "What if: Performing the operation \"Switch QuickList off" "$file" "$on" \
    recipe -Settings "$file" -WhatIf -Confirm:\$false
outcome "-WhatIf, missing" 1 failed "$file" "$on" recipe -Settings "$work/missing.ini" -WhatIf
outcome "-Confirm:\$false, on" 0 changed "$file" "$off" recipe -Settings "$file" -Confirm:\$false
outcome "-WhatIf, off" 0 "What if: Performing the operation \"Leave QuickList off (it is off already)\"" "$file" \
    "$off" recipe -Settings "$file" -WhatIf

# The Intune pair and the app detection, on the folder and the file their
# variables name: %ProgramFiles%\quicklist-off and %ProgramData%\Example.
ProgramFiles=$work/programs ProgramData=$work/data
export ProgramFiles ProgramData
mkdir -p "$ProgramFiles/quicklist-off" "$ProgramData/Example"
settings="$ProgramData/Example/settings.ini"
alone() { "$pwsh" -NoProfile -NonInteractive -ExecutionPolicy Bypass -File "$work/$1"; }
for exe in quicklist-off.exe quicklist-check.exe; do cp "$work/$exe" "$ProgramFiles/quicklist-off/"; done
printf "$on" >"$settings"
outcome "Intune detection, on" 1 "QuickList is on in $settings" "$settings" "$on" alone intune-detect.ps1
outcome "Intune remediation" 0 "QuickList switched off in $settings" "$settings" "$off" alone intune-remediate.ps1
outcome "Intune detection after it" 0 "QuickList is off in $settings" "$settings" "$off" alone intune-detect.ps1
outcome "Intune remediation again" 0 "QuickList was off already in $settings" "$settings" "$off" \
    alone intune-remediate.ps1
# A remediation that fails: a quicklist-off that switches nothing, as one that
# can't write the file would; the detection after it still finds the setting on.
printf "$on" >"$settings"
mv "$ProgramFiles/quicklist-off/quicklist-off.exe" "$work/real-off"
printf '#!/bin/sh\nexit 0\n' >"$ProgramFiles/quicklist-off/quicklist-off.exe"
chmod 755 "$ProgramFiles/quicklist-off/quicklist-off.exe"
outcome "Intune detection, on" 1 "QuickList is on in $settings" "$settings" "$on" alone intune-detect.ps1
outcome "Intune remediation that fails" 1 failed "$settings" "$on" alone intune-remediate.ps1
outcome "Intune detection after it" 1 "QuickList is on in $settings" "$settings" "$on" alone intune-detect.ps1
mv "$work/real-off" "$ProgramFiles/quicklist-off/quicklist-off.exe"

# The app detection script: a line and 0 when off (detected), nothing and 0
# when on, 1 without an answer.
outcome "app detection, on" 0 "" "$settings" "$on" alone app-detect.ps1
printf "$off" >"$settings"
outcome "app detection, off" 0 "QuickList is off in $settings" "$settings" "$off" alone app-detect.ps1
rm "$settings"
outcome "app detection, no file" 1 "" "$settings" "" alone app-detect.ps1
grep -q "error: no answer for" "$work/err" || fail "app detection, no file: no reason on standard error"
[ -s "$work/out" ] && fail "app detection, no file: something on standard output"
outcome "Intune detection, no file" 0 "QuickList: no answer for $settings (quicklist-check status 0)" "$settings" "" \
    alone intune-detect.ps1
printf "$off" >"$settings"
rm "$ProgramFiles/quicklist-off/quicklist-check.exe"
outcome "Intune detection, no exe" 1 "error: no quicklist-check.exe in $ProgramFiles/quicklist-off" "$settings" \
    "$off" alone intune-detect.ps1
outcome "app detection, no exe" 1 "" "$settings" "$off" alone app-detect.ps1

[ "$failures" -eq 0 ] || { echo "$failures of the recipes' runs went wrong" >&2; exit 1; }
