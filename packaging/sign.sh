#!/bin/sh
# sign.sh FILE: signs the Windows exe, Windows Installer package or
# PowerShell script in place, under its own name, with Authenticode
# (SHA-256), through osslsigncode, with the PKCS#12 certificate and key that
# the environment names; nothing of them is ever kept in the repository. A
# script is signed as it stands: its line ends and encoding (CR LF, UTF-8
# without a BOM) come first, as the signature covers its bytes.
#
#   QUICKLIST_OFF_SIGN_PKCS12     the .p12/.pfx file (required)
#   QUICKLIST_OFF_SIGN_PASSWORD   its password (unset or empty if it has none)
#   QUICKLIST_OFF_SIGN_TIMESTAMP  an RFC 3161 timestamp server's URL, where
#                                 this machine can reach one (optional)
set -eu
file=$1
: "${QUICKLIST_OFF_SIGN_PKCS12:?names no certificate}"
name=$(basename "$file")
set -- -h sha256 -n "${name%.*}" -pkcs12 "$QUICKLIST_OFF_SIGN_PKCS12"
if [ -n "${QUICKLIST_OFF_SIGN_TIMESTAMP:-}" ]; then
    set -- "$@" -ts "$QUICKLIST_OFF_SIGN_TIMESTAMP"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# osslsigncode tells a script by its name's ending, so the signed copy keeps
# the name. The password goes through a pipe, never the command line, which
# any user of the machine can read; a certificate without one takes no
# password at all (an empty pipe is no password to osslsigncode).
if [ -n "${QUICKLIST_OFF_SIGN_PASSWORD:-}" ]; then
    printf '%s' "$QUICKLIST_OFF_SIGN_PASSWORD" |
        osslsigncode sign "$@" -readpass /dev/stdin -in "$file" -out "$work/$name" >/dev/null
else
    osslsigncode sign "$@" -in "$file" -out "$work/$name" </dev/null >/dev/null
fi
cp "$work/$name" "$file"
