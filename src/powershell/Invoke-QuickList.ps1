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
