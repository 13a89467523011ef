# Sourced by the recipes' tests: exe_launcher PROGRAM FILE [RUNNER...] makes
# FILE run PROGRAM on the one argument it is given. A Windows exe (*.exe)
# goes through RUNNER (such as wine), with the path in Windows' form, Z: the
# root; a native program is copied.
exe_launcher() {
    program=$1 file=$2
    shift 2
    case $program in
    *.exe)
        {
            echo '#!/bin/sh'
            printf 'exec'
            printf " '%s'" "$@" "$program"
            # shellcheck disable=SC2016 # expanded where the launcher runs
            printf ' "Z:$(printf %%s "$1" | tr / '"'\\\\\\\\'"')"\n'
        } >"$file"
        chmod 755 "$file"
        ;;
    *) cp "$program" "$file" ;;
    esac
}
