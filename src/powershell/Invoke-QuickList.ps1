# Runs $Name from $Folder on the settings file $Path. Status: 1 or 2, or 0
# for its failure; Said: "NAME status N" and its line. Or no status, with
# the reason in Said, when the exe is missing, did not start (blocked by
# AppLocker or an antivirus, damaged, or an x64 exe on Windows 10 on ARM)
# or ended with a status that it never gives.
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
    if ($LASTEXITCODE -is [int] -and $LASTEXITCODE -ge 0 -and $LASTEXITCODE -le 2) {
        if ($said) { $said = ", $said" }
        return @{ Status = $LASTEXITCODE; Said = "$Name status $LASTEXITCODE$said" }
    }
    @{ Status = $null; Said = "$Name ended with status $LASTEXITCODE, which it never gives" }
}
