#!/bin/sh
# check-recipes-written.sh PYTHON SOURCE_DIR: the standalone PowerShell
# recipes of examples/integration are what scripts/write-recipes.py writes
# from their parts in src/recipes, to the byte: writing them again changes
# nothing. A fix made in a copy instead of its part fails here.
set -eu
python=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$python" "$source/scripts/write-recipes.py" "$source" "$work" >/dev/null
status=0
for written in "$work"/*.ps1; do
    name=$(basename "$written")
    if cmp -s "$written" "$source/examples/integration/$name"; then
        echo "$name: as written from src/recipes/$name"
    else
        echo "examples/integration/$name differs from what src/recipes writes (cmake --build BUILD --target recipes):" >&2
        diff "$written" "$source/examples/integration/$name" >&2 || true
        status=1
    fi
done
for checked_in in "$source"/examples/integration/*.ps1; do
    [ -e "$work/$(basename "$checked_in")" ] || { echo "$checked_in has no part in src/recipes" >&2; status=1; }
done
exit $status
