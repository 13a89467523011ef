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
