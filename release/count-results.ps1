# Counts the devices of a deployment tool's export by the lines that this
# release's recipes print, and prints one table: how many devices are off,
# without a settings file, off or without one (a baseline's compliant
# device, whose line its report does not keep), on, without an answer (by
# reason) and unknown; then each device that is on, gave no answer or is
# unknown, one a line, with its reason (of a device on after a remediation
# that failed, the remediation's).
# With -AsObject it writes one object a device instead, for Export-Csv or
# Where-Object: Device, Id, State, Reason, Time (of the run that counts) and
# Source (the file and row it was read from).
#
#   powershell.exe -NoProfile -ExecutionPolicy Bypass -File count-results.ps1 EXPORT... [-Culture NAME] [-ExpectedFile FILE] [-AsObject]
#
# With the group's devices (-ExpectedFile: one name or ID a line, or a
# table with a device's or an ID's column; -Expected: names, IDs or
# objects with them), those that no device counted has by name or ID are
# "not in the export", counted and listed.
#
# It reads these exports, and refuses any other file, with why:
# - A table (CSV) with a header: comma-, semicolon- or tab-separated, or as
#   its "sep=" first line says; one device a row, in a column of $deviceColumns;
#   the recipes' lines in the columns of $lineColumns (Intune's detection
#   output before a remediation, the remediation's error and the detection
#   output after it: the latest that holds a line counts); any other column
#   (a tool's rule, its own state) is never read as a line. The device's ID
#   and the run's time are read from $idColumns and $timeColumns where the
#   table has them; the columns in any order. Above the header, Windows
#   PowerShell's "#TYPE" line, and a report server's text boxes and
#   summary tables (blocks of any size, each ended by a blank line), are
#   passed over: the header has a device's column and a line's.
# - Microsoft Graph's JSON of a remediation's deviceRunStates: one page (an
#   object with a "value" array) or an array of pages, managedDevice
#   expanded; every page of a listing, in its order (one whose last page
#   has an @odata.nextLink, or whose items differ from its @odata.count,
#   is refused).
# - Objects from the pipeline, with properties named as a table's columns:
#   the Graph SDK's run states (-ExpandProperty managedDevice), or
#   Import-Csv's rows.
# - Text, one device a line: its name, then a tab or ": ", then a recipe's
#   line, nothing else.
# - ansible-playbook's output of switch-off.yml or switch-off-windows.yml:
#   its default callback, with its json or yaml result format, or its json
#   callback; colour codes are removed.
# A file is UTF-8, with or without a byte order mark, or UTF-16 with one;
# one that is not UTF-8 is read as Windows-1252, with a warning. A time is
# read as written: ISO 8601, or a culture's date and time, its day and
# month in the order of -Culture (the culture that exported the file),
# else in the one that a date of the file shows by a field above 12;
# never guessed.
#
# A device is keyed by its ID where the export has one, else by its name
# (a run without an ID joins the one device of its name that has one), and
# counts by its latest run: the run with the latest time, whatever the
# rows' order. Where runs of a device are equally late, or one has no time
# to tell, and they disagree, the device is no answer.
#
# Only the recipes' own lines count. In a table's or Graph's line columns,
# some other text is "unknown", never off; a device whose run holds no line
# at all gave no answer.
#
# Exit 0: the table (or the objects) is written.
# Exit 1: an EXPORT (or the pipeline) can't be read, is none of the above,
#   or holds no device; or -Culture names no culture, or -ExpectedFile
#   can't be read or names no device. Standard error says why, where, and
#   what to give or pass instead.
param(
    [Parameter(Position = 0, ValueFromRemainingArguments = $true)] [string[]] $Path,
    [Parameter(ValueFromPipeline = $true)] [object] $InputObject,
    [string] $Culture,
    [object[]] $Expected,
    [string] $ExpectedFile,
    [switch] $AsObject)
$ErrorActionPreference = 'Stop'
$piped = @($input)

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

# A table's columns, by name in lower case without spaces, dashes, dots or
# underscores, and without a report server's "Details_Table0_" before it.
# The device's name, the first of these that the header has: Intune's,
# Configuration Manager's (its reports' and SQL views'), PowerShell's
# remoting and Ansible's.
$deviceColumns = 'devicename', 'manageddevicename', 'netbiosname0', 'netbiosname', 'computername', 'computer',
    'machinename', 'systemname', 'pscomputername', 'inventoryhostname', 'hostname', 'host', 'device',
    'resourcename', 'assetname', 'name0', 'name'
# The device's ID: Intune's device ID, Configuration Manager's resource ID.
$idColumns = 'deviceid', 'manageddeviceid', 'intunedeviceid', 'resourceid', 'machineid'
# The run's time.
$timeColumns = 'laststateupdatedatetime', 'modifiedtime', 'lastcompliancemessagetime', 'lastevaluationtime',
    'lastsyncdatetime'
# A Configuration Manager baseline's compliance, whose report keeps no
# line of a compliant device: "Compliant" there is off or no settings file.
$complianceColumns = 'compliancestate', 'compliancestatename', 'currentcompliancestate'
# Where a recipe's line is, and its stage: 1 the detection (or the one run
# of a script), 2 a remediation, 3 the detection after it.
# Graph's names, then the Device status view's own ("Pre-remediation
# detection output"), then Configuration Manager's and others'.
$lineColumns = @{
    'preremediationdetectionscriptoutput' = 1; 'preremediationdetectionscripterror' = 1; 'remediationscripterror' = 2
    'postremediationdetectionscriptoutput' = 3; 'postremediationdetectionscripterror' = 3
    'preremediationdetectionoutput' = 1; 'preremediationdetectionerror' = 1; 'remediationerror' = 2
    'postremediationdetectionoutput' = 3; 'postremediationdetectionerror' = 3
    'currentvalue' = 1; 'discoveredvalue' = 1; 'actualvalue' = 1; 'value' = 1; 'output' = 1; 'line' = 1
}

function Get-ColumnKey([string] $Name) {
    ($Name.ToLowerInvariant() -replace '[\s_.-]', '') -replace '^detailstable0', ''
}

# A run's time, as written: a DateTime that the JSON reader made; ISO 8601
# (2027-01-31T08:00:00Z, 2027-01-31 08:00:00.000) or a year-first date
# (2027/01/31 8:00:00); or a date of day and month whose order is not
# written (9/1/2027 8:00:00 am, 09.01.2027 08:00): its fields, for
# Resolve-Times to put in the order that -Culture or the file's own dates
# give. A time without an offset is taken as UTC, as every tool here
# writes one. $null where the cell is empty.
# A class's static methods, as a call of one costs a tenth of a
# function's, and a large tenant's export reads a time a row.
class RunTime {
    static [string[]] $Forms = 'yyyy-MM-ddTHH:mm:ss.FFFFFFFK', 'yyyy-MM-dd HH:mm:ss.FFFFFFFK', 'yyyy-MM-ddTHH:mmK', 'yyyy-MM-dd HH:mmK'
    # A date, then the time of day: 24-hour, or 12-hour with am or pm as
    # the cultures write it (AM, am, a.m.).
    static [string] $Clock = ',?\s+(\d{1,2})[:.](\d{2})(?:[:.](\d{2}))?(?:\s*([AaPp])\.?\s?[Mm]\.?)?$'
    static [regex] $YearFirst = [regex]::new('^(\d{4})([./-])(\d{1,2})\2(\d{1,2})' + [RunTime]::Clock, 'IgnoreCase')
    static [regex] $YearLast = [regex]::new('^(\d{1,2})([./-])(\d{1,2})\2(\d{4})' + [RunTime]::Clock, 'IgnoreCase')

