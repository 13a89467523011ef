# Runs $Name from $Folder on the settings file $Path. Status: 1 or 2, or 0
# for its failure; Said: "NAME status N" and its line. Or no status, with
# the reason in Said, when the exe is missing, did not start (blocked by
# AppLocker or an antivirus, damaged, or an x64 exe on Windows 10 on ARM)
# or ended with a status that it never gives.
# Where quicklist-off.exe ends with status 0, which says no more, Said adds
# why: quicklist-check.exe's reason where it has no answer either; where it
# has one, whether the file opens for writing while others may read it, as
# quicklist-off opens it (another program holding it open is the commonest
# case, and the switch waits only 2 seconds for it).
# Neither the caller's $ErrorActionPreference nor PowerShell 7.3's
# $PSNativeCommandUseErrorActionPreference reaches the exe in here.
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
