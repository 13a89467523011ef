#!/bin/sh
# tree-files.sh SOURCE: the tree's own files, a line each, relative to it:
# those that git tracks or would (a new file not yet added), or, where
# SOURCE is no git work tree, every file. Never one of a build tree, a
# folder that holds a CMakeCache.txt whatever its name (ctest may run from
# one inside the tree, `-B w`, with Wine prefixes and gigabytes in it), nor
# one behind a link to a folder.
set -eu
cd "$1"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -co --exclude-standard | while IFS= read -r file; do
        # One deleted but not yet committed is no longer the tree's.
        if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\n' "$file"; fi
    done
else
    # A build tree is passed over at once, not walked.
    find . \( -name .git -o -type d -exec test -e '{}/CMakeCache.txt' \; \) -prune -o \( -type f -o -type l \) -print |
        sed 's|^\./||'
fi | awk '
    { files[NR] = $0 }
    /(^|\/)CMakeCache\.txt$/ { built[substr($0, 1, length($0) - length("CMakeCache.txt"))] = 1 }
    END {
        for (i = 1; i <= NR; i++) {
            kept = 1
            for (folder in built) if (substr(files[i], 1, length(folder)) == folder) kept = 0
            if (kept) print files[i]
        }
    }' | LC_ALL=C sort
