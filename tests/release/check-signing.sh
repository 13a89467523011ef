#!/bin/sh
# check-signing.sh SOURCE_DIR WINDOWS_BUILD WINE_ENV WINE: signs the exe with
# a throwaway self-signed code-signing certificate, checks the signature
# with that certificate as the trusted root, that one changed byte breaks
# it, that taking the signature off gives the unsigned exe back, that the
# signed exe still switches a file under Wine, and that a signed release
# zips both exes signed, each under its own name, signs every PowerShell
# script in the zip and in the package, and signs the package.
set -eu
source=$(cd "$1" && pwd) build=$(cd "$2" && pwd) wine_env=$3 wine=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj "/CN=quicklist-off test signer" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" \
    -keyout key.pem -out cert.pem 2>/dev/null
openssl pkcs12 -export -inkey key.pem -in cert.pem -passout pass:not-a-real-secret -out signer.p12
QUICKLIST_OFF_SIGN_PKCS12=$work/signer.p12 QUICKLIST_OFF_SIGN_PASSWORD=not-a-real-secret
export QUICKLIST_OFF_SIGN_PKCS12 QUICKLIST_OFF_SIGN_PASSWORD

fail() { echo "$*" >&2; exit 1; }
verify() { osslsigncode verify -CAfile cert.pem -in "$1" >verify.log 2>&1; }

# The exe as the release ships it: stripped, as signing finds it there.
cmake --install "$build" --prefix "$work/installed" --strip >/dev/null
cp "$work/installed/quicklist-off.exe" unsigned.exe
cp unsigned.exe wrong-password.exe
QUICKLIST_OFF_SIGN_PASSWORD=wrong sh "$source/packaging/sign.sh" wrong-password.exe 2>/dev/null &&
    fail "signed with a wrong password"
cmp -s unsigned.exe wrong-password.exe || fail "a failed signing changed the exe"

cp unsigned.exe signed.exe
sh "$source/packaging/sign.sh" signed.exe
verify signed.exe || { cat verify.log >&2; fail "the signature does not verify"; }
grep -q "SHA256" verify.log || fail "the signature's digest is not SHA-256"

osslsigncode remove-signature -in signed.exe -out removed.exe >/dev/null
cmp -s removed.exe unsigned.exe || fail "without its signature the signed exe is not the unsigned one"

cp signed.exe tampered.exe
printf 'x' | dd of=tampered.exe bs=1 seek=4096 conv=notrunc 2>/dev/null
verify tampered.exe && fail "the signature still verifies after a byte changed"

printf 'a=1\r\nQuickList=1\r\n' >settings.ini
status=0
"$wine_env" "$wine" signed.exe "Z:$(pwd | tr / '\\')\\settings.ini" 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "the signed exe ended with $status, not 1"
[ "$(cat settings.ini)" = "$(printf 'a=1\r\nQuickList=0\r\n')" ] || fail "the signed exe did not switch the file"

sh "$source/packaging/release.sh" "$build" release >/dev/null
(cd release && sha256sum -c SHA256SUMS >/dev/null) || fail "SHA256SUMS does not check the signed release"
(cd release && unzip -q quicklist-off-*-win64.zip)
verify release/quicklist-off-*-x64.msi || fail "the signed release's package is not signed"
(cd release && msiinfo export quicklist-off-*-x64.msi File >/dev/null) || fail "the signed package no longer reads"
# README.txt and the index say whose signature the release bears, not that
# it bears none; a release without one says so (release.zip).
for page in README.txt docs/index.html; do
    grep -qF "Signatures: this release is signed by CN = quicklist-off test signer: each exe" \
        release/quicklist-off-*-win64/$page || fail "the signed release's $page does not name its signer"
    grep -qF "this release is not signed" release/quicklist-off-*-win64/$page &&
        fail "the signed release's $page says it is not signed"
done
for exe in quicklist-off quicklist-check; do
    verify release/quicklist-off-*-win64/$exe.exe || fail "the signed release's $exe.exe is not signed"
    grep -q "Text description: $exe$" verify.log || fail "$exe.exe is not signed under its own name"
done

# Every PowerShell script, in the zip and in the package, signed under its
# own name over the bytes it ships with: CR LF, no BOM (Intune's signature
# check wants UTF-8 without one).
(cd release && msiextract -C msi quicklist-off-*-x64.msi >/dev/null)
scripts=$(cd release/quicklist-off-*-win64 && find . -name '*.ps1' | sed 's|^\./||' | LC_ALL=C sort)
[ -n "$scripts" ] || fail "the release holds no PowerShell script"
for script in $scripts; do
    for copy in release/quicklist-off-*-win64/"$script" release/msi/quicklist-off/"$script"; do
        [ -f "$copy" ] || fail "the package holds no $script"
        verify "$copy" || { cat verify.log >&2; fail "$copy is not signed"; }
        name=$(basename "$script" .ps1)
        grep -q "Text description: $name$" verify.log || fail "$copy is not signed under its own name"
        [ "$(head -c 3 "$copy" | od -An -tx1 | tr -d ' ')" != efbbbf ] || fail "$copy begins with a BOM"
        lines=$(wc -l <"$copy") crlf=$(grep -c "$(printf '\r')\$" "$copy" || true)
        [ "$lines" -eq "$crlf" ] || fail "$copy: $crlf of $lines lines end in CR LF"
    done
    cp release/quicklist-off-*-win64/"$script" tampered.ps1
    sed -i '1s/^/# a line added after signing\r\n/' tampered.ps1
    verify tampered.ps1 && fail "$script's signature still verifies with a line added"
done
echo "signed, verified, refused once changed, runs under Wine, and released signed, scripts too"
