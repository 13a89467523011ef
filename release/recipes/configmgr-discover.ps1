# Configuration Manager configuration item, discovery script of its script
# setting (data type String), for one settings file. Runs alone, as SYSTEM,
# in 32-bit or 64-bit PowerShell, and takes no parameters. It decides on
# quicklist-check's status and on whether the file exists, never on a
# line's text. Its one line of output, plain ASCII, is the setting's value,
# one for each case, which the compliance rule reads:
#   "QuickList is off"               QuickList is off;
#   "QuickList: no settings file"    there is no settings file at $Settings
#                                    (nothing to switch);
#   "QuickList is on"                QuickList is on (the remediation is
#                                    needed);
#   "error: no answer for ... (...)" no answer to trust, and why:
#     quicklist-check's status 0 on a settings file that exists (no setting
#     in it, a read that failed, the file changed during the look), or an
#     exe that is missing, does not start or ends with a status it never
#     gives;
#   "error: $Settings still holds the example path ..." left as shipped.
# Its rule "One of" the first two makes the device compliant, and every
# other value, none included, does not; a second rule, "Not equal to" the
# third, tells the devices that are on from those without an answer.
#
# Exit 0: with each of the values above. A non-zero exit code is a failure
#   of the discovery to Configuration Manager, which then keeps no value,
#   and so no reason.

# The one line to edit: the full path of the settings file.
$Settings = Join-Path $env:ProgramData 'Example\settings.ini'

# >>> Folder: written from src/powershell/Folder.ps1 by the build; change it there
# The package installs into Program Files of the 64-bit side, which both a
# 64-bit and a 32-bit PowerShell find as %ProgramW6432% (a 32-bit one, as
# Intune starts for remediations and platform scripts by default, sees
# %ProgramFiles% as Program Files (x86)); %ProgramFiles% serves where
# Windows sets no %ProgramW6432%.
$Folder = Join-Path $(if ($env:ProgramW6432) { $env:ProgramW6432 } else { $env:ProgramFiles }) 'quicklist-off'
# <<< Folder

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

# >>> Write-Line: written from src/powershell/Write-Line.ps1 by the build; change it there
# The line that the tool shows, which count-results.ps1 reads and the
# guide quotes: printable ASCII (Intune reads the output through code page
# 437), and far below the 2,048 characters Intune keeps.
function Write-Line([string] $Text) {
    $Text = $Text -replace '[^\x20-\x7E]', '?'
    if ($Text.Length -gt 1000) { $Text = $Text.Substring(0, 997) + '...' }
    Write-Output $Text
}
# <<< Write-Line

if (Test-ExamplePath $Settings) {
    Write-Line "error: `$Settings still holds the example path ($Settings): set it, the line to edit at the top of this script, to the settings file's path"
    exit 0
}
$look = Invoke-QuickList $Folder 'quicklist-check.exe' $Settings
if ($look.Status -eq 1) {
    Write-Line 'QuickList is on'
} elseif ($look.Status -eq 2) {
    Write-Line 'QuickList is off'
} elseif ($look.Status -eq 0 -and (Test-NoFile $Settings)) {
    Write-Line 'QuickList: no settings file'
} else {
    Write-Line "error: no answer for $Settings ($($look.Said))"
}
exit 0
