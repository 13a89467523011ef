#!/bin/sh
# check-man-page.sh MANDOC STRACE PROGRAM MAN_PAGE [ELSEWHERE...]: the page
# must pass mandoc's lint, and its EXIT STATUS section must list exactly the
# statuses and lines that the program gives, run here in each of its
# situations: the setting on, off, after a brace, with neither digit; no
# argument; a missing file, a folder, a loop of links, a file it may not
# read, a file behind a folder it may not look into; a failed open, a failed read and a file cut short under the read
# (with strace, where it traces). ELSEWHERE: "STATUS LINE" items that only
# another system gives (Windows' sharing), documented but not made here.
set -eu
mandoc=$1 strace=$2 program=$3 page=$4
shift 4
"$mandoc" -T lint -W warning "$page"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../shared/printed.sh"
printed_start
chmod 755 "$work"
# A copy that any user may run, wherever the build tree lies.
cp "$program" "$work/program"
program=$work/program

# "STATUS MESSAGE" for each item of the section, as the page renders it,
# each on a line of its own however long.
"$mandoc" -T ascii -O width=400 "$page" | col -b | sed -n '/^EXIT STATUS/,/^[A-Z]/p' |
    sed -n 's/^ *\([0-9]\)[[:space:]]*\(.*\) -- .*/\1 \2/p' | sort >"$work/documented"

situation() {  # situation [COMMAND...] -- ARGS...: prints "STATUS MESSAGE" for one run
    prefix=""
    while [ "$1" != -- ]; do prefix="$prefix $1"; shift; done
    shift
    status=0
    $prefix "$program" "$@" 2>"$work/err" || status=$?
    echo "$status $(grep -v '^strace:' "$work/err")" | sed 's/ $/ (no message)/'
}
printf 'QuickList=1\r\n' >"$work/on.ini"
printf 'QuickList=0\r\n' >"$work/off.ini"
printf '}\r\nQuickList=1\r\n' >"$work/brace.ini"
printf 'QuickList=2\r\n' >"$work/two.ini"
printf 'QuickList=1\r\n' >"$work/unreadable.ini"
chmod 000 "$work/unreadable.ini"
mkdir "$work/refused"
printf 'QuickList=1\r\n' >"$work/refused/settings.ini"
chmod 000 "$work/refused"
ln -s "$work/b" "$work/a" && ln -s "$work/a" "$work/b"
as_nobody=""
[ "$(id -u)" -eq 0 ] && as_nobody="setpriv --reuid=65534 --regid=65534 --clear-groups"
{
    situation -- "$work/on.ini"
    situation -- "$work/off.ini"
    situation -- "$work/brace.ini"
    situation -- "$work/two.ini"
    situation --
    situation -- "$work/missing.ini"
    situation -- "$work"
    situation -- "$work/a"
    situation $as_nobody -- "$work/unreadable.ini"
    situation $as_nobody -- "$work/refused/settings.ini"
    if "$strace" -o /dev/null true 2>/dev/null; then
        # A sanitized build's leak check can't run under ptrace.
        traced="env ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 $strace -qq -o /dev/null -P $work/on.ini"
        situation $traced -e trace=openat -e inject=openat:error=EMFILE -- "$work/on.ini"
        situation $traced -e trace=read -e inject=read:error=EIO -- "$work/on.ini"
        situation $traced -e trace=read -e inject=read:retval=0 -- "$work/on.ini"
    fi
    for item in "$@"; do echo "$item"; done
} | sort -u >"$work/actual"
chmod 755 "$work/refused"

# Each line with its status, for the guide's quotes.
grep -v ' (no message)$' "$work/actual" | sed 's/^\([0-9]\) /status \1: /' >"$work/lines"
printed "$(basename "$page" .1)" "$work/lines"
if ! diff -u "$work/actual" "$work/documented"; then
    echo "the man page's EXIT STATUS (+) differs from what the program does (-)" >&2
    exit 1
fi
echo "EXIT STATUS matches the program:"
cat "$work/documented"
