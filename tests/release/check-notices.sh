#!/bin/sh
# check-notices.sh NM EXE NOTICES: each third-party component whose symbols
# the exe (the build tree's, before stripping) holds is named in NOTICES,
# with its licence; and each component that NOTICES names is found in the
# exe, so that symbols this table no longer knows (a new toolchain's) fail
# the check rather than leave it nothing to look at.
set -eu
nm=$1 exe=$2 notices=$3
symbols=$("$nm" "$exe" | awk '{ print $NF }')
[ -n "$symbols" ] || { echo "no symbols read from $exe" >&2; exit 1; }
status=0 found=0 named=0
# SYMBOLS (an extended regular expression);NAME IN THE NOTICES;THE LICENCE THEY MUST HOLD
while IFS=';' read -r pattern name licence; do
    links=no in_notices=no
    if echo "$symbols" | grep -q -E "$pattern"; then links=yes found=$((found + 1)); fi
    if grep -q -F "$name" "$notices"; then in_notices=yes named=$((named + 1)); fi
    if [ $links = yes ] && [ $in_notices = yes ] && grep -q -F "$licence" "$notices"; then
        echo "links $name: named, with $licence"
    elif [ $links = yes ]; then
        echo "links $name (symbols matching $pattern), which $notices does not name with $licence" >&2
        status=1
    elif [ $in_notices = yes ]; then
        echo "$notices names $name, but no symbol of $exe matches $pattern: the table here no longer finds it" >&2
        status=1
    fi
done <<'TABLE'
^(mainCRTStartup|_pei386_runtime_relocator)$;MinGW-w64 runtime;License: ZPL-2.1
^__gdtoa$;gdtoa;License: Lucent
^__mingw_pformat$;printf formatting;License: Lucent
^pthread_;winpthreads;License: expat
^(__cxa_|_Unwind_|__gxx_personality);libgcc and libstdc++;GCC Runtime Library Exception
TABLE
[ $found -gt 0 ] || { echo "no third-party component found in $exe: the table here knows none of its symbols" >&2; exit 1; }
[ $named -gt 0 ] || { echo "$notices names no third-party component" >&2; exit 1; }
exit $status
