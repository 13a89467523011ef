#!/bin/sh
# check-reproducible.sh SOURCE_DIR: builds the Windows exes with their release
# zip and package, and the native programs with the Linux release, twice, from two copies of the sources in
# folders of different names and depths whose files bear different times,
# one after the other and seconds apart, and checks that both builds give
# the same bytes. Each copy is a git checkout of one commit, and the release
# is cut as a maintainer would, without SOURCE_DATE_EPOCH: the commit's time
# must stand in for the clock everywhere. The native program is built with
# debugging information, which would carry the build's folders if anything
# let it.
set -eu
source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The copies' one commit, at a time of its own, far from the clock's.
epoch=1766188800
unset SOURCE_DATE_EPOCH

for copy in first second/one/level/deeper; do
    mkdir -p "$work/$copy"
    (cd "$source" && sh tests/shared/tree-files.sh . | tar cf - -T -) | tar xf - -C "$work/$copy"
    (
        cd "$work/$copy"
        git init -q
        git add -A
        GIT_AUTHOR_DATE="@$epoch +0000" GIT_COMMITTER_DATE="@$epoch +0000" \
            git -c user.name=release -c user.email=release@example.org commit -q -m release
    )
done
find "$work/second" -type f -not -path '*/.git/*' -exec touch -d '2001-02-03 04:05:06' {} +

for copy in first second/one/level/deeper; do
    (
        cd "$work/$copy"
        cmake -S . -B build-mingw --toolchain cmake/toolchains/mingw-w64.cmake -DBUILD_TESTING=OFF >/dev/null
        cmake --build build-mingw --parallel "$(nproc)" >/dev/null
        sh packaging/release.sh build-mingw dist >/dev/null
        cmake -S . -B build -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        cmake --build build --parallel "$(nproc)" >/dev/null
        sh packaging/release-linux.sh build dist >/dev/null
    )
    sleep 2  # the second build's clock reads another second, whatever the first took
done

status=0
for file in build-mingw/quicklist-off.exe build-mingw/quicklist-check.exe dist/quicklist-off-*-win64.zip \
    dist/quicklist-off-*-x64.msi dist/quicklist-off-*-linux-amd64.tar.gz dist/quicklist-off_*_amd64.deb \
    dist/SHA256SUMS build/quicklist-off build/quicklist-check; do
    a=$(echo "$work"/first/$file) b=$(echo "$work"/second/one/level/deeper/$file)
    if cmp -s "$a" "$b"; then
        echo "the same: $file"
    else
        echo "differs between the two builds: $file" >&2
        status=1
    fi
    if grep -q -a -e "$work/first" "$a"; then
        echo "$file holds its build folder's path" >&2
        status=1
    fi
done

# Every entry of the zip bears the commit's time.
stamp=$(TZ=UTC0 date -d "@$epoch" +%Y%m%d.%H%M)
times=$(TZ=UTC0 zipinfo -T "$work"/first/dist/quicklist-off-*-win64.zip | awk '$1 ~ /^-/ { print substr($7, 1, 13) }' | sort -u)
[ "$times" = "$stamp" ] || { echo "zip entries bear $times, not $stamp" >&2; status=1; }
exit $status
