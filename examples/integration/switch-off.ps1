# Switches QuickList off in the settings file given as -Settings, with the
# quicklist-check.exe and quicklist-off.exe that stand beside this script,
# and says how it went: "changed" or "already fine", or it fails with a
# message that says why. -WhatIf only looks, with quicklist-check, and says
# whether it would switch; -Confirm asks first.
# Run with -File (as Task Scheduler, Group Policy, Intune and Configuration
# Manager run it), it exits 0, 0 and 1; called with & from a script, it
# returns, or throws. Never dot-source it. Written for Windows PowerShell
# 5.1 and PowerShell 7 alike; -Confirm:$false goes through -Command, as
# 5.1's -File takes no value for a switch.
[CmdletBinding(SupportsShouldProcess = $true)]
param([Parameter(Mandatory = $true)] [string] $Settings)

$Folder = $PSScriptRoot

# Runs $Name from $Folder on $Settings. Status: 1 or 2, or 0 for its
# failure; Said: "NAME status N" and its line. Or no status, with the
# reason in Said, when the exe is missing, did not start (blocked by
# AppLocker or an antivirus, damaged, or an x64 exe on Windows 10 on ARM)
# or ended with a status that it never gives.
# Neither the caller's $ErrorActionPreference nor PowerShell 7.3's
# $PSNativeCommandUseErrorActionPreference reaches the exe in here.
function Invoke-QuickList([string] $Name) {
    $exe = Join-Path $Folder $Name
    if (-not (Test-Path -LiteralPath $exe -PathType Leaf)) {
        return @{ Status = $null; Said = "no $Name in $Folder" }
    }
    $ErrorActionPreference = 'Continue'
    $PSNativeCommandUseErrorActionPreference = $false
    try {
        $said = (& $exe $Settings 2>&1 | ForEach-Object { "$_" }) -join ' '
    } catch {
        return @{ Status = $null; Said = "$Name is in $Folder but did not start" }
    }
    if ($LASTEXITCODE -is [int] -and $LASTEXITCODE -ge 0 -and $LASTEXITCODE -le 2) {
        if ($said) { $said = ", $said" }
        return @{ Status = $LASTEXITCODE; Said = "$Name status $LASTEXITCODE$said" }
    }
    @{ Status = $null; Said = "$Name ended with status $LASTEXITCODE, which it never gives" }
}

# The look says what a switch would do, for -WhatIf and -Confirm to tell.
$look = Invoke-QuickList 'quicklist-check.exe'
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

$run = Invoke-QuickList 'quicklist-off.exe'
Write-Verbose $run.Said
if ($run.Status -eq 1) {
    'changed'
} elseif ($run.Status -eq 2) {
    'already fine'
} else {
    throw "failed: QuickList is not switched off in $Settings ($($run.Said))"
}
exit 0
