#!/bin/sh
# check-profiles.sh PWSH PESTER RELEASE OFF CHECK: the per-user recipes of
# the folder RELEASE (laid out as the zip: switch-off.ps1, recipes/), with the
# programs OFF and CHECK, through the Pester tests of profiles.Tests.ps1,
# with the Pester module PESTER (its Pester.psd1).
set -eu
pwsh=$1 pester=$2 release=$3 off=$4 check=$5
. "$(dirname "$0")/../shared/printed.sh"
printed_start
# With no right past permission bits, as SYSTEM has none: a read-only file
# is one that the recipe may not write.
. "$(dirname "$0")/../shared/as-system.sh"
NO_COLOR=1 $as_system "$pwsh" -NoProfile -NonInteractive -Command "
    Import-Module -Name '$pester'
    \$tests = New-PesterContainer -Path '$(dirname "$0")/profiles.Tests.ps1' \`
        -Data @{ Release = '$release'; Off = '$off'; Check = '$check' }
    \$result = Invoke-Pester -Container \$tests -Output Detailed -PassThru
    if (\$result.Result -ne 'Passed' -or \$result.PassedCount -eq 0) { exit 1 }"
