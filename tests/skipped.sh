#!/bin/sh
# skipped.sh REASON: stands in for a test whose tool this machine lacks, and
# is reported as Skipped (SKIP_RETURN_CODE 77) with the reason.
echo "skipped: $1" >&2
exit 77
