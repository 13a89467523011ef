# Switches QuickList off in the settings file given as -Settings (or as its
# first argument, without the name), with the quicklist-check.exe and
# quicklist-off.exe that stand beside this script, and says how it went:
# "changed" or "already fine", or it fails with a message that says why.
# -WhatIf only looks, with quicklist-check, and says whether it would
# switch; -Confirm asks first. With -SettingsInProfile instead (a path below
# the profile folder, such as AppData\Roaming\Example\settings.ini), it does
# the same in every user's profile and the Default profile, as
# intune-remediate-users.ps1 does, says the counts, and tries every profile
# before it fails. Called with & from a script, it returns, or throws; never
# dot-source it. Written for Windows PowerShell 5.1 and PowerShell 7 alike;
# -Confirm:$false goes through -Command, as 5.1's -File takes no value for a
# switch.
#
# Run with -File (as Task Scheduler, Group Policy, Intune and Configuration
# Manager run it):
# Exit 0: QuickList is off: switched now, or off already (in every profile
#   that has the file, with -SettingsInProfile); with -WhatIf, the look has
#   an answer.
# Exit 1: QuickList is not known to be off: quicklist-off's or
#   quicklist-check's status 0, an exe that is missing, does not start or
#   ends with a status it never gives, or, with -SettingsInProfile, a profile
#   that failed or a profile list that can't be read.
[CmdletBinding(SupportsShouldProcess = $true, DefaultParameterSetName = 'File')]
param(
    [Parameter(Mandatory = $true, ParameterSetName = 'File', Position = 0)] [string] $Settings,
    [Parameter(Mandatory = $true, ParameterSetName = 'Profiles')] [string] $SettingsInProfile
)

$Folder = $PSScriptRoot

# shared: Invoke-QuickList

# shared: Get-ProfileFolders

# shared: Find-Link

# shared: Invoke-EachProfile

# shared: Format-Summary

if ($PSCmdlet.ParameterSetName -eq 'Profiles') {
    # The look is what -WhatIf and -Confirm tell; a real run goes through
    # every profile whatever it found.
    $look = @(Invoke-EachProfile $Folder $SettingsInProfile 'quicklist-check.exe')
    Write-Verbose (Format-Summary $look 'on', 'off', 'missing', 'failed')
    if (-not $PSCmdlet.ShouldProcess("$SettingsInProfile in each profile", "Switch QuickList off ($(Format-Summary $look 'on', 'off', 'missing', 'failed'))")) {
        if ($look | Where-Object { $_.State -eq 'failed' }) {
            throw "failed: QuickList is not switched off in every profile ($(Format-Summary $look 'on', 'off', 'missing', 'failed'))"
        }
        exit 0
    }
    $run = @(Invoke-EachProfile $Folder $SettingsInProfile 'quicklist-off.exe')
    if ($run | Where-Object { $_.State -eq 'failed' }) {
        throw "failed: QuickList is not switched off in every profile ($(Format-Summary $run 'switched', 'off', 'missing', 'failed'))"
    }
    Format-Summary $run 'switched', 'off', 'missing', 'failed'
    exit 0
}

# The look says what a switch would do, for -WhatIf and -Confirm to tell.
$look = Invoke-QuickList $Folder 'quicklist-check.exe' $Settings
Write-Verbose $look.Said
if ($look.Status -eq 1) {
    $action = 'Switch QuickList off (it is on)'
} elseif ($look.Status -eq 2) {
    $action = 'Leave QuickList off (it is off already)'
} else {
    throw "failed: QuickList is not switched off in $Settings ($($look.Said))"
}
if (-not $PSCmdlet.ShouldProcess($Settings, $action)) {
    exit 0
}

$run = Invoke-QuickList $Folder 'quicklist-off.exe' $Settings
Write-Verbose $run.Said
if ($run.Status -eq 1) {
    'changed'
} elseif ($run.Status -eq 2) {
    'already fine'
} else {
    throw "failed: QuickList is not switched off in $Settings ($($run.Said))"
}
exit 0
