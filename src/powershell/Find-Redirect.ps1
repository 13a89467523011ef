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
