# The first link (a symbolic link, a junction, any reparse point) on the way
# from the profile folder $ProfileFolder down to $Below, or nothing. Run as SYSTEM,
# a recipe must never follow a link that a user made in their own profile:
# it could lead to another user's settings file, or to any other file.
function Find-Link([string] $ProfileFolder, [string] $Below) {
    $path = $ProfileFolder
    foreach ($name in $Below.Split([char[]] '\/', [StringSplitOptions]::RemoveEmptyEntries)) {
        $path = Join-Path $path $name
        if (-not (Test-Path -LiteralPath $path)) {
            return
        }
        if ((Get-Item -LiteralPath $path -Force -ErrorAction Stop).Attributes -band [IO.FileAttributes]::ReparsePoint) {
            return $path
        }
    }
}
