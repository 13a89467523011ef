# Switches QuickList off in the settings file given as -Settings (or as its
# first argument, without the name), with the quicklist-check.exe and
# quicklist-off.exe that stand beside this script, and says how it went:
# "changed" or "already fine", or it fails with a message that says why.
# -WhatIf only looks, with quicklist-check, and says whether it would
# switch; -Confirm asks first. With -SettingsInProfile instead (a path below
# the profile folder, such as AppData\Roaming\Example\settings.ini), it does
# the same in every user's profile and the Default profile, as
# intune-remediate-users.ps1 does, says the counts, and tries every profile
# before it fails. Called with & from a script, it returns, or throws; never
# dot-source it. Written for Windows PowerShell 5.1 and PowerShell 7 alike;
# -Confirm:$false goes through -Command, as 5.1's -File takes no value for a
# switch.
#
# Run with -File (as Task Scheduler, Group Policy, Intune and Configuration
# Manager run it):
# Exit 0: QuickList is off: switched now, or off already (in every profile
#   that has the file, with -SettingsInProfile); or there is no settings
#   file at -Settings (nothing to switch); with -WhatIf, the look has an
#   answer.
# Exit 1: QuickList is not known to be off: quicklist-off's or
#   quicklist-check's status 0 on a settings file that exists, an exe that
#   is missing, does not start or ends with a status it never gives, or,
#   with -SettingsInProfile, a profile that failed or a profile list that
#   can't be read; or the guide's example path left in.
[CmdletBinding(SupportsShouldProcess = $true, DefaultParameterSetName = 'File')]
param(
    [Parameter(Mandatory = $true, ParameterSetName = 'File', Position = 0)] [string] $Settings,
    [Parameter(Mandatory = $true, ParameterSetName = 'Profiles')] [string] $SettingsInProfile
)

$Folder = $PSScriptRoot

# >>> Invoke-QuickList: written from src/powershell/Invoke-QuickList.ps1 by the build; change it there
# Runs $Name from $Folder on the settings file $Path: Status 0, 1 or 2, and
# Said, "NAME status N" and its line; or no Status, with the reason in Said,
# where the exe is missing, did not start or gave a status it never gives.
# After quicklist-off.exe's status 0, Said adds quicklist-check.exe's word,
# and where that has an answer, whether the file opens for writing now.
# The caller's error preferences never stop the exe's run in here.
function Invoke-QuickList([string] $Folder, [string] $Name, [string] $Path) {
    $exe = Join-Path $Folder $Name
    if (-not (Test-Path -LiteralPath $exe -PathType Leaf)) {
        return @{ Status = $null; Said = "no $Name in $Folder" }
    }
    $ErrorActionPreference = 'Continue'
    $PSNativeCommandUseErrorActionPreference = $false
    try {
        $said = (& $exe $Path 2>&1 | ForEach-Object { "$_" }) -join ' '
    } catch {
        return @{ Status = $null; Said = "$Name is in $Folder but did not start" }
    }
    $status = $LASTEXITCODE
    if (-not ($status -is [int] -and $status -ge 0 -and $status -le 2)) {
        return @{ Status = $null; Said = "$Name ended with status $status, which it never gives" }
    }
    if ($said) { $said = ", $said" }
    $said = "$Name status $status$said"
    if ($status -eq 0 -and $Name -eq 'quicklist-off.exe') {
        $look = Invoke-QuickList $Folder 'quicklist-check.exe' $Path
        $said += "; $($look.Said)"
        if ($look.Status -eq 1 -or $look.Status -eq 2) {
            try {
                [IO.File]::Open($Path, [IO.FileMode]::Open, [IO.FileAccess]::ReadWrite, [IO.FileShare]::Read).Dispose()
                $said += '; the file opens for writing now'
            } catch {
                $e = $_.Exception
                while ($e.InnerException) { $e = $e.InnerException }
                # Where .NET runs on Linux, a refused open with sharing is an
                # IOException of the errno: EACCES (13), or EWOULDBLOCK (11)
                # for another's lock.
                if ($e -is [UnauthorizedAccessException] -or
                    ($e.GetType() -eq [IO.IOException] -and $e.HResult -eq 13)) {
                    $said += '; this account may not write the file'
                } elseif ($e.GetType() -eq [IO.IOException] -and ($e.HResult -band 0xFFFF) -in 32, 33, 11) {
                    # Windows' sharing and lock violations (32, 33); 11 on Linux.
                    $said += '; another program holds the file open'
                } else {
                    $said += "; the file does not open for writing: $($e.Message)"
                }
            }
        }
    }
    @{ Status = $status; Said = $said }
}
# <<< Invoke-QuickList

