# Intune remediation, remediation script, for a settings file in every
# user's profile, as intune-detect-users.ps1 finds them: switches QuickList
# off with quicklist-off in each profile whose file has it on, leaves the
# others alone, and goes on through every profile after a failure. A profile
# without the file is no failure, and no file is made. Runs alone, as
# SYSTEM, in 32-bit or 64-bit PowerShell, and takes no parameters. Its last
# line, plain ASCII, gives the counts (switched, off, missing, failed) and
# the first profiles that failed; nothing goes to standard error.
#
# Exit 0: QuickList is off in every profile that has the file.
# Exit 1: some profile failed (quicklist-off's status 0, an exe that is
#   missing, does not start or ends with a status it never gives, a link on
#   the way to the file), once every profile has been tried; or the profile
#   list can't be read, or $SettingsInProfile is left as shipped.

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
    Write-Line "failed: `$SettingsInProfile still holds the example path ($SettingsInProfile): set it, the line to edit at the top of this script, to the settings file's path below the profile folder"
    exit 1
}
try {
    $results = @(Invoke-EachProfile $Folder $SettingsInProfile 'quicklist-off.exe')
} catch {
    Write-Line "failed: QuickList is not switched off in the profiles' $SettingsInProfile ($($_.Exception.Message))"
    exit 1
}
Write-Line (Format-Summary $results 'switched', 'off', 'missing', 'failed')
if ($results | Where-Object { $_.State -eq 'failed' }) {
    exit 1
}
exit 0
