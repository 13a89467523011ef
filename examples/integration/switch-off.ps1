# Switches QuickList off in the settings file given as -Settings, with the
# quicklist-check.exe and quicklist-off.exe that stand beside this script,
# and says how it went: "changed" or "already fine", or it fails with a
# message that says why. -WhatIf only looks, with quicklist-check, and says
# whether it would switch; -Confirm asks first.
# Run with -File (as Task Scheduler, Intune and Configuration Manager run
# it), it exits 0, 0 and 1; called with & from a script, it returns, or
# throws. Never dot-source it. Written for Windows PowerShell 5.1 and
# PowerShell 7 alike.
[CmdletBinding(SupportsShouldProcess = $true)]
param([Parameter(Mandatory = $true)] [string] $Settings)

# Runs one of the exes on the settings file in a scope of its own, where
# neither the caller's $ErrorActionPreference nor
# $PSNativeCommandUseErrorActionPreference (PowerShell 7.3 and later; a plain
# variable on 5.1) can turn its status or its line on standard error into an
# error: its status, and its line for the log.
function Invoke-QuickList([string] $Name) {
    $exe = Join-Path $PSScriptRoot $Name
    if (-not (Test-Path -LiteralPath $exe -PathType Leaf)) {
        throw "failed: no $Name beside this script, in $PSScriptRoot"
    }
    & {
        $ErrorActionPreference = 'Continue'
        $PSNativeCommandUseErrorActionPreference = $false
        $said = & $exe $Settings 2>&1 | ForEach-Object { "$_" }
        $detail = "${Name}: status $LASTEXITCODE"
        if ($said) { $detail += ", $($said -join ' ')" }
        New-Object PSObject -Property @{ Status = $LASTEXITCODE; Detail = $detail }
    }
}

# The look says what a switch would do, for -WhatIf and -Confirm to tell.
$look = Invoke-QuickList 'quicklist-check.exe'
Write-Verbose $look.Detail
if ($look.Status -eq 1) {
    $action = 'Switch QuickList off (it is on)'
} elseif ($look.Status -eq 2) {
    $action = 'Leave QuickList off (it is off already)'
} else {
    throw "failed: QuickList is not switched off in $Settings ($($look.Detail))"
}
if (-not $PSCmdlet.ShouldProcess($Settings, $action)) {
    exit 0
}

$run = Invoke-QuickList 'quicklist-off.exe'
Write-Verbose $run.Detail
if ($run.Status -eq 1) {
    'changed'
} elseif ($run.Status -eq 2) {
    'already fine'
} else {
    throw "failed: QuickList is not switched off in $Settings ($($run.Detail))"
}
exit 0
