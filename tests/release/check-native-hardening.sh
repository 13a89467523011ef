#!/bin/sh
# check-native-hardening.sh READELF OBJDUMP PROGRAM [PACKED]
# Checks that the native program has what a hardened build gives it, each by
# name: position-independent (a static PIE, or a PIE with its loader), its
# relocations read-only after the start (full RELRO), and packed (RELR) where
# PACKED is 1, as it is where the linker packs them; a stack protector in
# its own code, control-flow protection at the start of its own functions,
# and fortified calls (its siglongjmp is glibc's checked one).
set -eu
readelf=$1 objdump=$2 program=$3 packed=${4:-0}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$readelf" -hldW "$program" >"$work/headers"
"$readelf" -sW "$program" >"$work/symbols"
# The program's own code: the functions of its driver and its file layer.
"$objdump" -d --no-show-raw-insn "$program" |
    awk '/^[0-9a-f]+ <.*>:$/ { own = ($2 ~ /quicklistOff|SettingsFile/) } own' >"$work/own-code"

status=0
check() {  # check WHAT GREP-ARGUMENTS...: whether the pattern is found
    what=$1
    shift
    if grep -q "$@"; then echo "has $what"; else echo "lacks $what" >&2; status=1; fi
}
check "position independence (type DYN)" -E "Type:[[:space:]]+DYN" "$work/headers"
check "a RELRO segment" GNU_RELRO "$work/headers"
check "immediate binding (full RELRO)" -E "BIND_NOW|FLAGS_1.*NOW" "$work/headers"
if [ "$packed" = 1 ]; then
    check "packed relative relocations (RELR)" -E "\(RELR\)" "$work/headers"
fi
check "a stack protector in its own code" "call.*__stack_chk_fail" "$work/own-code"
grep -A1 -E "^[0-9a-f]+ <_ZN12SettingsFile4open" "$work/own-code" | tail -n 1 >"$work/first-of-open"
check "control-flow protection (endbr64 first in SettingsFile::open)" endbr64 "$work/first-of-open"
check "fortified calls (__longjmp_chk)" __longjmp_chk "$work/symbols"
exit $status
