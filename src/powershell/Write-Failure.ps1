# A failure's line, as Write-Line writes it, and on standard error too: of
# a remediation script, Intune shows only what it wrote there ("Remediation
# error"). As anything there fails the run, only a run that fails writes it.
function Write-Failure([string] $Text) {
    $line = Write-Line $Text
    $line
    [Console]::Error.WriteLine($line)
}
