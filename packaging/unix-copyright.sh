#!/bin/sh
# unix-copyright.sh LICENSE LIBC_COPYRIGHT LGPL LIBC_VERSION OUT: writes to
# OUT the copyright file of the Unix install of a static build
# (packaging/UnixRelease.cmake): the program's licence, then the notices of
# what the static programs link in. The GNU C Library's are its copyright
# file and its licence, the LGPL 2.1, as Debian installs them
# (/usr/share/doc/libc6/copyright, /usr/share/common-licenses/LGPL-2.1);
# the LGPL's leave to relink the programs with another C library is met by
# the programs' source, which the release publishes beside its files.
set -eu
license=$1 libc=$2 lgpl=$3 version=$4 out=$5
grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$lgpl" || { echo "$lgpl is not the LGPL" >&2; exit 1; }
grep -q "GNU C Library" "$libc" || { echo "$libc is not the GNU C Library's copyright file" >&2; exit 1; }

# Written whole or not at all, so that a failed run leaves no file behind.
trap 'rm -f "$out.partial"' EXIT
{
cat "$license"
cat <<TEXT

======================================================================
Third-party code in quicklist-off and quicklist-check
======================================================================

Both programs are linked statically with the GNU C Library, glibc
$version, and with GCC's runtime libraries, libstdc++ and libgcc.

The GNU C Library is under the GNU Lesser General Public License, version
2.1 or later; its notices and that licence follow. The licence lets you
change the library and relink the programs with it: the programs' complete
source, published with this release as quicklist-off-VERSION-source.tar.gz,
builds them against the C library of the machine
(cmake -S . -B build && cmake --build build), and the library's source is
glibc $version, as Debian's glibc source package of that version holds it.

GCC's runtime libraries are under the GNU General Public License, version
3 or later, with version 3.1 of the GCC Runtime Library Exception, which
lets a program compiled with GCC be distributed under terms of its own: it
asks nothing of these programs.

======================================================================
The GNU C Library: its copyright file, as Debian installs it
======================================================================

TEXT
cat "$libc"
cat <<'TEXT'

======================================================================
The GNU Lesser General Public License, version 2.1
======================================================================

TEXT
cat "$lgpl"
} >"$out.partial"
mv "$out.partial" "$out"
