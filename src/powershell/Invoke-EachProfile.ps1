# Runs $Name from $Folder on $SettingsInProfile in each profile. One result
# a profile: its folder's name (User), its state (on, switched, off, missing
# or failed: quicklist-off says switched where quicklist-check says on) and,
# where it failed, why. A path that could leave the profile, or a folder
# of it that its user's programs find elsewhere, is refused.
function Invoke-EachProfile([string] $Folder, [string] $SettingsInProfile, [string] $Name) {
    $names = $SettingsInProfile.Split([char[]] '\/', [StringSplitOptions]::RemoveEmptyEntries)
    if ([IO.Path]::IsPathRooted($SettingsInProfile) -or $names -contains '..' -or $names -contains '.' -or -not $names) {
        throw "the settings file's path must lie below the profile folder: $SettingsInProfile"
    }
    foreach ($userProfile in Get-ProfileFolders) {
        $result = [pscustomobject]@{ User = Split-Path -Leaf $userProfile.Folder; State = 'failed'; Why = '' }
        $path = Join-Path $userProfile.Folder $SettingsInProfile
        $refused = Find-Redirect $userProfile.Sid $userProfile.Folder $SettingsInProfile
        if (-not $refused) { $refused = Find-Link $userProfile.Folder $SettingsInProfile }
        if ($refused) {
            $result.Why = $refused
        } elseif (Test-NoFile $path) {
            $result.State = 'missing'
        } else {
            $run = Invoke-QuickList $Folder $Name $path
            if ($run.Status -eq 1 -and $Name -eq 'quicklist-off.exe') {
                $result.State = 'switched'
            } elseif ($run.Status -eq 1) {
                $result.State = 'on'
            } elseif ($run.Status -eq 2) {
                $result.State = 'off'
            } else {
                $result.Why = $run.Said
            }
        }
        $result
    }
}
