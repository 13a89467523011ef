# Intune remediation, detection script: exits 1 when quicklist-check says
# that QuickList is on (the remediation is needed), and 0 otherwise: off
# already, or no answer for the file (no setting in it, or no such file),
# where a switch could not help. It prints one line, which Intune shows as
# the detection's output. Runs alone and takes no parameters: set the two
# variables below. A quicklist-check.exe that is missing is an error: exit 1.
$Folder = Join-Path $env:ProgramFiles 'quicklist-off'  # where quicklist-check.exe is installed
$Settings = Join-Path $env:ProgramData 'Example\settings.ini'

$exe = Join-Path $Folder 'quicklist-check.exe'
if (-not (Test-Path -LiteralPath $exe -PathType Leaf)) {
    Write-Output "error: no quicklist-check.exe in $Folder"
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
    Write-Output "QuickList is on in $Settings"
    exit 1
}
if ($status -eq 2) {
    Write-Output "QuickList is off in $Settings"
} else {
    Write-Output "QuickList: no answer for $Settings (quicklist-check status $status)"
}
exit 0
