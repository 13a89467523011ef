#!/bin/sh
# check-powershell.sh PWSH RECIPE PROGRAM [RUNNER...]: runs the PowerShell
# recipe with PowerShell, with PROGRAM standing beside it as
# quicklist-off.exe (a Windows exe through a launcher that hands it to
# RUNNER, such as wine), under each of the callers' settings below and as a
# script file (-File), for each outcome: the word it prints, the exit code,
# and the settings file's bytes.
set -eu
pwsh=$1 recipe=$2 program=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$recipe" "$work/switch-off.ps1"
case $program in
*.exe)
    runner=$(for word in "$@"; do printf "'%s' " "$word"; done)
    cat >"$work/quicklist-off.exe" <<EOF
#!/bin/sh
# Hands the exe the settings path in Windows' form, Z: the root.
exec $runner'$program' "Z:\$(printf %s "\$1" | tr / '\\\\')"
EOF
    chmod 755 "$work/quicklist-off.exe"
    ;;
*) cp "$program" "$work/quicklist-off.exe" ;;
esac
export NO_COLOR=1  # PowerShell's error view, without colours

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# outcome WHAT EXPECTED_CODE EXPECTED_WORD FILE EXPECTED_BYTES COMMAND...: one run.
outcome() {
    what=$1 code=$2 word=$3 file=$4 bytes=$5
    shift 5
    status=0
    "$@" >"$work/out" 2>"$work/err" </dev/null || status=$?
    said=$(tr -d '\r' <"$work/out")
    [ -f "$work/log" ] && said=$(tr -d '\r' <"$work/log") && rm -f "$work/log"
    if [ "$word" = failed ]; then
        grep -q "failed: QuickList is not switched off in" "$work/out" "$work/err" || fail "$what: no failure message"
    elif [ "$said" != "$word" ]; then
        fail "$what: said \"$said\", not \"$word\" ($(head -c 300 "$work/err"))"
    fi
    [ "$status" -eq "$code" ] || fail "$what: exit code $status, not $code"
    if [ -n "$bytes" ]; then
        [ "$(od -An -c "$file")" = "$(printf "$bytes" | od -An -c)" ] || fail "$what: the file holds $(od -An -c "$file")"
    fi
    echo "$what: \"$said\", exit code $status"
}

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
    file="$work/settings.ini"
    printf 'a=1\r\nQuickList=1\r\n' >"$file"
    for run in "changed|0|$file|a=1\\r\\nQuickList=0\\r\\n" "already fine|0|$file|a=1\\r\\nQuickList=0\\r\\n" \
        "failed|1|$work/missing.ini|"; do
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
[ "$failures" -eq 0 ] || { echo "$failures of the recipe's runs went wrong" >&2; exit 1; }
