#!/bin/sh
# check-imports.sh OBJDUMP EXE...: each Windows exe must import from
# KERNEL32.dll and msvcrt.dll only, which every Windows has, so that it runs
# as one file wherever it is copied. An exe that needs any other DLL (a
# build without QUICKLIST_OFF_STATIC takes libstdc++'s and libgcc's, which
# Windows lacks) is named, with the DLL, and the check fails.
set -eu
objdump=$1
shift
status=0
for exe in "$@"; do
    dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [ -n "$dlls" ] || { echo "no import table read from $exe" >&2; status=1; continue; }
    for dll in $dlls; do
        case $(echo "$dll" | tr '[:upper:]' '[:lower:]') in
        kernel32.dll | msvcrt.dll) echo "$(basename "$exe") imports $dll" ;;
        *) echo "$(basename "$exe") imports $dll, which Windows does not ship" >&2; status=1 ;;
        esac
    done
done
exit $status
