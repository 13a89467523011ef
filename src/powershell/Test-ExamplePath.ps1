# Whether the path is one of the guide's examples, which all name the one
# example folder, Example, below ProgramData, APPDATA or a profile: a line
# left as a page shows it then fails, rather than finding no file there.
function Test-ExamplePath([string] $Path) {
    $Path -match '(^|[\\/])Example[\\/]+settings\.ini$'
}
