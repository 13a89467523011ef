# Counts the devices of a deployment tool's export by the lines that this
# release's recipes print, and prints one table: how many devices are off,
# without a settings file, on, without an answer (by reason) and unknown;
# then each device that is on, gave no answer or is unknown, one a line.
#
#   powershell.exe -NoProfile -ExecutionPolicy Bypass -File count-results.ps1 EXPORT...
#
# An EXPORT is a file of one device a row:
# - CSV or tab-separated, with a header: the device's name in a column such
#   as "Device name", "deviceName", "Computer Name" or "Host"; the recipes'
#   lines in any other column. Where a row holds lines from before and after
#   a remediation (Intune's pre-remediation detection output, remediation
#   error and post-remediation detection output), the latest one counts.
# - or text: each line the device's name, then a tab, a comma, a colon or
#   a space, then the recipe's line.
# A device in more than one row counts once, by its last row.
#
# Only the recipes' own lines count. A row that holds some other text where
# a line belongs is "unknown", never off; a device whose row holds no line
# at all gave no answer. The recipes' lines name the setting's state; this
# script reads nothing else, and decides nothing on a tool's own columns.
#
# Exit 0: the table is printed.
# Exit 1: an EXPORT can't be read, or holds no device; standard error says
#   why.
param([Parameter(Mandatory = $true, Position = 0, ValueFromRemainingArguments = $true)] [string[]] $Path)

# What a recipe's line says: State off, missing, on or no-answer, and the
# reason of no answer. $null for a text that no recipe prints.
function Read-RecipeLine([string] $Line) {
    $Line = $Line.Trim()
    # Switched, or off already: Intune's and Configuration Manager's scripts,
    # switch-off.ps1, .bat and .sh ("changed", "already fine"), the NSIS step.
    if ($Line -cmatch '^(QuickList is off( in .+)?|QuickList switched off in .+|QuickList was off already in .+|(QuickList: )?changed|(QuickList: )?already fine)$') {
        return @{ State = 'off' }
    }
    if ($Line -cmatch '^QuickList: no settings file( at .+, nothing to switch)?$') {
        return @{ State = 'missing' }
    }
    if ($Line -cmatch '^QuickList is on( in .+)?$') {
        return @{ State = 'on' }
    }
    # Every profile's count (the per-user scripts): any that failed is no
    # answer; else any on; else any off or switched; else none has the file.
    # switch-off.ps1 fails with the count inside its own words.
    $failed = $Line -cmatch '^failed: QuickList is not switched off in every profile \((.+)\)$'
    if ($failed) { $Line = $Matches[1] }
    if ($Line -cmatch '^(?:error: )?QuickList in (\d+) profiles: (\d+) (on|switched), (\d+) off, (\d+) missing, (\d+) failed(: .+)?$') {
        if ($failed -or [int] $Matches[6] -gt 0) { return @{ State = 'no-answer'; Why = "profiles that failed$($Matches[7])" } }
        if ($Matches[3] -eq 'on' -and [int] $Matches[2] -gt 0) { return @{ State = 'on' } }
        if ([int] $Matches[2] + [int] $Matches[4] -gt 0) { return @{ State = 'off' } }
        return @{ State = 'missing' }
    }
    if ($failed) { return $null }
    # No answer, and why: the reason in the parentheses that close the line
    # (a path may hold some of its own, as Program Files (x86) does), or
    # after the status, or the whole line.
    if ($Line -cmatch '^(error: no answer for |failed: QuickList is not switched off in )(.+)\)$') {
        $rest = $Matches[2]
        for ($at = $rest.IndexOf(' ('); $at -ge 0; $at = $rest.IndexOf(' (', $at + 1)) {
            $why = $rest.Substring($at + 2)
            $depth = 0
            foreach ($c in $why.ToCharArray()) {
                if ($c -eq '(') { $depth++ } elseif ($c -eq ')') { if (--$depth -lt 0) { break } }
            }
            if ($depth -eq 0) { return @{ State = 'no-answer'; Why = $why } }
        }
    }
    # switch-off.bat's, with quicklist-check's line where quicklist-off's
    # status was 0; the NSIS step's, with quicklist-check's status and line.
    if ($Line -cmatch '^failed: QuickList is not switched off in .+, (quicklist-off status \d+(?:; quicklist-check: .+)?)$') {
        return @{ State = 'no-answer'; Why = $Matches[1] }
    }
    if ($Line -cmatch '^QuickList: failed \((quicklist-off status \d+(?:; quicklist-check status \S+, .+)?)\), the setting is not known to be off$') {
        return @{ State = 'no-answer'; Why = $Matches[1] }
    }
    if ($Line -cmatch '^(error|failed): (.+)$') {
        return @{ State = 'no-answer'; Why = $Matches[2] }
    }
    $null
}