# >>> Test-NoFile: written from src/powershell/Test-NoFile.ps1 by the build; change it there
# Whether no file is at $Path: only where the system says that it, or a
# folder on its way, does not exist. A path that can't be looked at (access
# denied, a share that refuses) is not "no file", so that a failure never
# reads as nothing to switch; Test-Path says False for both.
function Test-NoFile([string] $Path) {
    try {
        $null = [IO.File]::GetAttributes($Path)
        $false
    } catch {
        $e = $_.Exception
        while ($e.InnerException) { $e = $e.InnerException }
        $e -is [IO.FileNotFoundException] -or $e -is [IO.DirectoryNotFoundException]
    }
}
# <<< Test-NoFile

# >>> Test-ExamplePath: written from src/powershell/Test-ExamplePath.ps1 by the build; change it there
# Whether the path is one of the guide's examples, which all name the one
# example folder, Example, below ProgramData, APPDATA or a profile: a line
# left as a page shows it then fails, rather than finding no file there.
function Test-ExamplePath([string] $Path) {
    $Path -match '(^|[\\/])Example[\\/]+settings\.ini$'
}
# <<< Test-ExamplePath

# >>> Get-ProfileFolders: written from src/powershell/Get-ProfileFolders.ps1 by the build; change it there
# The folders of the profiles that Windows lists, every user's but the
# system's own accounts' (SYSTEM, LOCAL SERVICE, NETWORK SERVICE) and those
# whose folder is gone, and the Default profile, which each new user's
# profile is copied from: each as its Folder and the Sid of its key (none
# for Default). Each folder once, however many keys name it (a .bak key
# beside a SID's after a profile repair, two SIDs on one folder), compared
# as Windows compares paths, whatever the case. Throws when the list can't
# be read: no listing of a folder can stand in for it.
function Get-ProfileFolders {
    $list = 'HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList'
    $keys = @(Get-ChildItem -LiteralPath $list -ErrorAction Stop |
            Where-Object { $_.PSChildName -notin 'S-1-5-18', 'S-1-5-19', 'S-1-5-20' })
    $found = @($keys | ForEach-Object {
            [pscustomobject]@{ Folder = (Get-ItemProperty -LiteralPath $_.PSPath -ErrorAction Stop).ProfileImagePath; Sid = $_.PSChildName }
        })
    $top = Get-ItemProperty -LiteralPath $list -ErrorAction Stop
    $default = if ($top.Default) { $top.Default } else { Join-Path $top.ProfilesDirectory 'Default' }
    $found += [pscustomobject]@{ Folder = $default; Sid = $null }
    $seen = New-Object 'Collections.Generic.HashSet[string]' ([StringComparer]::OrdinalIgnoreCase)
    $found | Where-Object { $_.Folder -and (Test-Path -LiteralPath $_.Folder -PathType Container) -and $seen.Add($_.Folder.TrimEnd('\', '/')) }
}
# <<< Get-ProfileFolders

# >>> Find-Redirect: written from src/powershell/Find-Redirect.ps1 by the build; change it there
# Why a profile's settings file is not the one its user's programs read, or
# nothing: the folder that $Below lies in (AppData\Roaming, AppData\Local,
# Documents, Desktop) kept elsewhere, as the user's User Shell Folders value
# says (folder redirection). The value is read as the user's own hive holds
# it while they are signed in, unexpanded, as %USERPROFILE% in it is theirs,
# not this account's. A user who is signed out has no hive loaded, so no
# value to read: their profile's own folder counts.
function Find-Redirect([string] $Sid, [string] $ProfileFolder, [string] $Below) {
    $names = [ordered]@{ 'AppData\Roaming' = 'AppData'; 'AppData\Local' = 'Local AppData'; 'Documents' = 'Personal'
        'Desktop' = 'Desktop' }
    $folder = $names.Keys | Where-Object { $Below.Replace('/', '\').StartsWith("$_\", [StringComparison]::OrdinalIgnoreCase) } |
        Select-Object -First 1
    if (-not $Sid -or -not $folder) {
        return
    }
    $key = "Registry::HKEY_USERS\$Sid\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"
    try {
        $value = (Get-Item -LiteralPath $key -ErrorAction Stop).GetValue($names[$folder], $null, 'DoNotExpandEnvironmentNames')
    } catch [Management.Automation.ItemNotFoundException] {
        return
    } catch {
        return "no look at its User Shell Folders ($($_.Exception.Message))"
    }
    $at = "$value" -ireplace '%USERPROFILE%', $ProfileFolder.Replace('$', '$$')
    if ($value -and $at.Replace('/', '\').TrimEnd('\') -ne (Join-Path $ProfileFolder $folder).Replace('/', '\')) {
        return "its $folder is at $value"
    }
}
# <<< Find-Redirect

# >>> Find-Link: written from src/powershell/Find-Link.ps1 by the build; change it there
# Why the recipe must not go from the profile folder $ProfileFolder down to
# $Below, or nothing: the first link on the way (a symbolic link, a
# junction, any reparse point), or the first step that can't be looked at.
# Run as SYSTEM, a recipe must never follow a link that a user made in
# their own profile: it could lead to another user's settings file, or to
# any other file. A step that hides whether it is a link (its attributes
# refused) is refused as well, as the exe would go through it.
function Find-Link([string] $ProfileFolder, [string] $Below) {
    $path = $ProfileFolder
    foreach ($name in $Below.Split([char[]] '\/', [StringSplitOptions]::RemoveEmptyEntries)) {
        $path = Join-Path $path $name
        try {
            $attributes = [IO.File]::GetAttributes($path)
        } catch {
            if (Test-NoFile $path) {
                return
            }
            return "no look at $path"
        }
        if ($attributes -band [IO.FileAttributes]::ReparsePoint) {
            return "a link at $path"
        }
    }
}
# <<< Find-Link

# >>> Invoke-EachProfile: written from src/powershell/Invoke-EachProfile.ps1 by the build; change it there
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
# <<< Invoke-EachProfile

# >>> Format-Summary: written from src/powershell/Format-Summary.ps1 by the build; change it there
# The one line of a run over the profiles: the count of each of $States (a
# look's: on, off, missing, failed; a switch's: switched, off, missing,
# failed), then the first few profiles that failed and why, and how many
# more; Write-Line cuts it short where need be.
function Format-Summary($Results, [string[]] $States) {
    $counts = foreach ($state in $States) {
        "$(@($Results | Where-Object State -eq $state).Count) $state"
    }
    $line = "QuickList in $(@($Results).Count) profiles: $($counts -join ', ')"
    $failed = @($Results | Where-Object State -eq 'failed' | ForEach-Object { "$($_.User) ($($_.Why))" })
    if ($failed.Count -gt 5) { $failed = @($failed[0..4]) + "+$($failed.Count - 5) more" }
    if ($failed) { $line += ': ' + ($failed -join '; ') }
    $line
}
# <<< Format-Summary

if ($PSCmdlet.ParameterSetName -eq 'Profiles' -and (Test-ExamplePath $SettingsInProfile)) {
    throw "failed: -SettingsInProfile still names the example path ($SettingsInProfile): give the settings file's path below the profile folder"
}
if ($PSCmdlet.ParameterSetName -eq 'File' -and (Test-ExamplePath $Settings)) {
    throw "failed: -Settings still names the example path ($Settings): give the settings file's path"
}

if ($PSCmdlet.ParameterSetName -eq 'Profiles') {
    # The look is what -WhatIf and -Confirm tell; a real run goes through
    # every profile whatever it found.
    $look = @(Invoke-EachProfile $Folder $SettingsInProfile 'quicklist-check.exe')
    Write-Verbose (Format-Summary $look 'on', 'off', 'missing', 'failed')
    if (-not $PSCmdlet.ShouldProcess("$SettingsInProfile in each profile", "Switch QuickList off ($(Format-Summary $look 'on', 'off', 'missing', 'failed'))")) {
        if ($look | Where-Object { $_.State -eq 'failed' }) {
            throw "failed: QuickList is not switched off in every profile ($(Format-Summary $look 'on', 'off', 'missing', 'failed'))"
        }
        exit 0
    }
    $run = @(Invoke-EachProfile $Folder $SettingsInProfile 'quicklist-off.exe')
    if ($run | Where-Object { $_.State -eq 'failed' }) {
        throw "failed: QuickList is not switched off in every profile ($(Format-Summary $run 'switched', 'off', 'missing', 'failed'))"
    }
    Format-Summary $run 'switched', 'off', 'missing', 'failed'
    exit 0
}

# The look says what a switch would do, for -WhatIf and -Confirm to tell.
# Where no file is, there is nothing to switch, as the detections say.
$look = Invoke-QuickList $Folder 'quicklist-check.exe' $Settings
Write-Verbose $look.Said
$nothingToSwitch = "QuickList: no settings file at $Settings, nothing to switch"
if ($look.Status -eq 0 -and (Test-NoFile $Settings)) {
    $nothingToSwitch
    exit 0
}
if ($look.Status -eq 1) {
    $action = 'Switch QuickList off (it is on)'
} elseif ($look.Status -eq 2) {
    $action = 'Leave QuickList off (it is off already)'
} else {
    throw "failed: QuickList is not switched off in $Settings ($($look.Said))"
}
if (-not $PSCmdlet.ShouldProcess($Settings, $action)) {
    exit 0
}

$run = Invoke-QuickList $Folder 'quicklist-off.exe' $Settings
Write-Verbose $run.Said
if ($run.Status -eq 1) {
    'changed'
} elseif ($run.Status -eq 2) {
    'already fine'
} elseif ($run.Status -eq 0 -and (Test-NoFile $Settings)) {
    $nothingToSwitch
} else {
    throw "failed: QuickList is not switched off in $Settings ($($run.Said))"
}
exit 0
