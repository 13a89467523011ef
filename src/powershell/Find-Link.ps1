# Why the recipe must not go from the profile folder $ProfileFolder down to
# $Below, or nothing: the first link on the way (a symbolic link, a
# junction, any reparse point), or the first step that can't be looked at.
# Run as SYSTEM, a recipe must never follow a link that a user made in
# their own profile: it could lead to another user's settings file, or to
# any other file. A step that hides whether it is a link (its attributes
# refused) is refused as well, as the exe would go through it.
function Find-Link([string] $ProfileFolder, [string] $Below) {
    $path = $ProfileFolder
    foreach ($name in $Below.Split([char[]] '\/', [StringSplitOptions]::RemoveEmptyEntries)) {
        $path = Join-Path $path $name
        try {
            $attributes = [IO.File]::GetAttributes($path)
        } catch {
            if (Test-NoFile $path) {
                return
            }
            return "no look at $path"
        }
        if ($attributes -band [IO.FileAttributes]::ReparsePoint) {
            return "a link at $path"
        }
    }
}