# Which of a row's columns comes later in a remediation: Intune's
# post-remediation detection output after the remediation's error, after
# the detection output before it.
function Get-Stage([string] $Column) {
    $name = $Column.ToLowerInvariant()
    if ($name -match 'post') { return 3 }
    if ($name -match 'remediation' -and $name -notmatch 'detection') { return 2 }
    1
}

# The rows of ansible-playbook's output (its default callback, without -v):
# each host's line where the playbook said one; the failure of a host where
# a task failed, and why; a host of the recap without either, with no line.
function Read-AnsibleOutput([string[]] $Lines) {
    $hosts = [ordered]@{}
    for ($i = 0; $i -lt $Lines.Count; $i++) {
        if ($Lines[$i] -cmatch '^ok: \[(.+)\] => \{$' -and $i + 1 -lt $Lines.Count -and
                $Lines[$i + 1] -cmatch '^\s*"msg": (".*")$') {
            $name = $Lines[$i].Substring(5, $Lines[$i].Length - 11)
            $hosts.Remove($name)
            $hosts[$name] = @{ Device = $name; Texts = @(@{ Stage = 1; Text = ($Matches[1] | ConvertFrom-Json) }) }
        } elseif ($Lines[$i] -cmatch '^fatal: \[(.+?)\]: (FAILED|UNREACHABLE)! => (\{.*\})$') {
            $name, $kind, $result = $Matches[1], $Matches[2], ($Matches[3] | ConvertFrom-Json)
            if ($kind -eq 'UNREACHABLE') {
                $why = "unreachable: $($result.msg)"
            } elseif ($result.msg -like 'failed: *') {
                $why = $result.msg.Substring(8)
            } else {
                # A program that ran: its name, status and line, as the
                # PowerShell recipes say it; one that did not start: why.
                $why = if ($result.start) {
                    "$(Split-Path -Leaf @($result.cmd)[0]) status $($result.rc), $($result.stderr)"
                } else {
                    "the program did not start: $($result.msg)"
                }
            }
            $hosts.Remove($name)
            $hosts[$name] = @{ Device = $name; Result = @{ State = 'no-answer'; Why = $why } }
        } elseif ($Lines[$i] -cmatch '^(\S+)\s+: ok=\d+' -and -not $hosts.Contains($Matches[1])) {
            $hosts[$Matches[1]] = @{ Device = $Matches[1]; Texts = @() }
        }
    }
    $hosts.Values
}

# The device column's names, as the tools spell them, without spaces,
# dashes or underscores, in lower case.
$deviceColumns = 'devicename', 'device', 'computername', 'computer', 'machinename', 'machine', 'hostname',
    'host', 'assetname', 'resourcename', 'name'

