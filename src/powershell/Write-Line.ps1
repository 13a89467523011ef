# The line that the tool shows, which count-results.ps1 reads and the
# guide quotes: printable ASCII (Intune reads the output through code page
# 437), and far below the 2,048 characters Intune keeps.
function Write-Line([string] $Text) {
    $Text = $Text -replace '[^\x20-\x7E]', '?'
    if ($Text.Length -gt 1000) { $Text = $Text.Substring(0, 997) + '...' }
    Write-Output $Text
}
