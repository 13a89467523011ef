# Intune remediation, remediation script: switches QuickList off with
# quicklist-off, exits 0 when it is off (switched now, or already) and 1
# when it is not known to be, and prints one line, which Intune shows as the
# remediation's output. Runs alone and takes no parameters: set the two
# variables below, as in the detection script.
$Folder = Join-Path $env:ProgramFiles 'quicklist-off'  # where quicklist-off.exe is installed
$Settings = Join-Path $env:ProgramData 'Example\settings.ini'

$exe = Join-Path $Folder 'quicklist-off.exe'
if (-not (Test-Path -LiteralPath $exe -PathType Leaf)) {
    Write-Output "failed: no quicklist-off.exe in $Folder"
    exit 1
}
# Neither the caller's error preferences nor PowerShell 7.3's rule for
# native programs' exit codes may turn the status into an error.
$status = & {
    $ErrorActionPreference = 'Continue'
    $PSNativeCommandUseErrorActionPreference = $false
    $null = & $exe $Settings 2>&1
    $LASTEXITCODE
}
if ($status -eq 1) {
    Write-Output "QuickList switched off in $Settings"
    exit 0
}
if ($status -eq 2) {
    Write-Output "QuickList was off already in $Settings"
    exit 0
}
Write-Output "failed: QuickList is not switched off in $Settings (quicklist-off status $status)"
exit 1
