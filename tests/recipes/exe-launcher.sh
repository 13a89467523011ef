# Sourced by the recipes' tests: exe_launcher PROGRAM FILE [RUNNER...] makes
# FILE run PROGRAM on the one argument it is given. A Windows exe (*.exe)
# goes through RUNNER (such as wine), with the path in Windows' form, Z: the
# root, and its output through files, passed on once it has ended: a Wine
# service that the run starts inherits those files, where it would
# otherwise keep the caller's pipes open, and the caller (PowerShell reading
# the exe's lines) waiting for their end long after the exe's. A native
# program is copied.
exe_launcher() {
    program=$1 file=$2
    shift 2
    case $program in
    *.exe)
        {
            echo '#!/bin/sh'
            echo 'out=$(mktemp) err=$(mktemp)'
            printf "%s" "$(printf " '%s'" "$@" "$program")"
            # shellcheck disable=SC2016 # expanded where the launcher runs
            printf ' "Z:$(printf %%s "$1" | tr / '"'\\\\\\\\'"')" >"$out" 2>"$err" </dev/null\n'
            echo 'status=$?'
            echo 'cat "$out"; cat "$err" >&2; rm -f "$out" "$err"'
            echo 'exit $status'
        } >"$file"
        chmod 755 "$file"
        ;;
    *) cp "$program" "$file" ;;
    esac
}
