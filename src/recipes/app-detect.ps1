# Detection script of an Intune Win32 app or a Configuration Manager
# application whose install command runs switch-off.ps1: the app counts as
# installed when QuickList is off. As both read a detection script: a line
# on standard output and exit 0 when it is off, or when there is no
# settings file at $Settings, nothing to switch (detected); nothing at all
# and exit 0 when it is on (not detected, so the install runs); exit 1 with
# the reason on standard error when there is no answer, quicklist-check's
# status 0 on a settings file that exists included, or $Settings is left as
# shipped (Configuration Manager: unknown; Intune: not detected). It
# decides on quicklist-check's status and on whether the file exists,
# never on a line's text. Runs alone, in 32-bit or 64-bit PowerShell, and
# takes no parameters. It needs the exes installed by the package: the
# app's own content folder is gone by the time the detection runs.

# The one line to edit: the full path of the settings file.
$Settings = Join-Path $env:ProgramData 'Example\settings.ini'

# shared: Folder

# shared: Invoke-QuickList

# shared: Write-Line

if ($Settings -eq (Join-Path $env:ProgramData 'Example\settings.ini')) {
    [Console]::Error.WriteLine("error: `$Settings still holds the example path ($Settings): set it, the line to edit at the top of this script, to the settings file's path")
    exit 1
}
$look = Invoke-QuickList $Folder 'quicklist-check.exe' $Settings
if ($look.Status -eq 2) {
    Write-Line "QuickList is off in $Settings"
    exit 0
}
if ($look.Status -eq 1) {
    exit 0
}
if ($look.Status -eq 0 -and -not (Test-Path -LiteralPath $Settings)) {
    Write-Line "QuickList: no settings file at $Settings, nothing to switch"
    exit 0
}
[Console]::Error.WriteLine("error: no answer for $Settings ($($look.Said))")
exit 1
