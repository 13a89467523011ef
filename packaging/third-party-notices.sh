#!/bin/sh
# third-party-notices.sh MINGW_COPYRIGHT GCC_COPYRIGHT OUT: writes to OUT the notices of
# the third-party code that the Windows exe links, taken from the copyright
# files that Debian installs with the toolchain
# (/usr/share/doc/mingw-w64-x86-64-dev/copyright and
# /usr/share/doc/gcc-mingw-w64-base/copyright): for each component, its
# copyright lines and its licence's full text as Debian records them.
set -eu
mingw=$1 gcc=$2 out=$3

# paragraph FILE FIRST_FILES_LINE: the Copyright and License of the
# paragraph whose Files field starts so, its DEP-5 indentation taken off.
paragraph() {
    awk -v first="Files: $2" '
        $0 == first { found = 1; next }
        found && /^$/ { exit }
        found && /^Files:/ { next }
        found && /^ / && !inLicense && !inCopyright { next }
        found && /^Copyright:/ { inCopyright = 1; sub(/^Copyright: */, ""); print "Copyright " $0; next }
        found && /^License:/ { inCopyright = 0; inLicense = 1; sub(/^License: */, ""); print "License: " $0; print ""; next }
        found && inCopyright && /^ / { sub(/^ +/, ""); print "Copyright " $0; next }
        found && inLicense { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }
        END { if (!found) exit 1 }
    ' "$1" || { echo "no paragraph \"Files: $2\" in $1" >&2; exit 1; }
}

grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$gcc" || { echo "$gcc does not hold the GCC Runtime Library Exception" >&2; exit 1; }

# Written whole or not at all, so that a failed run leaves no notices behind.
trap 'rm -f "$out.partial"' EXIT
{
cat <<'TEXT'
Third-party notices for quicklist-off.exe

Besides its own code (see LICENSE), quicklist-off.exe holds code of the
components below, linked in statically by the MinGW-w64 toolchain it is
built with. Their copyright notices and licences follow, as the Debian
packages of that toolchain record them.

======================================================================
MinGW-w64 runtime: the start-up code and the parts of the C runtime
library that the exe links
======================================================================

TEXT
paragraph "$mingw" "*"
cat <<'TEXT'

======================================================================
gdtoa and the printf formatting of the MinGW-w64 runtime (number
conversion, which the C++ runtime's formatting links)
======================================================================

TEXT
paragraph "$mingw" "mingw-w64-crt/gdtoa/*"
cat <<'TEXT'

======================================================================
libgcc and libstdc++: the GCC runtime libraries
======================================================================

Licensed under the GNU General Public License, version 3 or later, with
version 3.1 of the GCC Runtime Library Exception, which lets a program
compiled with GCC be distributed under terms of its own: it asks nothing of
this program.
TEXT
} >"$out.partial"
mv "$out.partial" "$out"