    static [object] Read($Value, [string] $Where) {
        if ($Value -is [datetime]) { return [DateTimeOffset]::new($Value.ToUniversalTime()) }
        $text = "$Value".Trim()
        if (-not $text) { return $null }
        $time = [DateTimeOffset]::MinValue
        if ([DateTimeOffset]::TryParseExact($text, [RunTime]::Forms, [Globalization.CultureInfo]::InvariantCulture,
                [Globalization.DateTimeStyles]::AssumeUniversal, [ref] $time)) {
            return $time
        }
        $m = [RunTime]::YearFirst.Match($text)
        if ($m.Success) {
            return [RunTime]::Of($m.Groups[1].Value, $m.Groups[3].Value, $m.Groups[4].Value, $m.Groups[5].Value, $m.Groups[6].Value,
                $m.Groups[7].Value, $m.Groups[8].Value, $text, $Where)
        }
        $m = [RunTime]::YearLast.Match($text)
        if ($m.Success) {
            return @{ Text = $text; Where = $Where; First = [int] $m.Groups[1].Value; Second = [int] $m.Groups[3].Value
                Year = $m.Groups[4].Value; Hour = $m.Groups[5].Value; Minute = $m.Groups[6].Value; Seconds = $m.Groups[7].Value
                Half = $m.Groups[8].Value }
        }
        throw "$Where, its time `"$text`" is in no form read here (2027-01-31T08:00:00Z, 2027-01-31 08:00:00, or a culture's date and time such as 31/01/2027 8:00:00 am): export the runs with their times as the tool gives them, or without the time column"
    }

    # The time of those fields; refused where they name no time (a 13th
    # month, a 25th hour, 13 pm).
    static [DateTimeOffset] Of([string] $Year, [string] $Month, [string] $Day, [string] $Hour, [string] $Minute, [string] $Seconds,
            [string] $Half, [string] $Text, [string] $Where) {
        $h = [int] $Hour
        if ($Half) {
            if ($h -lt 1 -or $h -gt 12) { $h = 99 } elseif ($Half -match '[Pp]') { $h = $h % 12 + 12 } else { $h = $h % 12 }
        }
        try {
            return [DateTimeOffset]::new([int] $Year, [int] $Month, [int] $Day, $h, [int] $Minute, [int] "0$Seconds", [TimeSpan]::Zero)
        } catch {
            throw "$Where, its time `"$Text`" is no date and time read as year $Year, month $Month, day $Day"
        }
    }
}

# The culture that -Culture names, or a refusal that says what to pass.
function Get-NamedCulture([string] $Name) {
    $culture = [Globalization.CultureInfo]::GetCultures([Globalization.CultureTypes]::AllCultures) |
        Where-Object { $_.Name -eq $Name -and $_.Name } | Select-Object -First 1
    if (-not $culture) {
        [Console]::Error.WriteLine("count-results.ps1: -Culture $Name names no culture: pass the name of the one whose date and time the export holds, such as en-AU, en-GB, de-DE or en-US")
        exit 1
    }
    $culture
}

# A file's runs with their times put in order: each date of day and month
# read in the order of -Culture, else in the one that the file's own dates
# show by a field above 12; a file that shows both orders, or neither, is
# refused, with the row and what to pass.
function Resolve-Times($Runs, $Culture) {
    $open = @(foreach ($run in $Runs) { if ($run.Time -is [hashtable]) { $run } })
    if (-not $open) { return $Runs }
    if ($Culture) {
        $pattern = $Culture.DateTimeFormat.ShortDatePattern
        $dayFirst = $pattern.IndexOf('d') -lt $pattern.IndexOf('M')
        $order = "-Culture $($Culture.Name)'s order"
    } else {
        $dayShown = $open | Where-Object { $_.Time.First -gt 12 } | Select-Object -First 1
        $monthShown = $open | Where-Object { $_.Time.Second -gt 12 } | Select-Object -First 1
        if ($dayShown -and $monthShown) {
            throw "$($dayShown.Time.Where) writes its day first (`"$($dayShown.Time.Text)`") and $($monthShown.Time.Where) its month first (`"$($monthShown.Time.Text)`"): export the runs again in one culture, or pass -Culture with the one that wrote most of them"
        }
        if (-not $dayShown -and -not $monthShown) {
            throw "$($open[0].Time.Where), its time `"$($open[0].Time.Text)`" may be day first or month first, and no date in the file has a field above 12 to tell: pass -Culture with the culture of the machine that exported it, such as -Culture en-AU (day first) or -Culture en-US (month first)"
        }
        $dayFirst = [bool] $dayShown
        $order = if ($dayFirst) { "the order of $($dayShown.Time.Where) (day first)" } else { "the order of $($monthShown.Time.Where) (month first)" }
    }
    foreach ($run in $open) {
        $t = $run.Time
        $day, $month = if ($dayFirst) { $t.First, $t.Second } else { $t.Second, $t.First }
        try {
            $run.Time = [RunTime]::Of($t.Year, $month, $day, $t.Hour, $t.Minute, $t.Seconds, $t.Half, $t.Text, $t.Where)
        } catch {
            throw "$($_.Exception.Message), in $order`: pass -Culture with the culture of the machine that exported it"
        }
    }
    $Runs
}

# The text of a file: by its byte order mark, else UTF-8, else Windows-1252
# with a warning. A zip, or UTF-16 without its mark, is refused.
function Read-ExportText([string] $File, [byte[]] $Bytes) {
    if ($Bytes.Length -ge 4 -and $Bytes[0] -eq 0x50 -and $Bytes[1] -eq 0x4B -and $Bytes[2] -eq 3 -and $Bytes[3] -eq 4) {
        throw 'it is a zip: give the file inside it'
    }
    try {
        if ($Bytes.Length -ge 3 -and $Bytes[0] -eq 0xEF -and $Bytes[1] -eq 0xBB -and $Bytes[2] -eq 0xBF) {
            return [Text.UTF8Encoding]::new($false, $true).GetString($Bytes, 3, $Bytes.Length - 3)
        }
        if ($Bytes.Length -ge 2 -and $Bytes[0] -eq 0xFF -and $Bytes[1] -eq 0xFE) {
            return [Text.UnicodeEncoding]::new($false, $false, $true).GetString($Bytes, 2, $Bytes.Length - 2)
        }
        if ($Bytes.Length -ge 2 -and $Bytes[0] -eq 0xFE -and $Bytes[1] -eq 0xFF) {
            return [Text.UnicodeEncoding]::new($true, $false, $true).GetString($Bytes, 2, $Bytes.Length - 2)
        }
    } catch [Text.DecoderFallbackException] {
        throw 'its text is not what its byte order mark says'
    }
    if ([Array]::IndexOf($Bytes, [byte] 0) -ge 0) {
        throw 'it holds NUL bytes: UTF-16 without a byte order mark, or not text; save it as UTF-8, or as UTF-16 ("Unicode") with its mark'
    }
    try {
        return [Text.UTF8Encoding]::new($false, $true).GetString($Bytes)
    } catch [Text.DecoderFallbackException] {
        [Console]::Error.WriteLine("count-results.ps1: warning: $File is not UTF-8: read as Windows-1252 (Western European)")
        return [Text.Encoding]::GetEncoding(1252).GetString($Bytes)
    }
}

# A run of a device: its name, its ID or '', its time or $null, where in
# its file it was read, and either its texts where a recipe's line belongs
# or a Result that its tool's own words decided. Its texts are one string:
# whether a baseline said the device is compliant, then each text with its
# stage and length, so that the runs that say the same are read once, and
# only the runs that count are read at all.
# A run's place among all runs read orders the devices and their runs.
class Run {
    [string] $Device
    [string] $Id
    [object] $Time
    [string] $Source
    [string] $Texts
    [object] $Result
    [long] $Order
    # The result of each texts read so far (Get-RunResult): a large
    # tenant's runs say few different things.
    static [Collections.Generic.Dictionary[string, object]] $ResultOfTexts = [Collections.Generic.Dictionary[string, object]]::new()

