#!/bin/sh
# bench/run.sh [PROGRAM [SIZE_MIB [RUNS [EXE]]]]: measures quicklist-off,
# and quicklist-check beside it, as whole processes against the floors they
# can be held to and against two peers, on inputs it makes itself, and
# prints the Results section of docs/performance.md: the machine, the
# command, and a Markdown table of the results.
#
#   PROGRAM   the native build's quicklist-off, quicklist-check taken from the
#             same folder (default: a release build made here, in build-bench/)
#   SIZE_MIB  the size of the large file and of the single long line is
#             SIZE_MIB and SIZE_MIB/2 (default 1024)
#   RUNS      pairs per comparison (default 30; the start-up rows run 30x that)
#   EXE       a Windows build's quicklist-off.exe, whose stripped size is shown
set -eu
cd "$(dirname "$0")/.."
command="sh bench/run.sh$(for word in "$@"; do printf ' %s' "${word:-\"\"}"; done)"
if [ -z "${1:-}" ]; then
    cmake -S . -B build-bench -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build-bench --parallel "$(nproc)" >/dev/null
fi
program=$(realpath "${1:-build-bench/quicklist-off}")
check=$(dirname "$program")/quicklist-check
size_mib=${2:-1024}
runs=${3:-30}
exe=${4:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -static -o "$work/pairs" bench/pairs.c
printf 'int main(void) { return 0; }\n' >"$work/noop.c"
cc -O2 -static -o "$work/noop" "$work/noop.c"
# The same as a static PIE hardened as the programs are (cmake/Hardening.cmake):
# it relocates itself, from a packed table where the linker packs one.
hardened="-fPIE -static-pie -fstack-protector-strong -fstack-clash-protection -fcf-protection -D_FORTIFY_SOURCE=2"
hardened="$hardened -Wl,-z,relro,-z,now"
# shellcheck disable=SC2086 # the flags are words
cc -O2 $hardened -Wl,-z,pack-relative-relocs -o "$work/noop-pie" "$work/noop.c" 2>/dev/null ||
    cc -O2 $hardened -o "$work/noop-pie" "$work/noop.c"

# The inputs: a settings file of 4 KiB, one of SIZE_MIB with the setting on
# its last line, and one whose single line is SIZE_MIB/2 long. The setting is
# off in all three, so that nothing is written and every run repeats the same work.
python3 - "$work" "$size_mib" <<'EOF'
import sys
work, size = sys.argv[1], int(sys.argv[2]) << 20
setting = b"QuickList=0\r\n"
def lines(count):
    return b"".join(b"Setting%07d=value %d, C:\\Users\\Example\\AppData\r\n" % (i, i) for i in range(count))
small = lines(80)[:4096 - len(setting)]
small = small[: small.rfind(b"\n") + 1]
open(f"{work}/small.ini", "wb").write(small + setting)
chunk = lines(20000)
with open(f"{work}/large.ini", "wb") as out:
    left = size - len(setting)
    while left > 0:
        piece = chunk[:left]
        out.write(piece)
        left -= len(piece)
    out.write(setting)
with open(f"{work}/long-line.ini", "wb") as out:
    out.write(b"x" * (size // 2) + b" " + setting)
EOF

# Keeps the large file in the page cache, as the figures assume.
cat "$work/large.ini" "$work/long-line.ini" >/dev/null

pair() {  # prints "ratio a_peak_kib" for A vs B
    "$work/pairs" "$@" | sed 's/.*ratio=\([0-9.]*\) a_peak_kib=\([0-9]*\).*/\1 \2/'
}
field() { echo "$1" | cut -d' ' -f"$2"; }

startup=$(pair $((runs * 30)) "$program" "$work/small.ini" -- "$work/noop")
check_startup=$(pair $((runs * 30)) "$check" "$work/small.ini" -- "$work/noop")
scan=$(pair "$runs" "$program" "$work/large.ini" -- cat "$work/large.ini")
long=$(pair "$runs" "$program" "$work/long-line.ini" -- cat "$work/long-line.ini")
floor=$("$work/pairs" 3 "$work/noop" -- "$work/noop" | sed 's/.*a_peak_kib=\([0-9]*\).*/\1/')
pie_floor=$("$work/pairs" 3 "$work/noop-pie" -- "$work/noop-pie" | sed 's/.*a_peak_kib=\([0-9]*\).*/\1/')

# The peers rewrite the whole file, as their way of switching the setting.
cat >"$work/switch.py" <<'EOF'
import sys
path = sys.argv[1]
data = open(path, "rb").read()
key = data.find(b"QuickList")
if key >= 0:
    start = data.rfind(b"\n", 0, key) + 1
    end = data.find(b"\n", key)
    end = len(data) if end < 0 else end
    one = data.find(b"1", start, end)
    if one >= 0:
        data = data[:one] + b"0" + data[one + 1:]
open(path, "wb").write(data)
EOF
peer_runs=$(( runs < 5 ? runs : 5 ))
sed_ratio=$(field "$(pair "$peer_runs" sed -i '/QuickList/{s/1/0/;:a;n;ba}' "$work/large.ini" -- "$program" "$work/large.ini")" 1)
python_ratio=$(field "$(pair "$peer_runs" python3 "$work/switch.py" "$work/large.ini" -- "$program" "$work/large.ini")" 1)

# Instructions, which count the same on a busy machine and an idle one: a
# run on the small file against the static C program, and the difference
# between the large file and the small one, per MiB scanned.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
per_mib="" small_ir_ratio="" small_ir_pie_ratio="" check_ir_ratio="" check_ir_pie_ratio=""
if command -v valgrind >/dev/null 2>&1; then
    noop_ir=$(instructions "$work/noop")
    noop_pie_ir=$(instructions "$work/noop-pie")
    small_ir=$(instructions "$program" "$work/small.ini")
    check_ir=$(instructions "$check" "$work/small.ini")
    check_ir_ratio="$(ratio "$check_ir" "$noop_ir")x ($check_ir against $noop_ir)"
    check_ir_pie_ratio="$(ratio "$check_ir" "$noop_pie_ir")x ($check_ir against $noop_pie_ir)"
    large_ir=$(instructions "$program" "$work/large.ini")
    per_mib=$(( (large_ir - small_ir) / size_mib ))
    small_ir_ratio="$(ratio "$small_ir" "$noop_ir")x ($small_ir against $noop_ir)"
    small_ir_pie_ratio="$(ratio "$small_ir" "$noop_pie_ir")x ($small_ir against $noop_pie_ir)"
fi
exe_size="no exe given"
if [ -n "$exe" ]; then
    x86_64-w64-mingw32-strip -o "$work/stripped.exe" "$exe"
    exe_size="$(( $(wc -c <"$work/stripped.exe") / 1024 )) KiB"
fi

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory=$(awk '/^MemTotal/ { printf "%d GiB", $2 / 1048576 + 0.5 }' /proc/meminfo)
system=$(. /etc/os-release 2>/dev/null && echo "${PRETTY_NAME:-}")
compiler=$("${CXX:-c++}" --version 2>/dev/null | head -n 1)
cat <<EOF
Measured on $(date -u +%Y-%m-%d) with \`$command\`, on $(nproc) cores of $cpu, $memory,
Linux $(uname -r), $system, $compiler; the files in the page cache.

| measure | result | goal |
|---|---|---|
| start-up, 4 KiB file, against a static C program that returns 0 | $(field "$startup" 1)x | at most 1.10x |
| scan, ${size_mib} MiB file, setting on its last line, against \`cat FILE > /dev/null\` | $(field "$scan" 1)x | at most 1.05x |
| scan, one line of $((size_mib / 2)) MiB, against \`cat FILE > /dev/null\` | $(field "$long" 1)x | |
| instructions, 4 KiB file, against the static C program (callgrind) | ${small_ir_ratio:-valgrind not installed} | at most 1.10x |
| instructions, 4 KiB file, against the same C program as a hardened static PIE (callgrind) | ${small_ir_pie_ratio:-valgrind not installed} | at most 1.10x |
| quicklist-check: start-up, 4 KiB file, against the static C program | $(field "$check_startup" 1)x | at most 1.10x |
| quicklist-check: instructions, 4 KiB file, against the static C program | ${check_ir_ratio:-valgrind not installed} | at most 1.10x |
| quicklist-check: instructions, 4 KiB file, against the hardened static PIE | ${check_ir_pie_ratio:-valgrind not installed} | at most 1.10x |
| quicklist-check: peak memory, 4 KiB file | $(field "$check_startup" 2) KiB | under 2048 KiB |
| peak memory, 4 KiB file | $(field "$startup" 2) KiB | under 2048 KiB |
| peak memory, 4 KiB file, against the static C program | $(ratio "$(field "$startup" 2)" "$floor")x | at most 1.20x |
| peak memory, ${size_mib} MiB file | $(field "$scan" 2) KiB | under 2048 KiB |
| peak memory, one line of $((size_mib / 2)) MiB | $(field "$long" 2) KiB | under 2048 KiB |
| peak memory of the static C program, the measuring floor | ${floor} KiB | |
| peak memory of the same C program as a hardened static PIE | ${pie_floor} KiB | |
| \`sed -i\` doing the same switch, time against this tool | ${sed_ratio}x | |
| a Python read-replace-rewrite script, time against this tool | ${python_ratio}x | |
| instructions per MiB scanned (callgrind) | ${per_mib:-valgrind not installed} | |
| the Windows exe, stripped | ${exe_size} | at most 256 KiB |

Each ratio is the median over $runs pairs run A B A B ... ($((runs * 30)) for start-up,
$peer_runs for the peers), whole processes with their output on /dev/null.
EOF
