# Intune remediation, remediation script, for one settings file: switches
# QuickList off with quicklist-off. Runs alone, as SYSTEM, in 32-bit or
# 64-bit PowerShell, and takes no parameters; also serves as an Intune
# platform script. Its last line, plain ASCII, says how it went: Intune
# shows it as the output. Nothing goes to standard error, which Intune
# would read as a failure.
#
# Exit 0: QuickList is off: switched now, or off already.
# Exit 1: QuickList is not known to be off: quicklist-off's status 0, or an
#   exe that is missing, does not start or ends with a status it never
#   gives; or $Settings is left as shipped.

# The one line to edit: the full path of the settings file, as in the
# detection script.
$Settings = Join-Path $env:ProgramData 'Example\settings.ini'

# shared: Folder

# shared: Invoke-QuickList

# shared: Write-Line

if ($Settings -eq (Join-Path $env:ProgramData 'Example\settings.ini')) {
    Write-Line "failed: `$Settings still holds the example path ($Settings): set it, the line to edit at the top of this script, to the settings file's path"
    exit 1
}
$run = Invoke-QuickList $Folder 'quicklist-off.exe' $Settings
if ($run.Status -eq 1) {
    Write-Line "QuickList switched off in $Settings"
    exit 0
}
if ($run.Status -eq 2) {
    Write-Line "QuickList was off already in $Settings"
    exit 0
}
Write-Line "failed: QuickList is not switched off in $Settings ($($run.Said))"
exit 1
