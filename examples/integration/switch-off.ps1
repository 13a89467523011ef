# Switches QuickList off in the settings file given as -Settings, with the
# quicklist-off.exe that stands beside this script, and says how it went.
param([Parameter(Mandatory)] [string] $Settings)
& "$PSScriptRoot\quicklist-off.exe" $Settings
switch ($LASTEXITCODE) {
    1 { 'changed' }
    2 { 'already fine' }
    default { throw "failed: QuickList is not switched off in $Settings" }
}
