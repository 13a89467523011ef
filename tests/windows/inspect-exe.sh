#!/bin/sh
# inspect-exe.sh imports|manifest OBJDUMP EXE: checks what the Windows exe
# needs on the target machine and what its embedded manifest asks for.
set -eu
check=$1 objdump=$2 exe=$3

case $check in
imports)
    # One self-contained file: only DLLs that every Windows has.
    dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    [ -n "$dlls" ] || { echo "no import table read from $exe" >&2; exit 1; }
    status=0
    for dll in $dlls; do
        case $(echo "$dll" | tr '[:upper:]' '[:lower:]') in
        kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll) echo "imports $dll" ;;
        *) echo "imports $dll, which Windows does not ship" >&2; status=1 ;;
        esac
    done
    exit $status
    ;;
manifest)
    resources=$(mktemp)
    trap 'rm -f "$resources"' EXIT
    "${objdump%objdump}objcopy" -O binary --only-section=.rsrc "$exe" "$resources"
    manifest=$(tr -d '\000' <"$resources")
    status=0
    for wanted in 'level="asInvoker"' 'uiAccess="false"' '>UTF-8</activeCodePage>' '>true</longPathAware>' \
        '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' 'FileDescription' 'ProductVersion'; do
        case $manifest in
        *"$wanted"*) echo "has $wanted" ;;
        *) echo "lacks $wanted" >&2; status=1 ;;
        esac
    done
    exit $status
    ;;
esac
echo "usage: inspect-exe.sh imports|manifest OBJDUMP EXE" >&2
exit 2