# Each device's last row: Device, and the texts that its row has where a
# recipe's line belongs, each with the stage of its column.
$rows = [Collections.Generic.List[object]]::new()
foreach ($file in $Path) {
    try {
        $text = [IO.File]::ReadAllText((Resolve-Path -LiteralPath $file -ErrorAction Stop).ProviderPath)
    } catch {
        [Console]::Error.WriteLine("count-results.ps1: $file can't be read: $($_.Exception.Message)")
        exit 1
    }
    $lines = @($text -split '\r?\n' | Where-Object { $_.Trim() })
    if (-not $lines) {
        [Console]::Error.WriteLine("count-results.ps1: $file holds no device")
        exit 1
    }
    if ($lines -match '^PLAY RECAP \*') {
        Read-AnsibleOutput $lines | ForEach-Object { $rows.Add($_) }
        continue
    }
    $delimiter = if ($lines[0].Contains("`t")) { "`t" } else { ',' }
    $header = @(($lines[0] | ConvertFrom-Csv -Delimiter $delimiter -Header (1..200)).PSObject.Properties |
        Where-Object { $_.Value } | ForEach-Object { $_.Value })
    $device = $header | Where-Object { ($_ -replace '[\s_-]', '').ToLowerInvariant() -in $deviceColumns } |
        Sort-Object { [array]::IndexOf($deviceColumns, ($_ -replace '[\s_-]', '').ToLowerInvariant()) } |
        Select-Object -First 1
    if ($device) {
        # The whole text, as a cell may hold lines of its own (a script's
        # error, say), from the header on.
        $table = @($text.TrimStart() | ConvertFrom-Csv -Delimiter $delimiter)
        # The columns where a recipe's line belongs: those that hold one in
        # some row, and those that the tool names as output or error.
        $columns = @($header | Where-Object {
            $column = $_
            $column -ne $device -and ($column -match 'output|error' -or
                ($table | Where-Object { Read-RecipeLine "$($_.$column)" } | Select-Object -First 1))
        })
        foreach ($row in $table) {
            $rows.Add(@{ Device = "$($row.$device)".Trim(); Texts = @(foreach ($column in $columns) {
                @{ Stage = Get-Stage $column; Text = "$($row.$column)".Trim() }
            }) })
        }
    } else {
        foreach ($line in $lines) {
            if ($line -match '^\s*([^\s,:]+)\s*[\t,:]?\s*(.*)$') {
                $rows.Add(@{ Device = $Matches[1]; Texts = @(@{ Stage = 1; Text = $Matches[2].Trim().Trim('"') }) })
            }
        }
    }
}

# Each device by its last row; in the row, the latest stage that holds a
# text, and of its texts the one furthest from off: unknown, then no
# answer, then on.
$rank = @{ 'off' = 0; 'missing' = 1; 'on' = 2; 'no-answer' = 3; 'unknown' = 4 }
$devices = [ordered]@{}
foreach ($row in $rows) {
    if (-not $row.Device) { continue }
    $result = $row.Result
    if (-not $result) {
        $latest = 0
        foreach ($entry in $row.Texts) {
            if ($entry.Text -and $entry.Stage -gt $latest) { $latest = $entry.Stage }
        }
        foreach ($entry in $row.Texts) {
            if (-not $entry.Text -or $entry.Stage -ne $latest) { continue }
            # The line that a tool shows is its last.
            $line = @($entry.Text -split '\r?\n' | Where-Object { $_.Trim() })[-1]
            $read = Read-RecipeLine $line
            if (-not $read) { $read = @{ State = 'unknown'; Why = $line } }
            if (-not $result -or $rank[$read.State] -gt $rank[$result.State]) { $result = $read }
        }
    }
    if (-not $result) { $result = @{ State = 'no-answer'; Why = 'no line in the export' } }
    $devices[$row.Device] = $result
}
if (-not $devices.Count) {
    [Console]::Error.WriteLine("count-results.ps1: $($Path -join ', ') holds no device")
    exit 1
}

$names = [ordered]@{ 'off' = 'off'; 'missing' = 'no settings file'; 'on' = 'on'; 'no-answer' = 'no answer';
    'unknown' = 'unknown' }
$all = @($devices.GetEnumerator())
Write-Output 'devices  QuickList'
foreach ($state in $names.Keys) {
    Write-Output ('{0,7}  {1}' -f @($all | Where-Object { $_.Value.State -eq $state }).Count, $names[$state])
}
Write-Output ('{0,7}  in all' -f $all.Count)
$noAnswer = @($all | Where-Object { $_.Value.State -eq 'no-answer' })
if ($noAnswer) {
    Write-Output ''
    Write-Output 'devices  no answer, by reason'
    $noAnswer | Group-Object { $_.Value.Why } | Sort-Object Count -Descending | ForEach-Object {
        Write-Output ('{0,7}  {1}' -f $_.Count, $_.Name)
    }
}
$listed = @(foreach ($state in 'on', 'no-answer', 'unknown') { $all | Where-Object { $_.Value.State -eq $state } })
if ($listed) {
    Write-Output ''
    foreach ($entry in $listed) {
        $why = if ($entry.Value.Why) { ": $($entry.Value.Why)" } else { '' }
        Write-Output "$($names[$entry.Value.State]): $($entry.Key)$why"
    }
}
exit 0
