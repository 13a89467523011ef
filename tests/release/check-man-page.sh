#!/bin/sh
# check-man-page.sh MANDOC PROGRAM MAN_PAGE: the page must pass mandoc's lint, and
# its EXIT STATUS section must list exactly the statuses and messages that
# the program gives, run here in each of its situations.
set -eu
mandoc=$1 program=$2 page=$3
"$mandoc" -T lint -W warning "$page"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "STATUS MESSAGE" for each item of the section, as the page renders it.
"$mandoc" -T ascii "$page" | col -b | sed -n '/^EXIT STATUS/,/^[A-Z]/p' |
    sed -n 's/^ *\([0-9]\)[[:space:]]*\(.*\) -- .*/\1 \2/p' | sort >"$work/documented"

situation() {  # situation ARGS...: prints "STATUS MESSAGE" for one run
    status=0
    "$program" "$@" 2>"$work/err" || status=$?
    echo "$status $(cat "$work/err")" | sed 's/ $/ (no message)/'
}
printf 'QuickList=1\r\n' >"$work/on.ini"
printf 'QuickList=0\r\n' >"$work/off.ini"
printf '}\r\nQuickList=1\r\n' >"$work/brace.ini"
{
    situation "$work/on.ini"
    situation "$work/off.ini"
    situation "$work/brace.ini"
    situation
    situation "$work/missing.ini"
} | sort >"$work/actual"

if ! diff -u "$work/actual" "$work/documented"; then
    echo "the man page's EXIT STATUS (+) differs from what the program does (-)" >&2
    exit 1
fi
echo "EXIT STATUS matches the program:"
cat "$work/documented"
