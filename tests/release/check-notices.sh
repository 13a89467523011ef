#!/bin/sh
# check-notices.sh NM EXE NOTICES: for each third-party component whose
# symbols the exe (the build tree's, before stripping) holds, NOTICES must
# name it, with its licence.
set -eu
nm=$1 exe=$2 notices=$3
symbols=$("$nm" "$exe" | awk '{ print $NF }')
[ -n "$symbols" ] || { echo "no symbols read from $exe" >&2; exit 1; }
status=0
# SYMBOLS (an extended regular expression);NAME IN THE NOTICES;THE LICENCE THEY MUST HOLD
while IFS=';' read -r pattern name licence; do
    echo "$symbols" | grep -q -E "$pattern" || continue
    if grep -q -F "$name" "$notices" && grep -q -F "$licence" "$notices"; then
        echo "links $name: named, with $licence"
    else
        echo "links $name (symbols matching $pattern), which $notices does not name with $licence" >&2
        status=1
    fi
done <<'TABLE'
^(mainCRTStartup|_pei386_runtime_relocator)$;MinGW-w64 runtime;License: ZPL-2.1
^__gdtoa$;gdtoa;License: Lucent
^__mingw_pformat$;printf formatting;License: Lucent
^pthread_;winpthreads;License: expat
^(__cxa_|_Unwind_|__gxx_personality);libgcc and libstdc++;GCC Runtime Library Exception
TABLE
exit $status
