# Detection script of an Intune Win32 app or a Configuration Manager
# application whose install command runs switch-off.ps1 -SettingsInProfile,
# for a settings file in every user's profile, as intune-detect-users.ps1
# finds them: the app counts as installed when QuickList is off wherever the
# file is. Runs alone, in 32-bit or 64-bit PowerShell, and takes no
# parameters. It needs the exes installed by the package.
#
# Exit 0, with a line on standard output: QuickList is off in every profile
#   that has the file: detected.
# Exit 0, with nothing on standard output: QuickList is on in some profile,
#   and every other profile has an answer: not detected, so the install
#   command runs.
# Exit 1, with the reason on standard error: some profile has no answer, the
#   profile list can't be read, or $SettingsInProfile is left as shipped:
#   unknown to Configuration Manager, not detected for Intune.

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
    [Console]::Error.WriteLine("error: `$SettingsInProfile still holds the example path ($SettingsInProfile): set it, the line to edit at the top of this script, to the settings file's path below the profile folder")
    exit 1
}
try {
    $results = @(Invoke-EachProfile $Folder $SettingsInProfile 'quicklist-check.exe')
} catch {
    [Console]::Error.WriteLine("error: no answer for the profiles' $SettingsInProfile ($($_.Exception.Message))")
    exit 1
}
if ($results | Where-Object { $_.State -eq 'failed' }) {
    [Console]::Error.WriteLine("error: $(Format-Summary $results 'on', 'off', 'missing', 'failed')")
    exit 1
}
if (-not ($results | Where-Object { $_.State -eq 'on' })) {
    Write-Line (Format-Summary $results 'on', 'off', 'missing', 'failed')
}
exit 0