    static [Run] Create([string] $Device, [string] $Id, $Time, [string] $Where, [string] $Texts, $Result) {
        $run = [Run]::new()
        $run.Device = $Device
        $run.Id = $Id
        $run.Time = $Time
        $run.Source = $Where
        $run.Texts = $Texts
        $run.Result = $Result
        return $run
    }

    static [bool] Has($Object, [string] $Name) {
        return $null -ne $Object -and $Object.PSObject.Properties.Name -contains $Name
    }

    # A run of Graph's deviceHealthScriptDeviceState, one a device; its
    # properties of a recipe's line ($Columns) at their stages.
    static [Run] FromGraph($State, [string] $Where, [string[]] $Columns, [int[]] $Stages, [string[]] $LineTexts) {
        if ($State -is [string] -or $State.managedDevice -is [string]) {
            throw "$Where holds the text `"$(if ($State -is [string]) { $State } else { $State.managedDevice })`" where Graph has an object, as ConvertTo-Json writes it at its default -Depth of 2: save the pages again with ConvertTo-Json -Depth 10"
        }
        # Whether it has a property, asked only where its value is $null:
        # the question costs more than the rest of the item.
        if ($null -eq $State.detectionState -and -not [Run]::Has($State, 'detectionState')) {
            throw "$Where is no deviceHealthScriptDeviceState (it has no detectionState): list a remediation's deviceRunStates (deviceManagement/deviceHealthScripts/ID/deviceRunStates)"
        }
        $managed = $State.managedDevice
        if ($null -eq $managed -and [Run]::Has($State, 'managedDevice')) {
            throw "$Where, $($State.id), has a managedDevice of null, as Graph gives it for a device enrolled no longer (deleted or retired since its run): no device can be named for it; remove the item, or list the runs again"
        }
        if (-not $managed -or -not $managed.deviceName) {
            throw "$Where has no managedDevice with its deviceName: list deviceRunStates with `$expand=managedDevice(`$select=id,deviceName)"
        }
        for ($t = 0; $t -lt $Columns.Count; $t++) { $LineTexts[$t] = "$($State.($Columns[$t]))".Trim() }
        return [Run]::Create($managed.deviceName, "$($managed.id)", [RunTime]::Read($State.lastStateUpdateDateTime, $Where), $Where,
            [Run]::Texts($Stages, $LineTexts, $false), $null)
    }

    static [string] Texts([int[]] $Stages, [string[]] $Texts, [bool] $Compliant) {
        $all = [Text.StringBuilder]::new($(if ($Compliant) { 'c' } else { '-' }))
        for ($i = 0; $i -lt $Stages.Count; $i++) {
            $null = $all.Append($Stages[$i]).Append(' ').Append($Texts[$i].Length).Append(' ').Append($Texts[$i])
        }
        return $all.ToString()
    }

    # Those texts again, each as @{ Stage; Text }.
    static [object[]] Entries([string] $Texts) {
        $entries = [Collections.Generic.List[object]]::new()
        $at = 1
        while ($at -lt $Texts.Length) {
            $space = $Texts.IndexOf(' ', $at)
            $stage = [int] $Texts.Substring($at, $space - $at)
            $next = $Texts.IndexOf(' ', $space + 1)
            $length = [int] $Texts.Substring($space + 1, $next - $space - 1)
            $entries.Add(@{ Stage = $stage; Text = $Texts.Substring($next + 1, $length) })
            $at = $next + 1 + $length
        }
        return $entries.ToArray()
    }
}

# The cells of one line of a table.
function Split-TableLine([string] $Line, [string] $Delimiter) {
    $row = $Line | ConvertFrom-Csv -Delimiter $Delimiter -Header (1..1000)
    @($row.PSObject.Properties | Where-Object { $null -ne $_.Value } | ForEach-Object { $_.Value })
}

# The delimiters under which a line is a header with a device column (and,
# with -WithLines, a column of the recipes' lines): of comma, semicolon and
# tab, the one that splits it into most cells, or $null; given one, that
# one or $null.
function Find-HeaderDelimiter([string] $Line, [string[]] $Delimiters = (',', ';', "`t"), [switch] $WithLines) {
    $best, $most = $null, 0
    foreach ($delimiter in $Delimiters) {
        $keys = @(Split-TableLine $Line $delimiter | ForEach-Object { Get-ColumnKey $_ })
        if (($keys | Where-Object { $_ -in $deviceColumns }) -and $keys.Count -gt $most -and
                (-not $WithLines -or ($keys | Where-Object { $lineColumns.ContainsKey($_) }))) {
            $best, $most = $delimiter, $keys.Count
        }
    }
    $best
}

# A table's records where each is one line of plain fields, each unquoted,
# or quoted whole with "" for a quote: a large tenant's export, split here
# as ConvertFrom-Csv splits it, at a small part of its cost. A table with
# any other line (a field over lines, a quote inside a field, a blank or
# a "#" line, which ConvertFrom-Csv reads in ways of its own) is left to
# ConvertFrom-Csv whole.
class CsvRecords {
    [char] $Delimiter
    [int] $Width
    [regex] $Record
    [regex] $Field

    CsvRecords([string] $Delimiter, [int] $Width) {
        $this.Delimiter = $Delimiter
        $this.Width = $Width
        $d = [regex]::Escape($Delimiter)
        $cell = '(?:"((?:[^"\r]|"")*)"|([^"\r' + $d + ']*))'
        $this.Record = [regex]::new('^' + $cell + '(?:' + $d + $cell + ')*$')
        $this.Field = [regex]::new('\G' + $cell + '(' + $d + ')?')
    }

    [bool] AllPlain([string[]] $Lines, [int] $From) {
        for ($i = $From; $i -lt $Lines.Count; $i++) {
            $line = $Lines[$i]
            if (-not $line) { continue }
            if (-not $line.Trim() -or $line[0] -eq '#' -or $line.Contains("`r")) { return $false }
            if ($line.Contains('"') -and -not $this.Record.IsMatch($line)) { return $false }
        }
        return $true
    }

    # Its cells, as many as the header has: $null where the line ends first.
    [string[]] Split([string] $Line) {
        $cells = [string[]]::new($this.Width)
        if (-not $Line.Contains('"')) {
            $fields = $Line.Split($this.Delimiter)
            [Array]::Copy($fields, $cells, [Math]::Min($fields.Count, $this.Width))
            return $cells
        }
        $m = $this.Field.Match($Line)
        for ($i = 0; $i -lt $this.Width; $i++) {
            if ($m.Groups[1].Success) { $cells[$i] = $m.Groups[1].Value.Replace('""', '"') } else { $cells[$i] = $m.Groups[2].Value }
            if (-not $m.Groups[3].Success) { break }
            $m = $m.NextMatch()
        }
        return $cells
    }
}

# A table's runs, from its header at $At (a line index) on.
function Read-Table([string[]] $Lines, [int] $At, [string] $Delimiter) {
    $keys = @(Split-TableLine $Lines[$At] $Delimiter | ForEach-Object { Get-ColumnKey $_ })
    $device = $deviceColumns | Where-Object { $_ -in $keys } | Select-Object -First 1
    $id = $idColumns | Where-Object { $_ -in $keys } | Select-Object -First 1
    $timeColumn = $timeColumns | Where-Object { $_ -in $keys } | Select-Object -First 1
    $complianceAt = [array]::IndexOf($keys, ($complianceColumns | Where-Object { $_ -in $keys } | Select-Object -First 1))
    $texts = @(for ($i = 0; $i -lt $keys.Count; $i++) { if ($lineColumns.ContainsKey($keys[$i])) { $i } })
    if (-not $texts.Count) {
        throw "line $($At + 1), its header has no column of the recipes' lines (such as preRemediationDetectionScriptOutput or CurrentValue): $($Lines[$At]); export the column that holds the script's output (a remediation's Device status, a baseline's values)"
    }
    $deviceAt, $idAt, $timeAt = [array]::IndexOf($keys, $device), [array]::IndexOf($keys, $id), [array]::IndexOf($keys, $timeColumn)
    $stages = [int[]] @(foreach ($i in $texts) { $lineColumns[$keys[$i]] })
    $lineTexts = [string[]]::new($texts.Count)
    $plain = [CsvRecords]::new($Delimiter, $keys.Count)
    $split = $plain.AllPlain($Lines, $At + 1)
    if ($split) {
        $records = $Lines
        $first = $At + 1
    } else {
        # Each column by its place, as a header may name two alike.
        $names = @(for ($i = 0; $i -lt $keys.Count; $i++) { "c$i" })
        $body = ($Lines[($At + 1)..($Lines.Count)] -join "`n")
        $records = @($body | ConvertFrom-Csv -Delimiter $Delimiter -Header $names)
        $first = 0
    }
    $row = 0
    for ($r = $first; $r -lt $records.Count; $r++) {
        if ($split) {
            if (-not $records[$r]) { continue }
            $cells = $plain.Split($records[$r])
        } else {
            $cells = [string[]] @(foreach ($property in $records[$r].PSObject.Properties) { $property.Value })
        }
        $row++
        $where = "row $row under its header"
        $name = "$($cells[$deviceAt])".Trim()
        if (-not $name) {
            if (-not ((@(foreach ($cell in $cells) { "$cell".Trim() })) -join '')) { continue }
            throw "$where has no device name: export the devices' names with their lines, or remove the row"
        }
        $time = if ($timeAt -ge 0) { [RunTime]::Read($cells[$timeAt], $where) } else { $null }
        $deviceId = if ($idAt -ge 0) { "$($cells[$idAt])".Trim() } else { '' }
        for ($t = 0; $t -lt $texts.Count; $t++) { $lineTexts[$t] = "$($cells[$texts[$t]])".Trim() }
        $compliant = $complianceAt -ge 0 -and "$($cells[$complianceAt])".Trim() -eq 'Compliant'
        $latestRuns.Take([Run]::Create($name, $deviceId, $time, $where, [Run]::Texts($stages, $lineTexts, $compliant), $null))
    }
}

# Text, one device a line.
function Read-DeviceLines([string[]] $Lines) {
    for ($i = 0; $i -lt $Lines.Count; $i++) {
        if (-not $Lines[$i].Trim()) { continue }
        $where = "line $($i + 1)"
        if ($Lines[$i] -notmatch '^([^\s:]+)(?:\t|: )(.*)$') {
            throw "$where is neither a table's header with a device column (such as deviceName or Netbios_Name0) nor DEVICE: LINE: $($Lines[$i]); name the device's column as the reference lists, or give one device a line"
        }
        $name, $line = $Matches[1], $Matches[2].Trim()
        $result = if ($line) { Read-RecipeLine $line } else { @{ State = 'no-answer'; Why = 'no line in the export' } }
        if (-not $result) {
            throw "$where holds no recipe's line after its device's name: $($Lines[$i]); give each device's line as the recipe printed it, in full"
        }
        [Run]::Create($name, '', $null, $where, '', $result)
    }
}

# What to do where a listing of Graph's pages is not whole.
$everyPage = 'give every page of the listing, in its order: Get-MgBetaDeviceManagementDeviceHealthScriptDeviceRunState with -All, or each @odata.nextLink followed until a page has none'

# The listing whose last page so far had an @odata.nextLink: its page
# runs on in the next page given, in this file or the next. Its items are
# counted against its @odata.count, where a page has one.
$graphListing = $null

# Graph's deviceHealthScriptDeviceState, one a device; its properties of
# a recipe's line at their stages in $lineColumns. A listing that ends in
# a page with an @odata.nextLink, or holds another number of items than
# its @odata.count, is refused: its devices are not all there.
function Read-GraphPages($Pages, [string] $File, [int] $Before = 0) {
    $columns = [string[]] ('preRemediationDetectionScriptOutput', 'preRemediationDetectionScriptError', 'remediationScriptError',
        'postRemediationDetectionScriptOutput', 'postRemediationDetectionScriptError')
    $stages = [int[]] @(foreach ($column in $columns) { $lineColumns[(Get-ColumnKey $column)] })
    $lineTexts = [string[]]::new($columns.Count)
    $page = $Before
    foreach ($json in $Pages) {
        $page++
        if (-not $json -or -not ($json.PSObject.Properties.Name -contains 'value')) {
            throw "page $page is JSON without a `"value`" array: neither a Graph page of deviceRunStates nor Ansible's json callback; give the pages as Graph returns them, or ansible-playbook's output"
        }
        $names = $json.PSObject.Properties.Name
        if (-not $script:graphListing) { $script:graphListing = @{ Held = 0; Said = $null; Context = $json.'@odata.context' } }
        $listing = $script:graphListing
        if ($names -contains '@odata.context' -and $listing.Context -and $json.'@odata.context' -ne $listing.Context) {
            throw "page $page is of another listing ($($json.'@odata.context')) than the page before it, whose @odata.nextLink leads to a page not given: $everyPage"
        }
        $listing.Held += @($json.value).Count
        if ($names -contains '@odata.count') {
            if ($null -ne $listing.Said -and $listing.Said -ne [long] $json.'@odata.count') {
                throw "page $page has @odata.count $($json.'@odata.count'), the pages before it $($listing.Said): $everyPage"
            }
            $listing.Said = [long] $json.'@odata.count'
        }
        if ($names -contains '@odata.nextLink' -and $json.'@odata.nextLink') {
            $listing.Where = "$File, page $page"
        } else {
            $script:graphListing = $null
            if ($null -ne $listing.Said -and $listing.Said -ne $listing.Held) {
                $missing = if ($listing.Said -gt $listing.Held) { "$($listing.Said - $listing.Held) missing" } else { "$($listing.Held - $listing.Said) more than it says" }
                throw "page $page ends a listing whose @odata.count is $($listing.Said), and its pages hold $($listing.Held) items, $missing`: $everyPage"
            }
        }
        $item = 0
        foreach ($state in @($json.value)) {
            $latestRuns.Take([Run]::FromGraph($state, "page $page, value[$item]", $columns, $stages, $lineTexts))
            $item++
        }
    }
}

# Where each object of a JSON array is in its text, as Graph's pages of a
# listing are: each page is read and counted before the next, so that a
# large tenant's pages are never all held at once. $null where the text is
# any other JSON, or holds what JSON's strict form has not (comments,
# quotes of '), which ConvertFrom-Json reads whole.
$jsonObject = [regex]::new('\G\s*(\{(?>[^{}"/'']+|"(?>[^"\\]+|\\.)*"|(?<open>\{)|(?<-open>\}))*(?(open)(?!))\})\s*([,\]])')
function Split-JsonArray([string] $Text) {
    $at = $Text.IndexOf('[')
    if ($at -lt 0 -or $Text.Substring(0, $at).Trim()) { return $null }
    $objects = [Collections.Generic.List[Text.RegularExpressions.Group]]::new()
    $at++
    do {
        $match = $jsonObject.Match($Text, $at)
        if (-not $match.Success) { return $null }
        $objects.Add($match.Groups[1])
        $at = $match.Index + $match.Length
    } while ($match.Groups[2].Value -eq ',')
    if ($Text.Substring($at).Trim()) { return $null }
    , $objects
}

# A file's JSON, whole; or a refusal that says why it can't be read.
function ConvertFrom-ExportJson([string] $Text) {
    try { $Text | ConvertFrom-Json } catch { throw "it is not JSON that can be read: $($_.Exception.Message); save it again whole, as Graph or Ansible wrote it" }
}

# Graph's pages of the text, one at a time. A page that ConvertFrom-Json
# can't read refuses the file as the whole text does, with where in it;
# so does one after a page that is refused.
function Read-GraphArray([Collections.Generic.List[Text.RegularExpressions.Group]] $Pages, [string] $Text, [string] $File) {
    for ($p = 0; $p -lt $Pages.Count; $p++) {
        try { $json = $Pages[$p].Value | ConvertFrom-Json } catch { $null = ConvertFrom-ExportJson $Text; $null = ConvertFrom-ExportJson $Pages[$p].Value }
        $Pages[$p] = $null
        try {
            Read-GraphPages @($json) $File $p
        } catch {
            $refusal = $_
            for ($q = $p + 1; $q -lt $Pages.Count; $q++) {
                try { $null = $Pages[$q].Value | ConvertFrom-Json } catch { $null = ConvertFrom-ExportJson $Text; $null = ConvertFrom-ExportJson $Pages[$q].Value }
            }
            throw $refusal
        }
    }
}

# The text of the first of the columns that holds one.
function Get-FirstValue($Values, [string[]] $Columns) {
    foreach ($column in $Columns) {
        $text = "$($Values[$column])".Trim()
        if ($text) { return $text }
    }
    ''
}

# Objects from the pipeline, one run each, with properties named as a
# table's columns are: such as the Graph SDK's run states, listed with
# -ExpandProperty managedDevice (the device in ManagedDevice), or
# Import-Csv's rows.
function Read-Objects($Objects) {
    $index = 0
    foreach ($object in $Objects) {
        $index++
        $where = "object $index"
        if ($object -is [string]) {
            throw "$where is a text, not an object: give the file's path instead of its lines"
        }
        $values = @{}
        foreach ($property in $object.PSObject.Properties) {
            $key = Get-ColumnKey $property.Name
            if (-not $values.ContainsKey($key)) { $values[$key] = $property.Value }
        }
        $device = $values['manageddevice']
        $name = Get-FirstValue $values $deviceColumns
        if (-not $name -and $device) { $name = "$($device.DeviceName)".Trim() }
        $id = Get-FirstValue $values $idColumns
        if (-not $id -and $device) { $id = "$($device.Id)".Trim() }
        if (-not $name) {
            throw "$where has no device's name (such as deviceName, or a ManagedDevice with its DeviceName): list the Graph SDK's run states with -ExpandProperty managedDevice"
        }
        $texts = @(foreach ($key in $values.Keys) {
            if ($lineColumns.ContainsKey($key)) { @{ Stage = $lineColumns[$key]; Text = "$($values[$key])".Trim() } }
        })
        if (-not $texts.Count) {
            throw "$where has no property of the recipes' lines (such as PreRemediationDetectionScriptOutput or CurrentValue): give the run states, or rows with the script's output"
        }
        $timeColumn = $timeColumns | Where-Object { $values.ContainsKey($_) } | Select-Object -First 1
        $time = if ($timeColumn) { [RunTime]::Read($values[$timeColumn], $where) } else { $null }
        $complianceColumn = $complianceColumns | Where-Object { $values.ContainsKey($_) } | Select-Object -First 1
        $compliant = $complianceColumn -and "$($values[$complianceColumn])".Trim() -eq 'Compliant'
        [Run]::Create($name, "$id", $time, $where, [Run]::Texts(@($texts.Stage), @($texts.Text), $compliant), $null)
    }
}

# Why a host failed a task, from Ansible's result: the playbook's own
# failure, or the program's name, status and line, as the PowerShell
# recipes say it, or why it did not start; for another task (the settings
# file's stat, refused), its message; for a host not reached, why.
function Get-AnsibleFailure([bool] $Unreachable, $Result) {
    if ($Unreachable) { return "unreachable: $($Result.msg)" }
    if ("$($Result.msg)" -like 'failed: *') { return "$($Result.msg)".Substring(8) }
    if ($Result.start) { return "$(Split-Path -Leaf @($Result.cmd)[0]) status $($Result.rc), $($Result.stderr)" }
    if ($Result.cmd) { return "the program did not start: $($Result.msg)" }
    "$($Result.msg)"
}

# The top-level keys of a result that Ansible's yaml result format wrote,
# from its lines: each key's scalar (plain, quoted or a block, folded over
# lines as the YAML writer folds them), or a list's items.
function Read-AnsibleYaml([string[]] $Lines) {
    $result = @{}
    $i = 0
    while ($i -lt $Lines.Count) {
        if ($Lines[$i] -notmatch '^(\s+)([A-Za-z_]+):(?: (.*))?$') { $i++; continue }
        $indent, $key, $first = $Matches[1].Length, $Matches[2], "$($Matches[3])"
        $more = [Collections.Generic.List[string]]::new()
        for ($i++; $i -lt $Lines.Count -and ($Lines[$i] -match "^\s{$($indent + 1),}\S|^\s{$indent}- " -or -not $Lines[$i].Trim()); $i++) {
            $more.Add($Lines[$i])
        }
        if ($first -eq '' -and $more.Count -and $more[0].Trim().StartsWith('- ')) {
            $result[$key] = @($more | ForEach-Object { $_.Trim().Substring(2) })
        } elseif ($first -match '^[|>][+-]?$') {
            $result[$key] = (@($more | ForEach-Object { $_.Trim() }) -join "`n")
        } else {
            $text = (@($first) + @($more | ForEach-Object { $_.Trim() })) -join ' '
            if ($text.StartsWith("'")) {
                $text = $text.Substring(1, $text.Length - 2).Replace("''", "'")
            } elseif ($text.StartsWith('"')) {
                $text = $text | ConvertFrom-Json
            }
            $result[$key] = $text
        }
    }
    [pscustomobject] $result
}

# The lines from $From on that are indented: a yaml result's, under the
# line that names its host.
function Get-IndentedLines([string[]] $Lines, [int] $From) {
    @(for ($j = $From; $j -lt $Lines.Count -and $Lines[$j] -match '^\s'; $j++) { $Lines[$j] })
}

# ansible-playbook's output through its default callback, or
# community.general.yaml's: each host's line, or its failure; a host of
# the recap with neither refuses the output.
function Read-AnsibleOutput([string[]] $Lines) {
    $answered = @{}
    $recap = [Collections.Generic.List[string]]::new()
    for ($i = 0; $i -lt $Lines.Count; $i++) {
        $where = "line $($i + 1)"
        $next = if ($i + 1 -lt $Lines.Count) { $Lines[$i + 1] } else { '' }
        $name = if ($Lines[$i] -cmatch '^(?:ok|fatal): \[(.+?)\]') { $Matches[1] }
        if ($Lines[$i] -cmatch '^ok: \[.+?\] => \{$' -and $next -cmatch '^\s*"msg": (".*")$') {
            $line = $Matches[1] | ConvertFrom-Json
        } elseif ($Lines[$i] -cmatch '^ok: \[.+?\] => $' -and $next -cmatch '^\s+msg: ') {
            $line = (Read-AnsibleYaml (Get-IndentedLines $Lines ($i + 1))).msg
        } elseif ($Lines[$i] -cmatch '^fatal: \[.+?\]: (FAILED|UNREACHABLE)! => (\{.*\})?(?:changed=\S+\s*)?$') {
            $unreachable = $Matches[1] -eq 'UNREACHABLE'
            $result = if ($Matches[2]) { $Matches[2] | ConvertFrom-Json } else { Read-AnsibleYaml (Get-IndentedLines $Lines ($i + 1)) }
            [Run]::Create($name, '', $null, $where, '', @{ State = 'no-answer'; Why = Get-AnsibleFailure $unreachable $result })
            $answered[$name] = $true
            continue
        } else {
            if ($Lines[$i] -cmatch '^(\S+)\s+: ok=\d+\s+changed=\d+\s+unreachable=\d+\s+failed=\d+') { $recap.Add($Matches[1]) }
            continue
        }
        [Run]::Create($name, '', $null, $where, [Run]::Texts(1, "$line".Trim(), $false), $null)
        $answered[$name] = $true
    }
    Confirm-AnsibleHosts $recap $answered
}

# Ansible's json callback: the last task's line of each host, or the task
# where it failed or was not reached.
function Read-AnsibleJson($Json) {
    $answered = @{}
    foreach ($play in @($Json.plays)) {
        foreach ($task in @($play.tasks)) {
            foreach ($entry in @($task.hosts.PSObject.Properties)) {
                $where = "task `"$($task.task.name)`" of $($entry.Name)"
                $result = $entry.Value
                if ($result.unreachable -or $result.failed) {
                    [Run]::Create($entry.Name, '', $null, $where, '', @{ State = 'no-answer'; Why = Get-AnsibleFailure ([bool] $result.unreachable) $result })
                    $answered[$entry.Name] = $true
                } elseif ($task.task.name -ceq 'Say how QuickList is') {
                    [Run]::Create($entry.Name, '', $null, $where, [Run]::Texts(1, "$($result.msg)".Trim(), $false), $null)
                    $answered[$entry.Name] = $true
                }
            }
        }
    }
    Confirm-AnsibleHosts @($Json.stats.PSObject.Properties.Name) $answered
}

function Confirm-AnsibleHosts([string[]] $Recap, $Answered) {
    if (-not $Recap) { throw 'it is ansible-playbook output without a host in its recap: keep the whole output of a run, to its PLAY RECAP' }
    $silent = @($Recap | Where-Object { -not $Answered.ContainsKey($_) })
    if ($silent) {
        throw "it holds neither a line nor a failure of $($silent.Count) hosts of its recap, such as $($silent[0]): keep the output of switch-off.yml's own last task, with ok hosts shown"
    }
}

# What a run says: where its tool's words decided, that; else the latest
# stage that holds a text, and of its texts the one furthest from off:
# unknown, then no answer, then on; no text at all, no answer.
# The line that a tool shows of a text: its last.
function Get-LastLine([string] $Text) {
    $lines = $Text -split '\r?\n'
    for ($i = $lines.Count - 1; $i -ge 0; $i--) { if ($lines[$i].Trim()) { return $lines[$i] } }
}

$rank = @{ 'off' = 0; 'missing' = 1; 'off-or-missing' = 1; 'on' = 2; 'no-answer' = 3; 'unknown' = 4 }
function Get-RunResult($Run) {
    if ($Run.Result) { return $Run.Result }
    $entries = [Run]::Entries($Run.Texts)
    $latest = 0
    foreach ($entry in $entries) {
        if ($entry.Text -and $entry.Stage -gt $latest) { $latest = $entry.Stage }
    }
    $result = $null
    foreach ($entry in $entries) {
        if (-not $entry.Text -or $entry.Stage -ne $latest) { continue }
        $line = Get-LastLine $entry.Text
        $read = Read-RecipeLine $line
        if (-not $read) { $read = @{ State = 'unknown'; Why = $line } }
        if (-not $result -or $rank[$read.State] -gt $rank[$result.State]) { $result = $read }
    }
    if (-not $result) {
        if ($Run.Texts.StartsWith('c')) { return @{ State = 'off-or-missing' } }
        return @{ State = 'no-answer'; Why = 'no line in the export' }
    }
    # A remediation that failed, where the detection after it says how the
    # device ended: its reason beside that state.
    if ($latest -eq 3 -and -not $result.Why) {
        foreach ($entry in $entries) {
            if ($entry.Stage -ne 2 -or -not $entry.Text) { continue }
            $failure = Read-RecipeLine (Get-LastLine $entry.Text)
            if ($failure -and $failure.Why) { $result = @{ State = $result.State; Why = "the remediation failed: $($failure.Why)" } }
        }
    }
    $result
}

# Each device's latest runs, kept as the runs are read: by its ID; a run
# without one, by its name, and with the device of that name where exactly
# one ID has it (Resolve, once every run is read). Of a device's runs it
# keeps those of the latest time, and those without a time, each in the
# order read; and its first run, whose place orders the devices.
class DeviceRuns {
    [Run] $First
    [object] $Last
    [Collections.Generic.List[Run]] $Timed = [Collections.Generic.List[Run]]::new()
    [Collections.Generic.List[Run]] $Untimed = [Collections.Generic.List[Run]]::new()
}

class LatestRuns {
    [Collections.Generic.Dictionary[string, DeviceRuns]] $Devices =
        [Collections.Generic.Dictionary[string, DeviceRuns]]::new([StringComparer]::CurrentCultureIgnoreCase)
    [Collections.Generic.Dictionary[string, Collections.Generic.List[string]]] $IdsOfName =
        [Collections.Generic.Dictionary[string, Collections.Generic.List[string]]]::new([StringComparer]::CurrentCultureIgnoreCase)
    [long] $Read = 0
    # The file being read: its name, before each run's place in it; its
    # runs whose times wait for Resolve-Times; how many runs it holds.
    [string] $File
    [Collections.Generic.List[Run]] $Open
    [long] $Taken

    [void] From([string] $File) {
        $this.File = $File
        $this.Open = [Collections.Generic.List[Run]]::new()
        $this.Taken = 0
    }

    [void] Take([Run] $Run) {
        $Run.Source = $this.File + ', ' + $Run.Source
        $Run.Order = $this.Read++
        $this.Taken++
        if ($Run.Time -is [hashtable]) { $this.Open.Add($Run) } else { $this.Add($Run) }
    }

    [void] Add([Run] $Run) {
        $name = $Run.Device.ToUpperInvariant()
        if ($Run.Id) {
            $key = "id`t" + $Run.Id.ToUpperInvariant()
            $ids = $null
            if (-not $this.IdsOfName.TryGetValue($name, [ref] $ids)) {
                $ids = [Collections.Generic.List[string]]::new()
                $this.IdsOfName[$name] = $ids
            }
            if (-not $ids.Contains($key)) { $ids.Add($key) }
        } else {
            $key = "name`t" + $name
        }
        $device = $null
        if (-not $this.Devices.TryGetValue($key, [ref] $device)) {
            $device = [DeviceRuns]::new()
            $device.First = $Run
            $this.Devices[$key] = $device
        } elseif ($Run.Order -lt $device.First.Order) {
            $device.First = $Run
        }
        [LatestRuns]::Keep($device, $Run)
    }

    static [void] Keep([DeviceRuns] $Device, [Run] $Run) {
        if ($null -eq $Run.Time) {
            [LatestRuns]::Insert($Device.Untimed, $Run)
            return
        }
        if ($null -eq $Device.Last -or $Run.Time -gt $Device.Last) {
            $Device.Timed.Clear()
            $Device.Last = $Run.Time
        } elseif (-not ($Run.Time -eq $Device.Last)) {
            return
        }
        [LatestRuns]::Insert($Device.Timed, $Run)
    }

    static [void] Insert([Collections.Generic.List[Run]] $Runs, [Run] $Run) {
        $at = $Runs.Count
        while ($at -gt 0 -and $Runs[$at - 1].Order -gt $Run.Order) { $at-- }
        $Runs.Insert($at, $Run)
    }

    # Each device's latest runs (its runs of the latest time, then those
    # without one), in the order of the devices' first runs; or, where a
    # run without an ID names a name that several IDs have, that run.
    [object] Resolve() {
        $ambiguous = $null
        foreach ($key in @($this.Devices.Keys)) {
            if (-not $key.StartsWith("name`t")) { continue }
            $ids = $null
            if (-not $this.IdsOfName.TryGetValue($key.Substring(5), [ref] $ids)) { continue }
            $device = $this.Devices[$key]
            if ($ids.Count -gt 1) {
                if ($null -eq $ambiguous -or $device.First.Order -lt $ambiguous.First.Order) { $ambiguous = $device }
                continue
            }
            $into = $this.Devices[$ids[0]]
            if ($device.First.Order -lt $into.First.Order) { $into.First = $device.First }
            foreach ($run in @($device.Timed) + @($device.Untimed)) { [LatestRuns]::Keep($into, $run) }
            $null = $this.Devices.Remove($key)
        }
        if ($ambiguous) { return @{ Ambiguous = $ambiguous.First; Names = $this.IdsOfName[$ambiguous.First.Device.ToUpperInvariant()].Count } }
        $all = [DeviceRuns[]] @($this.Devices.Values)
        $orders = [long[]]::new($all.Count)
        for ($i = 0; $i -lt $all.Count; $i++) { $orders[$i] = $all[$i].First.Order }
        [Array]::Sort($orders, $all)
        $this.Devices.Clear()
        $this.IdsOfName.Clear()
        $latest = [Collections.Generic.List[object]]::new($all.Count)
        foreach ($device in $all) {
            $device.Timed.AddRange($device.Untimed)
            $latest.Add($device.Timed)
        }
        return $latest
    }
}

# A device as counted, as -AsObject writes it; a class rather than an
# object of its own properties for each, as a large tenant's devices are
# all held until the count is done.
class CountedDevice {
    [object] $Device
    [object] $Id
    [object] $State
    [object] $Reason
    [object] $Time
    [object] $Source

    CountedDevice($Device, $Id, $State, $Reason, $Time, $Source) {
        $this.Device = $Device
        $this.Id = $Id
        $this.State = $State
        $this.Reason = $Reason
        $this.Time = $Time
        $this.Source = $Source
    }
}

# Every run of every file.
$namedCulture = if ($Culture) { Get-NamedCulture $Culture } else { $null }
$latestRuns = [LatestRuns]::new()
$nonBlank = [regex]::new('\S')
foreach ($file in $Path) {
    try {
        $bytes = [IO.File]::ReadAllBytes((Resolve-Path -LiteralPath $file).ProviderPath)
    } catch {
        [Console]::Error.WriteLine("count-results.ps1: $file can't be read: $($_.Exception.Message)")
        exit 1
    }
    try {
        $latestRuns.From($file)
        $text = (Read-ExportText $file $bytes) -replace "$([char] 27)\[[0-9;]*m", ''
        $bytes = $null
        # Line ends: CR LF, LF, or CR alone (in a file without LF).
        if (-not $text.Contains("`n")) { $text = $text.Replace("`r", "`n") }
        # JSON, where its first character but blanks is a brace or a
        # bracket; its text is never split into lines.
        $first = $nonBlank.Match($text)
        $isJson = $first.Success -and ($first.Value -eq '{' -or $first.Value -eq '[')
        $lines = @(if (-not $isJson) { $text -split '\r?\n' })
        $start = 0
        while ($start -lt $lines.Count -and -not $lines[$start].Trim()) { $start++ }
        # Windows PowerShell's Export-Csv names the objects' type first.
        if ($start -lt $lines.Count -and $lines[$start] -cmatch '^"?#TYPE ') { $start++ }
        if (-not $isJson -and $start -ge $lines.Count) { throw 'it holds no device: give an export of one device a row or a line' }
        $found = @(if ($isJson) {
            $pages = Split-JsonArray $text
            if ($pages) {
                Read-GraphArray $pages $text $file
            } else {
                $json = ConvertFrom-ExportJson $text
                if ($json -isnot [array] -and $json.PSObject.Properties.Name -contains 'plays' -and
                        $json.PSObject.Properties.Name -contains 'stats') {
                    Read-AnsibleJson $json
                } else {
                    Read-GraphPages @($json) $file
                }
            }
        } elseif ($lines[$start] -match '^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d+ p=\d+ u=\S* n=\S+ \| ') {
            throw "it is Ansible's log (ANSIBLE_LOG_PATH), which stamps every line and keeps every run: count the output of one run of ansible-playbook instead (ansible-playbook ... switch-off.yml > output.txt)"
        } elseif ($lines -cmatch '^PLAY RECAP \*') {
            Read-AnsibleOutput $lines
        } elseif ($lines[$start] -match '^"?sep=(.)"?$') {
            $delimiter = $Matches[1]
            if ($start + 1 -ge $lines.Count -or -not (Find-HeaderDelimiter $lines[$start + 1] $delimiter)) {
                throw "line $($start + 2), the header under its sep= line, has no device column (such as deviceName or Netbios_Name0): name the device's column as the reference lists"
            }
            Read-Table $lines ($start + 1) $delimiter
        } else {
            # The header: the first line, or the head of a later block (a
            # block ends at a blank line), that has a device column and a
            # column of the recipes' lines: a report server's table under
            # its text boxes and summary tables, of any size. Failing that,
            # a first line with a device column is a table without lines,
            # refused; any other file is text, one device a line.
            $at = $start
            while ($at -lt $lines.Count -and -not ($delimiter = Find-HeaderDelimiter $lines[$at] -WithLines)) {
                while ($at -lt $lines.Count -and $lines[$at].Trim()) { $at++ }
                while ($at -lt $lines.Count -and -not $lines[$at].Trim()) { $at++ }
            }
            if ($at -lt $lines.Count) {
                Read-Table $lines $at $delimiter
            } elseif ($delimiter = Find-HeaderDelimiter $lines[$start]) {
                Read-Table $lines $start $delimiter
            } elseif ((Split-TableLine $lines[$start] ',' | ForEach-Object { Get-ColumnKey $_ }) -contains 'manageddevice') {
                throw "line $($start + 1), its ManagedDevice column holds the Graph SDK's type name, not the device: pipe the objects to count-results.ps1 as they are, or export each with its name (Select-Object *, @{ Name = 'deviceName'; Expression = { `$_.ManagedDevice.DeviceName } } | Export-Csv)"
            } else {
                Read-DeviceLines $lines
            }
        })
        foreach ($run in $found) { $latestRuns.Take($run) }
        if (-not $latestRuns.Taken) { throw 'it holds no device: give an export of one device a row or a line' }
        foreach ($run in (Resolve-Times $latestRuns.Open $namedCulture)) { $latestRuns.Add($run) }
        # The file's text is not needed again: its runs are kept.
        $text, $lines, $found = $null, $null, $null
    } catch {
        [Console]::Error.WriteLine("count-results.ps1: $file`: $($_.Exception.Message)")
        exit 1
    }
}

# The pipeline's objects, as one more export.
if ($piped) {
    try {
        $latestRuns.From('the pipeline')
        foreach ($run in @(Read-Objects $piped)) { $latestRuns.Take($run) }
        foreach ($run in (Resolve-Times $latestRuns.Open $namedCulture)) { $latestRuns.Add($run) }
    } catch {
        [Console]::Error.WriteLine("count-results.ps1: the pipeline: $($_.Exception.Message)")
        exit 1
    }
} elseif (-not $Path) {
    [Console]::Error.WriteLine('count-results.ps1: no export given: give the path of an export, or pipe the objects to count (the Graph SDK''s run states, listed with -ExpandProperty managedDevice)')
    exit 1
}

if ($graphListing) {
    $more = if ($null -ne $graphListing.Said) { " (its @odata.count is $($graphListing.Said), the pages given hold $($graphListing.Held) items)" } else { '' }
    [Console]::Error.WriteLine("count-results.ps1: $($graphListing.Where) has an @odata.nextLink, and the page it leads to is not given$more`: $everyPage")
    exit 1
}

$devicesRuns = $latestRuns.Resolve()
if ($devicesRuns -is [hashtable]) {
    $run = $devicesRuns.Ambiguous
    [Console]::Error.WriteLine("count-results.ps1: $($run.Source) names $($run.Device) without its ID, a name that $($devicesRuns.Names) devices have: export it with the device's ID (deviceId, ResourceID)")
    exit 1
}
$names = [ordered]@{ 'off' = 'off'; 'missing' = 'no settings file'; 'off-or-missing' = 'off or no settings file'
    'on' = 'on'; 'no-answer' = 'no answer'; 'unknown' = 'unknown' }

# A device of the expected list, by its name or ID: a text is either; an
# object's are its properties named as a table's columns are (and an
# Entra device's displayName and id).
function Get-ExpectedEntry($Item, [string] $Source) {
    if ($Item -is [string]) {
        if ($Item.Trim()) { return @{ Name = $Item.Trim(); Id = $Item.Trim(); Source = $Source } }
        return
    }
    $entry = @{ Name = ''; Id = ''; Source = $Source }
    foreach ($property in $Item.PSObject.Properties) {
        $key = Get-ColumnKey $property.Name
        $value = "$($property.Value)".Trim()
        if (-not $value) { continue }
        if (-not $entry.Name -and ($key -in $deviceColumns -or $key -eq 'displayname')) { $entry.Name = $value }
        if (-not $entry.Id -and ($key -in $idColumns -or $key -eq 'id')) { $entry.Id = $value }
    }
    if (-not $entry.Name -and -not $entry.Id) {
        [Console]::Error.WriteLine("count-results.ps1: $Source holds an item with no device's name or ID (such as deviceName, Name or deviceId): give names, IDs, or objects with them")
        exit 1
    }
    $entry
}
$devices = @(foreach ($latest in $devicesRuns) {
    foreach ($run in $latest) {
        if ($run.Result) { continue }
        $result = $null
        if (-not [Run]::ResultOfTexts.TryGetValue($run.Texts, [ref] $result)) {
            $result = Get-RunResult $run
            [Run]::ResultOfTexts[$run.Texts] = $result
        }
        $run.Result = $result
    }
    $last = $latest[$latest.Count - 1]
    $result = $last.Result
    $source = $last.Source
    if ($latest.Count -gt 1) {
        $said = @{}
        foreach ($run in $latest) { $said["$($run.Result.State)`t$($run.Result.Why)"] = $true }
        if ($said.Count -gt 1) {
            $result = @{ State = 'no-answer'; Why = 'runs that disagree, none of them later' }
        }
        $source = @(foreach ($run in $latest) { $run.Source }) -join '; '
    }
    [CountedDevice]::new($last.Device, $last.Id, $names[$result.State], $result.Why, $last.Time, $source)
})

# The group's devices that the exports lack, each "not in the export":
# those of -Expected and -ExpectedFile that no device counted has by its
# name or its ID.
$listGiven = $Expected -or $ExpectedFile
if ($listGiven) {
    $entries = @($Expected | Where-Object { $null -ne $_ } | ForEach-Object { Get-ExpectedEntry $_ '-Expected' })
    if ($ExpectedFile) {
        try {
            $bytes = [IO.File]::ReadAllBytes((Resolve-Path -LiteralPath $ExpectedFile).ProviderPath)
            $listLines = @((Read-ExportText $ExpectedFile $bytes) -split '\r?\n' | Where-Object { $_.Trim() })
        } catch {
            [Console]::Error.WriteLine("count-results.ps1: -ExpectedFile $ExpectedFile can't be read: $($_.Exception.Message)")
            exit 1
        }
        $delimiter = if ($listLines) { Find-HeaderDelimiter $listLines[0] } else { $null }
        $fileEntries = if ($delimiter) {
            @($listLines | ConvertFrom-Csv -Delimiter $delimiter | ForEach-Object { Get-ExpectedEntry $_ $ExpectedFile })
        } else {
            @($listLines | ForEach-Object { Get-ExpectedEntry $_.Trim() $ExpectedFile })
        }
        if (-not $fileEntries) {
            [Console]::Error.WriteLine("count-results.ps1: -ExpectedFile $ExpectedFile names no device: give one name or ID a line, or a table with a device's column")
            exit 1
        }
        $entries += $fileEntries
    }
    $counted = @{}
    foreach ($device in $devices) {
        $counted["$($device.Device)".ToUpperInvariant()] = $true
        if ($device.Id) { $counted[$device.Id.ToUpperInvariant()] = $true }
    }
    $devices += @(foreach ($entry in $entries) {
        if (($entry.Name -and $counted.ContainsKey($entry.Name.ToUpperInvariant())) -or
                ($entry.Id -and $counted.ContainsKey($entry.Id.ToUpperInvariant()))) { continue }
        foreach ($key in $entry.Name, $entry.Id) { if ($key) { $counted[$key.ToUpperInvariant()] = $true } }
        [CountedDevice]::new($(if ($entry.Name) { $entry.Name } else { $entry.Id }), $entry.Id, 'not in the export', $null, $null, $entry.Source)
    })
}
if ($AsObject) {
    foreach ($device in $devices) {
        [pscustomobject]@{ Device = $device.Device; Id = $device.Id; State = $device.State; Reason = $device.Reason
            Time = $device.Time; Source = $device.Source }
    }
    exit 0
}

# A name that two IDs share is two devices, each listed with its ID.
# Loops, not pipelines, over the devices: a large tenant's count would
# spend most of its time in a pipeline a device.
$ofName = [Collections.Generic.Dictionary[string, int]]::new([StringComparer]::CurrentCultureIgnoreCase)
$ofState = @{}
$ofReason = [Collections.Generic.Dictionary[string, object]]::new([StringComparer]::CurrentCultureIgnoreCase)
$ofListedState = @{ 'on' = [Collections.Generic.List[object]]::new(); 'no answer' = [Collections.Generic.List[object]]::new()
    'unknown' = [Collections.Generic.List[object]]::new(); 'not in the export' = [Collections.Generic.List[object]]::new() }
foreach ($device in $devices) {
    $name = $device.Device.ToUpperInvariant()
    $ofName[$name] = 1 + $(if ($ofName.ContainsKey($name)) { $ofName[$name] } else { 0 })
    $ofState[$device.State] = 1 + $ofState[$device.State]
    if ($ofListedState.ContainsKey($device.State)) { $ofListedState[$device.State].Add($device) }
    if ($device.State -eq 'no answer') {
        $reason = "$($device.Reason)"
        if ($ofReason.ContainsKey($reason)) { $ofReason[$reason].Count++ } else { $ofReason[$reason] = [pscustomobject]@{ Name = $reason; Count = 1 } }
    }
}
'devices  QuickList'
foreach ($state in @($names.Values) + @(if ($listGiven) { 'not in the export' })) {
    '{0,7}  {1}' -f [int] $ofState[$state], $state
}
'{0,7}  in all' -f $devices.Count
if ($ofReason.Count) {
    ''
    'devices  no answer, by reason'
    foreach ($group in @($ofReason.Values | Sort-Object Count -Descending)) {
        '{0,7}  {1}' -f $group.Count, $group.Name
    }
}
$listed = @(foreach ($state in 'on', 'no answer', 'unknown', 'not in the export') { $ofListedState[$state] })
if ($listed) {
    ''
    foreach ($device in $listed) {
        $name = if ($ofName[$device.Device.ToUpperInvariant()] -gt 1) { "$($device.Device) ($($device.Id))" } else { $device.Device }
        $why = if ($device.Reason) { ": $($device.Reason)" } else { '' }
        "$($device.State): $name$why"
    }
}
exit 0
