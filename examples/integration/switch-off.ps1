# Switches QuickList off in the settings file given as -Settings, with the
# quicklist-off.exe that stands beside this script, and says how it went:
# "changed" or "already fine", or it fails with a message that says why.
# Run with -File (as Task Scheduler, Intune and SCCM run it), it exits 0, 0
# and 1; called with & from a script, it returns, or throws. Never
# dot-source it. Written for Windows PowerShell 5.1 and PowerShell 7 alike.
param([Parameter(Mandatory = $true)] [string] $Settings)

$exe = Join-Path $PSScriptRoot 'quicklist-off.exe'
if (-not (Test-Path -LiteralPath $exe -PathType Leaf)) {
    throw "failed: no quicklist-off.exe beside this script, in $PSScriptRoot"
}

# The exe runs in a scope of its own, where neither the caller's
# $ErrorActionPreference nor $PSNativeCommandUseErrorActionPreference
# (PowerShell 7.3 and later; a plain variable on 5.1) can turn its status or
# its line on standard error into an error. Its line is kept for the log.
$run = & {
    $ErrorActionPreference = 'Continue'
    $PSNativeCommandUseErrorActionPreference = $false
    $said = & $exe $Settings 2>&1 | ForEach-Object { "$_" }
    New-Object PSObject -Property @{ Status = $LASTEXITCODE; Line = ($said -join ' ') }
}
$detail = "quicklist-off: status $($run.Status)"
if ($run.Line) { $detail += ", $($run.Line)" }
Write-Verbose $detail

if ($run.Status -eq 1) {
    'changed'
} elseif ($run.Status -eq 2) {
    'already fine'
} else {
    throw "failed: QuickList is not switched off in $Settings ($detail)"
}
exit 0
