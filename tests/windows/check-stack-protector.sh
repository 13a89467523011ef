#!/bin/sh
# check-stack-protector.sh WINE_ENV WINE FIXTURE: the fixture built with the
# program's stack protector ends normally when it copies what fits, and at
# once when it overruns its buffer: with STATUS_STACK_BUFFER_OVERRUN
# (0xC0000409, of which a Linux parent of Wine sees the low byte, 9), and
# writing nothing. Its guard is seeded anew in each run: two runs have two
# guards, neither the one it starts with, each with its top two bytes 0.
# Windows' own reading of that status can't be seen here.
set -eu
wine_env=$1 wine=$2 fixture=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
"$wine_env" "$wine" "$fixture" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || { echo "a copy that fits ended with $status" >&2; exit 1; }
status=0
"$wine_env" "$wine" "$fixture" overrun >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 9 ] || { echo "the overrun ended with $status, not 0xC0000409's 9" >&2; exit 1; }
[ ! -s "$work/out" ] && [ ! -s "$work/err" ] || { echo "the overrun wrote: $(cat "$work/out" "$work/err")" >&2; exit 1; }
first=$("$wine_env" "$wine" "$fixture" guard | tr -d '\r')
second=$("$wine_env" "$wine" "$fixture" guard | tr -d '\r')
for guard in "$first" "$second"; do
    case $guard in
    0000[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]) ;;
    *) echo "a guard of another form: '$guard'" >&2; exit 1 ;;
    esac
    [ "$guard" != 00002b992ddfa232 ] || { echo "the guard was never seeded" >&2; exit 1; }
done
[ "$first" != "$second" ] || { echo "two runs had the same guard, $first" >&2; exit 1; }
echo "a copy that fits: 0; an overrun: 0xC0000409, nothing written; two runs, two guards ($first, $second)"
