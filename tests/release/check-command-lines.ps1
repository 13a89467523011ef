# check-command-lines.ps1 PAGE...: every PowerShell command line that the
# pages show an administrator (a `powershell.exe ...` line, or the launch
# arguments alone, `-NoProfile ...`, in inline code or on a line of a code
# block) parses as PowerShell, the command given to -Command too; and each
# that runs a script (-File, or a .ps1 through -Command) names
# -ExecutionPolicy Bypass, without which a Windows client's Restricted
# policy refuses the script.
param([Parameter(Mandatory = $true, ValueFromRemainingArguments = $true)] [string[]] $Pages)
$failures = 0
$seen = 0
foreach ($page in $Pages) {
    $lines = @(Get-Content -LiteralPath $page)
    $shown = foreach ($text in $lines) {
        foreach ($match in [regex]::Matches($text, '`((?:powershell\.exe|-NoProfile) [^`]*)`')) { $match.Groups[1].Value }
        if ($text -match '^\s*((?:powershell\.exe|-NoProfile) .*)$' -and $text -notmatch '`') { $Matches[1] }
    }
    foreach ($line in $shown) {
        $seen++
        $command = if ($line -like '-*') { "powershell.exe $line" } else { $line }
        $tokens = $null
        $errors = $null
        $ast = [System.Management.Automation.Language.Parser]::ParseInput($command, [ref] $tokens, [ref] $errors)
        $problems = @($errors | ForEach-Object { $_.Message })
        $elements = @($ast.FindAll({ $args[0] -is [System.Management.Automation.Language.CommandAst] }, $false) |
                Select-Object -First 1 | ForEach-Object { $_.CommandElements })
        for ($i = 0; $i -lt $elements.Count - 1; $i++) {
            # The command as powershell.exe gets it: the string's text, as cmd hands it over.
            $string = $elements[$i + 1] -is [System.Management.Automation.Language.StringConstantExpressionAst] -or
            $elements[$i + 1] -is [System.Management.Automation.Language.ExpandableStringExpressionAst]
            if ("$($elements[$i])" -eq '-Command' -and $string) {
                $inner = $null
                [System.Management.Automation.Language.Parser]::ParseInput($elements[$i + 1].Value, [ref] $null, [ref] $inner) | Out-Null
                $problems += @($inner | ForEach-Object { "in -Command: $($_.Message)" })
            }
        }
        $runsScript = $command -match '(?i)\s-File\s' -or ($command -match '(?i)\s-Command\s' -and $command -match '(?i)\.ps1')
        if ($runsScript -and $command -notmatch '(?i)-ExecutionPolicy\s+Bypass') {
            $problems += 'runs a script without -ExecutionPolicy Bypass'
        }
        if ($problems) {
            $failures++
            Write-Output "FAILED: ${page}: $line"
            $problems | ForEach-Object { Write-Output "    $_" }
        } else {
            Write-Output "${page}: $line"
        }
    }
}
if ($seen -eq 0) { Write-Output 'no command line found'; exit 1 }
if ($failures) { Write-Output "$failures command lines are wrong"; exit 1 }
