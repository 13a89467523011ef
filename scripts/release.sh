#!/bin/sh
# release.sh BUILD_DIR [OUT_DIR]: from a built Windows tree (cmake/mingw-w64.cmake),
# makes the release: OUT_DIR/quicklist-off-VERSION-win64.zip, holding the
# stripped exe with README.md, LICENSE and THIRD-PARTY-NOTICES.txt, and
# OUT_DIR/SHA256SUMS beside it.
#
# Reproducible: the entries stand in a fixed order, with the mode 644 or 755,
# no owner, and the time SOURCE_DATE_EPOCH or else the last commit's. Signed
# when QUICKLIST_OFF_SIGN_PKCS12 names a certificate (scripts/sign.sh), in
# which case the zip and its checksum hold the signed exe.
set -eu
build=$(cd "$1" && pwd)
out=$(mkdir -p "${2:-$1}" && cd "${2:-$1}" && pwd)
cd "$(dirname "$0")/.."

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "$build is no configured build tree" >&2; exit 1; }
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || true)}
[ -n "$epoch" ] || { echo "set SOURCE_DATE_EPOCH: this is no git checkout" >&2; exit 1; }
# For every tool from here on that would stamp the clock's time: strip,
# for one, writes it into the PE header unless this is set.
export SOURCE_DATE_EPOCH=$epoch
name=quicklist-off-$version-win64

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/$name" --strip >/dev/null
[ -f "$stage/$name/quicklist-off.exe" ] || { echo "$build is no Windows build" >&2; exit 1; }
if [ -n "${QUICKLIST_OFF_SIGN_PKCS12:-}" ]; then
    sh scripts/sign.sh "$stage/$name/quicklist-off.exe"
fi

chmod 755 "$stage/$name" "$stage/$name/quicklist-off.exe"
chmod 644 "$stage/$name/README.md" "$stage/$name/LICENSE" "$stage/$name/THIRD-PARTY-NOTICES.txt"
find "$stage" -exec touch -h -d "@$epoch" {} +
rm -f "$out/$name.zip"
# -X: no owner or extended times; UTC, because zip keeps local times.
(cd "$stage" && TZ=UTC0 zip -q -X -D "$out/$name.zip" \
    "$name/quicklist-off.exe" "$name/README.md" "$name/LICENSE" "$name/THIRD-PARTY-NOTICES.txt")
(cd "$out" && sha256sum "$name.zip" >SHA256SUMS)
echo "$out/$name.zip"
