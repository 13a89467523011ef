# Intune remediation, detection script, for one settings file. Runs alone,
# as SYSTEM, in 32-bit or 64-bit PowerShell, and takes no parameters. It
# decides on quicklist-check's status and on whether the file exists, never
# on a line's text. Its last line, plain ASCII, says which case it is:
# Intune shows it as the output.
#
# Exit 0: QuickList is off, or there is no settings file at $Settings
#   (nothing to switch).
# Exit 1: QuickList is on (the remediation is needed); or there is no answer
#   to trust: quicklist-check's status 0 on a settings file that exists (no
#   setting in it, a read that failed, the file changed during the look), or
#   an exe that is missing, does not start or ends with a status it never
#   gives; or $Settings is left as shipped.

# The one line to edit: the full path of the settings file.
$Settings = Join-Path $env:ProgramData 'Example\settings.ini'

# shared: Folder

# shared: Invoke-QuickList

# shared: Write-Line

if ($Settings -eq (Join-Path $env:ProgramData 'Example\settings.ini')) {
    Write-Line "error: `$Settings still holds the example path ($Settings): set it, the line to edit at the top of this script, to the settings file's path"
    exit 1
}
$look = Invoke-QuickList $Folder 'quicklist-check.exe' $Settings
if ($look.Status -eq 1) {
    Write-Line "QuickList is on in $Settings"
    exit 1
}
if ($look.Status -eq 2) {
    Write-Line "QuickList is off in $Settings"
    exit 0
}
if ($look.Status -eq 0 -and -not (Test-Path -LiteralPath $Settings)) {
    Write-Line "QuickList: no settings file at $Settings, nothing to switch"
    exit 0
}
Write-Line "error: no answer for $Settings ($($look.Said))"
exit 1
