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
