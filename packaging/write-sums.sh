#!/bin/sh
# write-sums.sh OUT_DIR VERSION: OUT_DIR/SHA256SUMS, the SHA-256 hash of each
# file of the release VERSION there, whichever were made: the source
# archive, Windows' files (packaging/release.sh) and Linux's
# (packaging/release-linux.sh), so that one list stands beside all that is
# published.
set -eu
cd "$1"
files=
for file in "quicklist-off-$2-source.tar.gz" "quicklist-off-$2-win64.zip" "quicklist-off-$2-x64.msi" \
    "quicklist-off-$2-linux-amd64.tar.gz" "quicklist-off_$2_amd64.deb"; do
    if [ -f "$file" ]; then files="$files $file"; fi
done
# shellcheck disable=SC2086 # the names hold no space
sha256sum $files >SHA256SUMS
