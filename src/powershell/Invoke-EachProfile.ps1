# Runs $Name from $Folder on $SettingsInProfile in each profile. One result
# a profile: its folder's name (User), its state (on, switched, off, missing
# or failed: quicklist-off says switched where quicklist-check says on) and,
# where it failed, why. A path that could leave the profile is refused.
function Invoke-EachProfile([string] $Folder, [string] $SettingsInProfile, [string] $Name) {
    $names = $SettingsInProfile.Split([char[]] '\/', [StringSplitOptions]::RemoveEmptyEntries)
    if ([IO.Path]::IsPathRooted($SettingsInProfile) -or $names -contains '..' -or $names -contains '.' -or -not $names) {
        throw "the settings file's path must lie below the profile folder: $SettingsInProfile"
    }
    foreach ($profileFolder in Get-ProfileFolders) {
        $result = [pscustomobject]@{ User = Split-Path -Leaf $profileFolder; State = 'failed'; Why = '' }
        $path = Join-Path $profileFolder $SettingsInProfile
        $refused = Find-Link $profileFolder $SettingsInProfile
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
