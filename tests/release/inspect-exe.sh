#!/bin/sh
# inspect-exe.sh imports|sections|hardening|manifest|ansi-manifest OBJDUMP EXE
# inspect-exe.sh version OBJDUMP EXE VERSION LICENSE
# Checks what the Windows exe needs on the target machine, which file
# functions it uses, that its zero-filled buffers take no room in the
# file, the hardening flags of its header and its stack protector, what its embedded manifest asks for (the test
# fixture's: no UTF-8 code page), and that its version resource names the
# project's version, the copyright and holder of LICENSE, and the exe itself.
set -eu
check=$1 objdump=$2 exe=$3

# The resource section as text: the manifest, and the version strings with
# the NULs of their UTF-16 taken out.
resources_of() {
    section=$(mktemp)
    "${objdump%objdump}objcopy" -O binary --only-section=.rsrc "$exe" "$section"
    tr -d '\000' <"$section"
    rm -f "$section"
}

case $check in
imports)
    # One self-contained file: only DLLs that every Windows has, as the
    # release checks it.
    status=0
    sh "$(dirname "$0")/../../packaging/check-imports.sh" "$objdump" "$exe" || status=1
    # The settings file goes through the Win32 API with wide paths, never
    # through the C runtime's file functions, whose _wstat64 refuses \\?\ paths.
    functions=$("$objdump" -p "$exe" | awk '/DLL Name:/ { dll = 1 } dll && NF == 3 && $1 ~ /^[0-9a-f]+$/ { print $3 }')
    # SetErrorMode: no dialog ("There is no disk in the drive") stops an unattended run.
    for wanted in CreateFileW ReadFile WriteFile FlushFileBuffers GetFullPathNameW GetFileType SetErrorMode; do
        if echo "$functions" | grep -qx "$wanted"; then echo "imports $wanted"; else echo "lacks $wanted" >&2; status=1; fi
    done
    unwanted=$(echo "$functions" | grep -E -x '_?w?(f|s)?open(64)?|_?w?stat(32|64)?(i64)?|_?w?fstat(32|64)?(i64)?|_wstat.*|_stat.*|_fstat.*|_wfopen|fopen|_wsopen.*|_sopen.*' || true)
    if [ -n "$unwanted" ]; then echo "imports C runtime functions that open or stat a file by name: $unwanted" >&2; status=1; else echo "no C runtime function that opens or stats a file by name"; fi
    exit $status
    ;;
hardening)
    # The flags of the PE header that security scanners look for, each by name.
    flags=$(printf '%d' "0x$("$objdump" -p "$exe" | awk '$1 == "DllCharacteristics" { print $2 }')")
    status=0
    for flag in HIGH_ENTROPY_VA:0x20 DYNAMIC_BASE:0x40 NX_COMPAT:0x100 TERMINAL_SERVER_AWARE:0x8000; do
        name=${flag%:*} bit=$((${flag#*:}))
        if [ $((flags & bit)) -ne 0 ]; then echo "has $name"; else echo "lacks $name" >&2; status=1; fi
    done
    # A stack protector in the program's own code (the file layer's
    # functions call its failure), with the guard that the exe defines and
    # seeds itself, not libssp's.
    own=$("$objdump" -d --no-show-raw-insn "$exe" | awk '/^[0-9a-f]+ <.*>:$/ { own = ($2 ~ /SettingsFile|writeLineToStandardError/) } own')
    if printf '%s\n' "$own" | grep -q "call.*__stack_chk_fail"; then echo "has a stack protector in its own code"; else
        echo "lacks a stack protector in its own code" >&2
        status=1
    fi
    if "${objdump%objdump}nm" "$exe" | grep -q " [DB] __stack_chk_guard$" &&
        "${objdump%objdump}nm" "$exe" | grep -q "seedStackGuard"; then
        echo "has its own stack guard, seeded at start-up"
    else
        echo "lacks its own stack guard" >&2
        status=1
    fi
    exit $status
    ;;
sections)
    # The block and the path buffers are zero-filled static arrays: they
    # belong in .bss, which takes no room in the file, never in .data.
    size_of() { printf '%d' "0x$("$objdump" -h "$exe" | awk -v name="$1" '$2 == name { print $3 }')"; }
    data=$(size_of .data) bss=$(size_of .bss)
    echo ".data $data bytes, .bss $bss bytes"
    [ "${data:-0}" -lt 65536 ] && [ "${bss:-0}" -ge 262144 ] || { echo "static buffers in the file's .data" >&2; exit 1; }
    exit 0
    ;;
version)
    version=$4 license=$5
    copyright=$(grep -m 1 '^Copyright ' "$license")
    holder=$(echo "$copyright" | sed 's/^Copyright \((c) \)\{0,1\}[0-9, -]* //')
    # The strings are UTF-16 and padded with NULs: a key and its value stand together once those go.
    resources=$(resources_of)
    status=0
    program=$(basename "$exe" .exe)
    for wanted in "FileVersion$version" "ProductVersion$version" "LegalCopyright$copyright" "CompanyName$holder" \
        "InternalName$program" "OriginalFilename$program.exe"; do
        case $resources in
        *"$wanted"*) echo "has $wanted" ;;
        *) echo "lacks $wanted" >&2; status=1 ;;
        esac
    done
    exit $status
    ;;
ansi-manifest)
    case $(resources_of) in
    *activeCodePage*) echo "the fixture asks for a code page" >&2; exit 1 ;;
    *'level="asInvoker"'*) echo "the fixture's manifest has no activeCodePage" ;;
    *) echo "the fixture has no manifest" >&2; exit 1 ;;
    esac
    exit 0
    ;;
manifest)
    manifest=$(resources_of)
    status=0
    # The supportedOS of Windows 7, 8, 8.1, and 10 and 11.
    for wanted in 'level="asInvoker"' 'uiAccess="false"' '>UTF-8</activeCodePage>' '>true</longPathAware>' \
        '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}' '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}' \
        '{1f676c76-80e1-4239-95bb-83d0f6d0da78}' '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}' \
        'FileDescription' 'ProductVersion'; do
        case $manifest in
        *"$wanted"*) echo "has $wanted" ;;
        *) echo "lacks $wanted" >&2; status=1 ;;
        esac
    done
    exit $status
    ;;
esac
echo "usage: inspect-exe.sh imports|sections|manifest|ansi-manifest|version OBJDUMP EXE [VERSION LICENSE]" >&2
exit 2
