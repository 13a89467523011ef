# Detection script of an Intune Win32 app or a Configuration Manager
# application whose install command runs switch-off.ps1: the app counts as
# installed when QuickList is off. Runs alone, in 32-bit or 64-bit
# PowerShell, and takes no parameters. It decides on quicklist-check's
# status and on whether the file exists, never on a line's text. It needs
# the exes installed by the package: the app's own content folder is gone
# by the time the detection runs.
#
# Exit 0, with a line on standard output: QuickList is off, or there is no
#   settings file at $Settings (nothing to switch): detected.
# Exit 0, with nothing on standard output: QuickList is on: not detected,
#   so the install command runs.
# Exit 1, with the reason on standard error: there is no answer to trust
#   (quicklist-check's status 0 on a settings file that exists, or an exe
#   that is missing, does not start or ends with a status it never gives),
#   or $Settings is left as shipped: unknown to Configuration Manager, not
#   detected for Intune.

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
