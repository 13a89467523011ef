# Intune remediation, detection script, for a settings file in every user's
# profile: the profiles that Windows lists (but the system's own accounts)
# and the Default profile, which new users' profiles are copied from. Runs
# alone, as SYSTEM, in 32-bit or 64-bit PowerShell, and takes no
# parameters. A profile without the file is no failure. Its last line,
# plain ASCII, gives the counts (on, off, missing, failed) and the first
# profiles that failed: Intune shows it as the output.
#
# Exit 0: QuickList is off in every profile that has the file.
# Exit 1: QuickList is on in some profile; or some profile has no answer to
#   trust (quicklist-check's status 0, an exe that is missing, does not start
#   or ends with a status it never gives, a link on the way to the file); or
#   the profile list can't be read, or $SettingsInProfile is left as shipped.

# The one line to edit: the settings file's path below the profile folder.
$SettingsInProfile = 'AppData\Roaming\Example\settings.ini'

# shared: Folder

# shared: Invoke-QuickList

# shared: Write-Line

# shared: Get-ProfileFolders

# shared: Find-Link

# shared: Invoke-EachProfile

# shared: Format-Summary

if ($SettingsInProfile -eq 'AppData\Roaming\Example\settings.ini') {
    Write-Line "error: `$SettingsInProfile still holds the example path ($SettingsInProfile): set it, the line to edit at the top of this script, to the settings file's path below the profile folder"
    exit 1
}
try {
    $results = @(Invoke-EachProfile $Folder $SettingsInProfile 'quicklist-check.exe')
} catch {
    Write-Line "error: no answer for the profiles' $SettingsInProfile ($($_.Exception.Message))"
    exit 1
}
Write-Line (Format-Summary $results 'on', 'off', 'missing', 'failed')
if ($results | Where-Object { $_.State -in 'on', 'failed' }) {
    exit 1
}
exit 0
