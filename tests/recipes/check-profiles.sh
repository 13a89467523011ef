#!/bin/sh
# check-profiles.sh PWSH PESTER RELEASE OFF CHECK: the per-user recipes of
# the folder RELEASE (laid out as the zip: switch-off.ps1, recipes/), with the
# programs OFF and CHECK, through the Pester tests of profiles.Tests.ps1,
# with the Pester module PESTER (its Pester.psd1).
#
# On an emulated machine: profiles on, off and without the file, one whose
# folder name holds [x] beside a folder "x eve" that has a file (which a
# wildcard would find), one with a non-ASCII name, a listed profile whose
# folder is gone, the Default profile and the system's accounts (never
# touched); detect, remediate, detect give 1, 0 and 0. A second machine adds
# a file that quicklist-off can't write and links planted to SYSTEM's own
# settings folder and to a file outside every profile: 1, 1, 1, the others
# switched, the linked files neither switched nor handed to an exe. A
# settings folder that the account may not look into (mode 000) fails with
# "no look at ...". Signed-in users whose User Shell Folders value keeps
# AppData on a server fail, naming it; a signed-out user's profile counts by
# its folder; the machine pair run as such a user on $env:APPDATA switches
# the server's file. An unreadable list fails every recipe; a path with ..
# is refused. Pester runs as root without CAP_DAC_OVERRIDE and
# CAP_DAC_READ_SEARCH, as SYSTEM has no pass over a file's own permissions,
# the exes as uid 65534; the mocked list gives the profiles in the order of
# their SIDs, as the registry lists its keys.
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
