#!/bin/sh
# release.sh BUILD_DIR [OUT_DIR]: from a built Windows tree (cmake/toolchains/mingw-w64.cmake),
# makes the release: OUT_DIR/quicklist-off-VERSION-win64.zip, holding the
# install of that tree (packaging/WindowsRelease.cmake: the stripped exes, the
# recipes, the guide's pages, the manuals and the licences); the Windows Installer
# package OUT_DIR/quicklist-off-VERSION-x64.msi, which installs the same
# files (packaging/make-msi.sh); and OUT_DIR/SHA256SUMS of every release
# file there (packaging/write-sums.sh). An exe that
# imports from any DLL but KERNEL32 and msvcrt, or a tree without the
# guide's pages and the manuals, is refused.
#
# Reproducible: the zip's entries stand in a fixed order, with the mode 644
# or 755, no owner, and the time SOURCE_DATE_EPOCH or else the last commit's,
# which the package's summary bears too. Signed when QUICKLIST_OFF_SIGN_PKCS12
# names a certificate (packaging/sign.sh): the exes and the PowerShell scripts
# before they are packed, so that the zip and the package hold them signed
# (Configuration Manager's default execution policy is All Signed), and then
# the package.
set -eu
. "$(dirname "$0")/release-start.sh"
name=quicklist-off-$version-win64
msi=quicklist-off-$version-x64.msi

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/$name" --strip >/dev/null
exes="$stage/$name/quicklist-off.exe $stage/$name/quicklist-check.exe"
for file in $exes "$stage/$name/docs/index.html" "$stage/$name/docs/quicklist-off.html" "$stage/$name/docs/quicklist-check.html"; do
    [ -f "$file" ] || { echo "$build is no Windows build with its pages and manuals: no ${file#"$stage/"}" >&2; exit 1; }
done
objdump=$(sed -n 's/^CMAKE_OBJDUMP:FILEPATH=//p' "$build/CMakeCache.txt")
sh packaging/check-imports.sh "${objdump:-objdump}" $exes >/dev/null
# The PowerShell scripts as installed: CR LF, UTF-8 without a BOM, which
# is what their signatures cover.
scripts=$(find "$stage/$name" -name '*.ps1' | LC_ALL=C sort)
if [ -n "${QUICKLIST_OFF_SIGN_PKCS12:-}" ]; then
    # README.txt and the index say whose signature the release bears, in
    # place of their line for a release without one.
    subject=$(printf '%s' "${QUICKLIST_OFF_SIGN_PASSWORD:-}" |
        openssl pkcs12 -in "$QUICKLIST_OFF_SIGN_PKCS12" -nokeys -clcerts -passin stdin 2>/dev/null |
        openssl x509 -noout -subject -nameopt oneline | sed 's/^subject= *//')
    [ -n "$subject" ] || { echo "the certificate's subject can't be read" >&2; exit 1; }
    unsigned="Signatures: this release is not signed: no exe, script or package bears an Authenticode signature."
    signed="Signatures: this release is signed by $subject: each exe, each PowerShell script and the package bear its Authenticode signature."
    for file in "$stage/$name/README.txt" "$stage/$name/docs/index.html"; do
        grep -qF "$unsigned" "$file" || { echo "${file#"$stage/"} has no line on signatures" >&2; exit 1; }
        UNSIGNED=$unsigned SIGNED=$signed perl -pi -e 's/\Q$ENV{UNSIGNED}\E/$ENV{SIGNED}/' "$file"
    done
    for file in $exes $scripts; do sh packaging/sign.sh "$file"; done
fi

find "$stage/$name" -type d -exec chmod 755 {} +
find "$stage/$name" -type f -exec chmod 644 {} +
chmod 755 $exes
find "$stage" -exec touch -h -d "@$epoch" {} +
rm -f "$out/$name.zip"
# -X: no owner or extended times; UTC, because zip keeps local times. The
# entries in the C locale's order of their paths.
(cd "$stage" && find "$name" -type f | LC_ALL=C sort | TZ=UTC0 zip -q -X -D "$out/$name.zip" -@)

sh packaging/make-msi.sh "$stage/$name" "$version" "$holder" "$epoch" "$stage/$msi"
if [ -n "${QUICKLIST_OFF_SIGN_PKCS12:-}" ]; then
    sh packaging/sign.sh "$stage/$msi"
fi
rm -f "$out/$msi"
cp "$stage/$msi" "$out/$msi"
sh packaging/write-sums.sh "$out" "$version"
echo "$out/$name.zip"
echo "$out/$msi"
