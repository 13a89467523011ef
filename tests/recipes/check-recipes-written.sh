#!/bin/sh
# check-recipes-written.sh PYTHON SOURCE_DIR: the PowerShell recipes of
# release/ carry the functions of src/powershell as those sources have them
# now, to the byte: writing the copies again (packaging/write-text.py, as
# the build does for the release) changes nothing. A fix made in a copy
# instead of its source fails here; so does a source changed without
# `cmake --build BUILD --target recipes`.
set -eu
python=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for recipe in "$source"/release/*.ps1 "$source"/release/recipes/*.ps1; do
    name=${recipe#"$source/"}
    "$python" "$source/packaging/write-text.py" --shared "$source/src/powershell" --unix "$recipe" "$work/written.ps1"
    if cmp -s "$work/written.ps1" "$recipe"; then
        echo "$name: its copies are as src/powershell has them"
    else
        echo "$name differs from what src/powershell writes (cmake --build BUILD --target recipes):" >&2
        diff "$recipe" "$work/written.ps1" >&2 || true
        status=1
    fi
done
exit $status
