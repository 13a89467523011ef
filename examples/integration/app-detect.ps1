# Detection script of an Intune Win32 app or a Configuration Manager
# application whose install command runs switch-off.ps1: the app counts as
# installed when QuickList is off. As both read a detection script: a line on
# standard output and exit 0 when it is off (detected); nothing and exit 0
# when it is on (not detected, so the install runs); exit 1 with the reason
# on standard error when there is no answer. Set the two variables below.
$Folder = Join-Path $env:ProgramFiles 'quicklist-off'  # where quicklist-check.exe is installed
$Settings = Join-Path $env:ProgramData 'Example\settings.ini'

$exe = Join-Path $Folder 'quicklist-check.exe'
if (-not (Test-Path -LiteralPath $exe -PathType Leaf)) {
    [Console]::Error.WriteLine("error: no quicklist-check.exe in $Folder")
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
if ($status -eq 2) {
    Write-Output "QuickList is off in $Settings"
    exit 0
}
if ($status -eq 1) {
    exit 0
}
[Console]::Error.WriteLine("error: no answer for $Settings (quicklist-check status $status)")
exit 1
