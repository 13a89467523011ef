#!/bin/sh
# check-tree-files.sh SOURCE_DIR: tests/shared/tree-files.sh lists a tree's
# own files and nothing else, in a git work tree and in a tree without git:
# not a build tree of any name (a folder with a CMakeCache.txt) nor a Wine
# prefix inside it, not what a link to a folder outside leads to, not a
# file deleted but not yet committed; a link itself is the tree's.
set -eu
lister="$1/tests/shared/tree-files.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/outside" "$work/tree/src"
touch "$work/outside/home-file"
failures=0
# expect WHAT LISTED...: the tree's list is exactly LISTED.
expect() {
    what=$1
    shift
    listed=$(sh "$lister" "$work/tree" | tr '\n' ' ')
    [ "$listed" = "$* " ] || { echo "FAILED: $what: listed \"$listed\", not \"$* \"" >&2; failures=$((failures + 1)); }
    echo "$what: $listed"
}
# What a tree holds beside its own files: a build tree named w with a Wine
# prefix whose Desktop leads to the home folder, and a link to a folder
# outside.
clutter() {
    mkdir -p "$work/tree/w/tests/wine-prefix/drive_c/users/root"
    touch "$work/tree/w/CMakeCache.txt" "$work/tree/w/quicklist-off"
    ln -sfn "$work/outside" "$work/tree/w/tests/wine-prefix/drive_c/users/root/Desktop"
    ln -sfn "$work/outside" "$work/tree/outside-link"
}
(
    cd "$work/tree"
    printf 'a\n' >src/kept.cpp
    printf 'b\n' >src/gone.cpp
    git init -q
    git add -A
    git -c user.name=test -c user.email=test@example.org commit -q -m tree
    rm src/gone.cpp
    printf 'c\n' >src/new.cpp
)
clutter
expect "a git work tree" outside-link src/kept.cpp src/new.cpp
rm -rf "$work/tree/.git"
expect "a tree without git" outside-link src/kept.cpp src/new.cpp
[ "$failures" -eq 0 ] || exit 1
