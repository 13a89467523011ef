# A fixture for check-exe-calls.py, never shipped: each call below
# lacks the guard where it runs, and each must be found.
function Invoke-Unguarded([string] $Exe) {
    $said = (& $Exe 'settings.ini' 2>&1 | ForEach-Object { "$_" }) -join ' '
    $said
}
function Invoke-GuardedElsewhere([string] $Exe) {
    if ($true) {
        $ErrorActionPreference = 'Continue'
    }
    & $Exe 'settings.ini' 2>&1
}
function Invoke-Guarded([string] $Exe) {
    $ErrorActionPreference = 'Continue'
    & $Exe 'settings.ini' 2>&1
}
Write-Output "quicklist-off.exe status 0"
quicklist-off.exe 'settings.ini' 2>&1
