#!/bin/sh
# check-shared-functions.sh RECIPES: each PowerShell recipe must run alone
# (Intune and Configuration Manager take one file), so each carries its own
# copy of the functions it shares with the others. A function that more than
# one recipe defines, with the comment above it, is the same in each, to
# the letter: a fix made in one copy is made in all.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for recipe in "$1"/*.ps1; do
    # Each function from the comment above it to its closing brace, into
    # FUNCTION/RECIPE.
    awk -v out="$work" -v recipe="$(basename "$recipe")" '
        /^#/ && !inside { comment = comment $0 "\n"; next }
        /^function / { inside = 1; name = $2; sub(/\(.*/, "", name); text = comment }
        inside { text = text $0 "\n" }
        inside && /^}/ { system("mkdir -p \"" out "/" name "\""); printf "%s", text > (out "/" name "/" recipe); inside = 0 }
        !/^#/ { comment = "" }
    ' "$recipe"
done
for function in "$work"/*/; do
    set -- "$function"*
    first=$1
    for copy; do
        cmp -s "$first" "$copy" || {
            echo "$(basename "$function"): $(basename "$copy") differs from $(basename "$first"):" >&2
            diff "$first" "$copy" >&2 || true
            exit 1
        }
    done
    echo "$(basename "$function"): the same in $(cd "$function" && echo *)"
done
