# The per-user recipes on an emulated machine: a folder of profiles, and the
# registry's list of them, which Linux has not, given by Pester's mocks of
# Get-ChildItem and Get-ItemProperty for that key. The exes are launchers
# that log each path they are handed and run the programs; as root they run
# them as nobody, so that a read-only file is one they can't write, and the
# recipe's own PowerShell has no right past permission bits either
# (check-profiles.sh).
param(
    [Parameter(Mandatory = $true)] [string] $Release,
    [Parameter(Mandatory = $true)] [string] $Off,
    [Parameter(Mandatory = $true)] [string] $Check
)

BeforeAll {
    $on = "a=1`r`nQuickList=1`r`n"
    $offBytes = "a=1`r`nQuickList=0`r`n"
    $below = 'AppData\Roaming\Contoso\settings.ini'
    $list = 'HKLM:\SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList'

    # New-Machine: a new machine in the test drive, the package installed
    # (the exes, with switch-off.ps1 beside them);
    # each profile of $Files gets its settings file (on, off, read-only on,
    # one without the setting, or none), and $Links their links. Gives the machine's folder.
    function New-Machine([hashtable] $Files, [hashtable] $Links = @{}) {
        $root = Join-Path $TestDrive ([guid]::NewGuid())
        $folder = Join-Path $root 'Program Files/quicklist-off'
        New-Item -ItemType Directory -Path $folder | Out-Null
        $asNobody = if ((& id -u) -eq '0') { 'setpriv --reuid=65534 --regid=65534 --clear-groups ' } else { '' }
        # Copies of the programs, in the test drive, which uid 65534 reaches
        # wherever the build tree is.
        $programs = Join-Path $root 'programs'
        New-Item -ItemType Directory -Path $programs | Out-Null
        foreach ($exe in @{ 'quicklist-off.exe' = $Off; 'quicklist-check.exe' = $Check }.GetEnumerator()) {
            $program = Join-Path $programs $exe.Key
            Copy-Item -LiteralPath $exe.Value -Destination $program
            $launcher = Join-Path $folder $exe.Key
            Set-Content -LiteralPath $launcher -Value ("#!/bin/sh`nprintf '%s %s\n' $($exe.Key) `"`$1`" >>'$root/calls'`n" +
                "exec $asNobody'$program' `"`$1`"`n") -NoNewline
            & chmod 755 $launcher
        }
        foreach ($path in @($Files.Keys) + @($Links.Keys)) {
            New-Item -ItemType Directory -Path (Split-Path (Join-Path $root $path)) -Force | Out-Null
        }
        & chmod -R 755 $TestDrive
        foreach ($file in $Files.GetEnumerator() | Where-Object Value -NE 'none') {
            $path = Join-Path $root $file.Key
            [IO.File]::WriteAllText($path, $(switch ($file.Value) { 'off' { $offBytes } 'no-setting' { "a=1`r`n" } default { $on } }))
            & chmod $(if ($file.Value -eq 'read-only') { '444' } else { '666' }) $path
        }
        foreach ($link in $Links.GetEnumerator()) {
            $path = Join-Path $root $link.Key
            New-Item -ItemType SymbolicLink -Path $path -Target (Join-Path $root $link.Value) | Out-Null
        }
        Copy-Item -LiteralPath (Join-Path $Release 'switch-off.ps1') -Destination $folder
        $env:ProgramW6432 = Join-Path $root 'Program Files'
        $root
    }

    # Set-ProfileList: the registry's list, each SID with its profile folder,
    # and the Default profile; or, with -Unreadable, a list that can't be read.
    # $SignedIn: the SIDs whose hive is loaded, each with its User Shell
    # Folders values as the hive holds them (unexpanded), or 'unreadable';
    # every other user is signed out. The mocks run in the recipe's scope, so
    # their data are global.
    function Set-ProfileList([string] $Root, [hashtable] $Profiles, [switch] $Unreadable, [hashtable] $SignedIn = @{}) {
        $global:ShellFolders = $SignedIn
        Mock Get-Item -ParameterFilter { $LiteralPath -like 'Registry::HKEY_USERS\*' } {
            $sid = $LiteralPath.Split('\')[1]
            if (-not $global:ShellFolders.ContainsKey($sid)) {
                throw [Management.Automation.ItemNotFoundException]::new("Cannot find path '$LiteralPath' because it does not exist.")
            }
            if ($global:ShellFolders[$sid] -eq 'unreadable') { throw [Security.SecurityException]::new('Requested registry access is not allowed.') }
            $key = [pscustomobject]@{ Values = $global:ShellFolders[$sid] }
            $key | Add-Member -MemberType ScriptMethod -Name GetValue -Value {
                param($Name, $Default, $Options)
                if ($Options -ne 'DoNotExpandEnvironmentNames') { throw 'a User Shell Folders value read expanded, in the wrong account' }
                $this.Values[$Name]
            } -PassThru
        }
        if ($Unreadable) {
            Mock Get-ChildItem -ParameterFilter { $LiteralPath -eq $list } { throw 'Requested registry access is not allowed.' }
            return
        }
        # In the order of their SIDs, as the registry lists its keys.
        $global:ProfileKeys = foreach ($sid in $Profiles.Keys | Sort-Object) { [pscustomobject]@{ PSChildName = $sid; PSPath = "$list\$sid" } }
        $global:ProfileImages = @{}
        foreach ($sid in $Profiles.Keys) { $global:ProfileImages["$list\$sid"] = Join-Path $Root $Profiles[$sid] }
        $global:ProfileListValues = [pscustomobject]@{ Default = Join-Path $Root 'Users/Default'; ProfilesDirectory = Join-Path $Root 'Users' }
        Mock Get-ChildItem -ParameterFilter { $LiteralPath -eq $list } { $global:ProfileKeys }
        Mock Get-ItemProperty -ParameterFilter { $LiteralPath -eq $list } { $global:ProfileListValues }
        Mock Get-ItemProperty -ParameterFilter { $LiteralPath -like "$list\*" } {
            [pscustomobject]@{ ProfileImagePath = $global:ProfileImages[$LiteralPath] }
        }
    }

    # Invoke-Recipe: the recipe run as the tools run it, alone: its exit
    # code, its output's last line and its standard error. switch-off.ps1 is
    # the package's copy, beside the exes; any other recipe is a copy with
    # its one line to edit set to $below (or a machine recipe's, to
    # $SettingsLine), as an administrator sets it, unless -AsShipped.
    function Invoke-Recipe([string] $Name, [hashtable] $Parameters = @{}, [switch] $AsShipped, [string] $SettingsLine) {
        $script = Join-Path $Release "recipes/$Name"
        if ($Name -eq 'switch-off.ps1') {
            $script = Join-Path $env:ProgramW6432 "quicklist-off/$Name"
        } elseif (-not $AsShipped) {
            $edited = Join-Path $TestDrive "edited-$Name"
            $text = (Get-Content -LiteralPath $script -Raw) -replace "(?m)^\`$SettingsInProfile = .*$", "`$SettingsInProfile = '$below'"
            if ($SettingsLine) { $text = $text -replace "(?m)^\`$Settings = .*$", $SettingsLine.Replace('$', '$$') }
            Set-Content -LiteralPath $edited -Value $text -NoNewline
            $script = $edited
        }
        $err = New-Object IO.StringWriter
        $was = [Console]::Error
        [Console]::SetError($err)
        try {
            $out = @(& $script @Parameters 2>&1 | ForEach-Object { "$_" })
            $code = $LASTEXITCODE
        } catch {
            $out = @("threw: $($_.Exception.Message)")
            $code = 'threw'
        } finally {
            [Console]::SetError($was)
        }
        # Each line, as "RECIPE<tab>LINE", the machine's folder written as
        # its C:, for the check of the lines that the guide's pages quote.
        if ($env:QUICKLIST_OFF_PRINTED -and $env:ProgramW6432) {
            $root = Split-Path $env:ProgramW6432
            $lines = @($out) + @("$err" -split "`r?`n" | Where-Object { $_ })
            Add-Content -LiteralPath $env:QUICKLIST_OFF_PRINTED -Value ($lines | ForEach-Object { "$Name`t$($_.Replace($root, 'C:'))" })
        }
        [pscustomobject]@{ Code = $code; Last = $(if ($out) { $out[-1] } else { '' }); Err = "$err" }
    }

    function Get-Bytes([string] $Root, [string] $Path) {
        $file = Join-Path $Root $Path
        if (-not (Test-Path -LiteralPath $file)) { return 'missing' }
        switch ([IO.File]::ReadAllText($file)) { $on { 'on' } $offBytes { 'off' } default { 'other' } }
    }

    # Get-Said: a run as its tool reads it, "CODE LAST|ERR", without the line
    # end of its standard error.
    function Get-Said($Run) { "$($Run.Code) $($Run.Last)|$("$($Run.Err)".TrimEnd())" }

    # Invoke-Fix: the switch that a tool runs after its look: switch-off.ps1
    # given -SettingsInProfile, any other recipe edited to $below.
    function Invoke-Fix([string] $Name) {
        if ($Name -eq 'switch-off.ps1') { Invoke-Recipe $Name @{ SettingsInProfile = $below } } else { Invoke-Recipe $Name }
    }

    # The profiles of both machines; the system's own accounts have the
    # setting on, and are never touched; frank's folder is gone; "x eve",
    # no profile at all, has a file that a wildcard "[x] eve" would find.
    $users = @{
        'S-1-5-18' = 'Windows/System32/config/systemprofile'
        'S-1-5-19' = 'Windows/ServiceProfiles/LocalService'
        'S-1-5-20' = 'Windows/ServiceProfiles/NetworkService'
        'S-1-5-21-1001' = 'Users/alice'
        'S-1-5-21-1002' = 'Users/bob'
        'S-1-5-21-1003' = 'Users/carol'
        'S-1-5-21-1004' = 'Users/[x] eve'
        'S-1-5-21-1005' = 'Users/frank'
        'S-1-5-21-1006' = 'Users/José'
    }
    $files = @{
        'Windows/System32/config/systemprofile/AppData/Roaming/Contoso/settings.ini' = 'on'
        'Windows/ServiceProfiles/LocalService/AppData/Roaming/Contoso/settings.ini' = 'on'
        'Windows/ServiceProfiles/NetworkService/AppData/Roaming/Contoso/settings.ini' = 'on'
        'Users/alice/AppData/Roaming/Contoso/settings.ini' = 'on'
        'Users/bob/AppData/Roaming/Contoso/settings.ini' = 'off'
        'Users/carol/AppData/Roaming/Contoso/settings.ini' = 'none'
        'Users/[x] eve/AppData/Roaming/Contoso/settings.ini' = 'none'
        'Users/x eve/AppData/Roaming/Contoso/settings.ini' = 'on'
        'Users/José/AppData/Roaming/Contoso/settings.ini' = 'on'
        'Users/Default/AppData/Roaming/Contoso/settings.ini' = 'on'
    }
    $untouched = 'Windows/System32/config/systemprofile', 'Windows/ServiceProfiles/LocalService',
    'Windows/ServiceProfiles/NetworkService', 'Users/x eve' | ForEach-Object { "$_/AppData/Roaming/Contoso/settings.ini" }

    # The second machine adds a file that can't be written (dave's) and two
    # links planted by users: mallory's Contoso folder leads into SYSTEM's
    # profile, trudy's settings file is a file outside every profile.
    $failingUsers = $users + @{ 'S-1-5-21-1007' = 'Users/dave'; 'S-1-5-21-1008' = 'Users/mallory'; 'S-1-5-21-1009' = 'Users/trudy' }
    $failingFiles = $files + @{
        'Users/dave/AppData/Roaming/Contoso/settings.ini' = 'read-only'
        'secret/settings.ini' = 'on'
    }
    $links = @{
        'Users/mallory/AppData/Roaming/Contoso' = 'Windows/System32/config/systemprofile/AppData/Roaming/Contoso'
        'Users/trudy/AppData/Roaming/Contoso/settings.ini' = 'secret/settings.ini'
    }
}

Describe 'The per-user Intune remediation' {
    It 'finds the setting on, switches it in every profile and then finds it off' {
        $root = New-Machine $files
        Set-ProfileList $root $users
        $first = Invoke-Recipe 'intune-detect-users.ps1'
        $first.Code | Should -Be 1
        $first.Last | Should -Be 'QuickList in 6 profiles: 3 on, 1 off, 2 missing, 0 failed'
        $fix = Invoke-Recipe 'intune-remediate-users.ps1'
        $fix.Code | Should -Be 0
        $fix.Last | Should -Be 'QuickList in 6 profiles: 3 switched, 1 off, 2 missing, 0 failed'
        $fix.Err | Should -BeNullOrEmpty
        $again = Invoke-Recipe 'intune-detect-users.ps1'
        $again.Code | Should -Be 0
        $again.Last | Should -Be 'QuickList in 6 profiles: 0 on, 4 off, 2 missing, 0 failed'
        foreach ($user in 'alice', 'bob', 'José', 'Default') { Get-Bytes $root "Users/$user/$below" | Should -Be 'off' }
        foreach ($user in 'carol', '[x] eve') { Get-Bytes $root "Users/$user/$below" | Should -Be 'missing' }
        foreach ($path in $untouched) { Get-Bytes $root $path | Should -Be 'on' -Because "$path is no user's profile" }
    }

    It 'goes on past a failure, fails, and follows no link out of a profile' {
        $root = New-Machine $failingFiles $links
        Set-ProfileList $root $failingUsers
        $first = Invoke-Recipe 'intune-detect-users.ps1'
        $first.Code | Should -Be 1
        $first.Last | Should -BeLike 'QuickList in 9 profiles: 4 on, 1 off, 2 missing, 2 failed: *'
        $fix = Invoke-Recipe 'intune-remediate-users.ps1'
        $fix.Code | Should -Be 1
        $fix.Last | Should -BeLike 'QuickList in 9 profiles: 3 switched, 1 off, 2 missing, 3 failed: *'
        # Why: quicklist-check.exe answers (the file may be read), and the
        # recipe's own open for writing is refused too.
        $fix.Last | Should -BeLike '*dave (quicklist-off.exe status 0; quicklist-check.exe status 1, `[ZEV`]On; this account may not write the file)*'
        $fix.Last | Should -BeLike "*mallory (a link at $root/Users/mallory/AppData/Roaming/Contoso)*"
        $fix.Last | Should -BeLike "*trudy (a link at $root/Users/trudy/AppData/Roaming/Contoso/settings.ini)*"
        $fix.Err.TrimEnd() | Should -Be $fix.Last -Because 'Intune shows only the standard error of a remediation'
        (Invoke-Recipe 'intune-detect-users.ps1').Code | Should -Be 1
        foreach ($user in 'alice', 'José', 'Default') { Get-Bytes $root "Users/$user/$below" | Should -Be 'off' }
        Get-Bytes $root "Users/dave/$below" | Should -Be 'on'
        foreach ($path in $untouched + 'secret/settings.ini') { Get-Bytes $root $path | Should -Be 'on' -Because "$path is no user's own" }
        $calls = Get-Content -LiteralPath "$root/calls"
        $calls | Where-Object { $_ -match 'mallory|trudy' } | Should -BeNullOrEmpty -Because 'no path through a link is handed to an exe'
    }

    It 'has no answer for a profile whose file quicklist-check gives none for' {
        $root = New-Machine ($files + @{ 'Users/oscar/AppData/Roaming/Contoso/settings.ini' = 'no-setting' })
        Set-ProfileList $root ($users + @{ 'S-1-5-21-1012' = 'Users/oscar' })
        $look = Invoke-Recipe 'intune-detect-users.ps1'
        $look.Code | Should -Be 1
        $look.Last | Should -Be 'QuickList in 7 profiles: 3 on, 1 off, 2 missing, 1 failed: oscar (quicklist-check.exe status 0, [ZEV]Failed: no QuickList line before the first line holding })'
        (Invoke-Recipe 'app-detect-users.ps1').Code | Should -Be 1
    }

    # A folder on the way that can't be looked into hides whether the file
    # is there, and whether it is a link: the profile fails, never "missing"
    # (nothing to switch), and no exe is handed the path.
    It 'fails a profile whose folder it may not look into' {
        $root = New-Machine $files
        Set-ProfileList $root $users
        $locked = Join-Path $root 'Users/bob/AppData/Roaming/Contoso'
        & chmod 000 $locked
        try {
            $look = Invoke-Recipe 'intune-detect-users.ps1'
            $fix = Invoke-Recipe 'intune-remediate-users.ps1'
        } finally {
            & chmod 755 $locked
        }
        $look.Code | Should -Be 1
        $look.Last | Should -Be "QuickList in 6 profiles: 3 on, 0 off, 2 missing, 1 failed: bob (no look at $root/Users/bob/AppData/Roaming/Contoso/settings.ini)"
        $fix.Code | Should -Be 1
        Get-Bytes $root "Users/bob/$below" | Should -Be 'off'
        Get-Content -LiteralPath "$root/calls" | Where-Object { $_ -match 'bob' } | Should -BeNullOrEmpty
    }

    It 'says its line in short plain ASCII, the counts before the first few names' {
        $many = $failingUsers.Clone()
        $manyLinks = $links.Clone()
        foreach ($n in 1..60) {
            $many["S-1-5-21-2$n"] = "Users/linked user with a long name number $n"
            $manyLinks["Users/linked user with a long name number $n/AppData"] = 'secret'
        }
        $root = New-Machine $failingFiles $manyLinks
        Set-ProfileList $root $many
        $run = Invoke-Recipe 'intune-detect-users.ps1'
        $run.Last | Should -BeLike 'QuickList in 69 profiles: 4 on, 1 off, 2 missing, 62 failed: *; +57 more'
        ($run.Last -split '; ').Count | Should -Be 6 -Because 'five profiles are named, then how many more'
        $run.Last.Length | Should -BeLessOrEqual 1000
        $run.Last | Should -Match '^[\x20-\x7E]*$'
    }
}

Describe 'A profile whose AppData is kept elsewhere' {
    # alice is signed in, her AppData where Windows keeps it by default;
    # bob's and carol's are redirected to a server (bob's local folder has
    # no file, carol's an old copy); dave is signed out, so only his folder
    # tells; José's hive may not be read.
    It 'fails it, naming where its AppData is, and touches neither its folder nor the server' {
        $machineFiles = $files.Clone()
        foreach ($file in @{ bob = 'none'; carol = 'on'; dave = 'on' }.GetEnumerator()) { $machineFiles["Users/$($file.Key)/AppData/Roaming/Contoso/settings.ini"] = $file.Value }
        $root = New-Machine $machineFiles
        $signedIn = @{
            'S-1-5-21-1001' = @{ AppData = '%USERPROFILE%\AppData\Roaming'; Personal = '\\srv\docs$\alice' }
            'S-1-5-21-1002' = @{ AppData = '\\srv\profiles$\%USERNAME%\AppData\Roaming' }
            'S-1-5-21-1003' = @{ AppData = '\\srv\profiles$\carol\AppData\Roaming' }
            'S-1-5-21-1006' = 'unreadable'
        }
        Set-ProfileList $root ($users + @{ 'S-1-5-21-1013' = 'Users/dave' }) -SignedIn $signedIn
        $look = Invoke-Recipe 'intune-detect-users.ps1'
        $look.Code | Should -Be 1
        $look.Last | Should -Be ('QuickList in 7 profiles: 3 on, 0 off, 1 missing, 3 failed: bob (its AppData\Roaming is at \\srv\profiles$\%USERNAME%\AppData\Roaming); ' +
            # The line is plain ASCII: Write-Line writes José as Jos?.
            'carol (its AppData\Roaming is at \\srv\profiles$\carol\AppData\Roaming); Jos? (no look at its User Shell Folders (Requested registry access is not allowed.))')
        $fix = Invoke-Recipe 'intune-remediate-users.ps1'
        $fix.Code | Should -Be 1
        $fix.Last | Should -BeLike 'QuickList in 7 profiles: 3 switched, 0 off, 1 missing, 3 failed: bob *'
        foreach ($user in 'alice', 'dave') { Get-Bytes $root "Users/$user/$below" | Should -Be 'off' }
        Get-Bytes $root "Users/bob/$below" | Should -Be 'missing'
        foreach ($user in 'carol', 'José') { Get-Bytes $root "Users/$user/$below" | Should -Be 'on' }
        Get-Content -LiteralPath "$root/calls" | Where-Object { $_ -match 'bob|carol|José' } | Should -BeNullOrEmpty
    }

    # The run that Intune makes with the logged-on credentials: carol's own
    # process, whose %APPDATA% is where Windows keeps it, on the server.
    It 'is reached by the machine pair that its user runs, with the line on $env:APPDATA' {
        $machineFiles = $files.Clone()
        $machineFiles['Users/carol/AppData/Roaming/Contoso/settings.ini'] = 'on'
        $machineFiles['server/profiles/carol/AppData/Roaming/Contoso/settings.ini'] = 'on'
        $root = New-Machine $machineFiles
        $line = "`$Settings = Join-Path `$env:APPDATA 'Contoso\settings.ini'"
        $was = $env:APPDATA, $env:ProgramData
        $env:APPDATA = Join-Path $root 'server/profiles/carol/AppData/Roaming'
        $env:ProgramData = Join-Path $root 'ProgramData'
        try {
            $look = Invoke-Recipe 'intune-detect.ps1' -SettingsLine $line
            $fix = Invoke-Recipe 'intune-remediate.ps1' -SettingsLine $line
            $again = Invoke-Recipe 'intune-detect.ps1' -SettingsLine $line
        } finally {
            $env:APPDATA, $env:ProgramData = $was
        }
        "$($look.Code) $($look.Last)" | Should -BeLike '1 QuickList is on in *server/profiles/carol/AppData/Roaming*'
        $fix.Code | Should -Be 0
        "$($again.Code) $($again.Last)" | Should -BeLike '0 QuickList is off in *server/profiles/carol/AppData/Roaming*'
        Get-Bytes $root 'server/profiles/carol/AppData/Roaming/Contoso/settings.ini' | Should -Be 'off'
        Get-Bytes $root 'Users/carol/AppData/Roaming/Contoso/settings.ini' | Should -Be 'on' -Because 'the old copy in the profile is not the one her programs read'
    }

    It 'counts a folder that the value names inside the profile as the profile own' {
        $root = New-Machine $files
        Set-ProfileList $root $users -SignedIn @{ 'S-1-5-21-1001' = @{ AppData = (Join-Path $root 'Users/alice/AppData/Roaming') + '\' } }
        (Invoke-Recipe 'intune-detect-users.ps1').Last | Should -Be 'QuickList in 6 profiles: 3 on, 1 off, 2 missing, 0 failed'
    }
}

Describe 'The per-user recipes left as shipped' {
    It 'fail, whether or not the example file is there, and run no exe' {
        foreach ($example in $false, $true) {
            $machineFiles = $files.Clone()
            if ($example) { $machineFiles['Users/alice/AppData/Roaming/Example/settings.ini'] = 'on' }
            $root = New-Machine $machineFiles
            Set-ProfileList $root $users
            foreach ($recipe in 'intune-detect-users.ps1', 'intune-remediate-users.ps1', 'app-detect-users.ps1',
                'configmgr-discover-users.ps1') {
                $run = Invoke-Recipe $recipe -AsShipped
                # A discovery script says its failure in its value, and exits 0.
                $code = if ($recipe -like 'configmgr-*') { 0 } else { 1 }
                $run.Code | Should -Be $code -Because "$recipe left as shipped has no answer"
                "$($run.Last) $($run.Err)" | Should -BeLike '*$SettingsInProfile still holds the example path*'
            }
            Test-Path -LiteralPath "$root/calls" | Should -BeFalse
            Get-Bytes $root "Users/alice/$below" | Should -Be 'on'
        }
    }
}

# Each look as its tool reads it, "CODE LAST|ERR": its exit code, its
# output's last line and its standard error; and the switch that its tool
# runs after it (switch-off.ps1 given -SettingsInProfile, the others edited).
Describe 'Each per-user look, and the switch after it' {
    It '<Look> says on while a profile is on, and off once <Fix> has switched every one' -TestCases @(
        @{ Look = 'configmgr-discover-users.ps1'; Fix = 'intune-remediate-users.ps1'
            Before = '0 QuickList is on|'; After = '0 QuickList is off|' }
        @{ Look = 'app-detect-users.ps1'; Fix = 'switch-off.ps1'
            Before = '0 |'; After = '0 QuickList in 6 profiles: 0 on, 4 off, 2 missing, 0 failed|' }
    ) {
        $root = New-Machine $files
        Set-ProfileList $root $users
        Get-Said (Invoke-Recipe $Look) | Should -Be $Before
        $switched = Invoke-Fix $Fix
        "$($switched.Code) $($switched.Last)" | Should -Be '0 QuickList in 6 profiles: 3 switched, 1 off, 2 missing, 0 failed'
        Get-Said (Invoke-Recipe $Look) | Should -Be $After
    }

    It '<Look> has no answer, naming the profiles that failed, where one has none; <Fix> fails after trying every one' -TestCases @(
        @{ Look = 'configmgr-discover-users.ps1'; NoAnswer = '0 error: QuickList in 9 profiles: *, 2 failed: *|'
            Fix = 'intune-remediate-users.ps1'; Failed = '1 QuickList in 9 profiles: 3 switched, 1 off, 2 missing, 3 failed: *' }
        @{ Look = 'app-detect-users.ps1'; NoAnswer = '1 |error: QuickList in 9 profiles: *, 2 failed: *'
            Fix = 'switch-off.ps1'
            Failed = 'threw threw: failed: QuickList is not switched off in every profile (QuickList in 9 profiles: 3 switched, *' }
    ) {
        $root = New-Machine $failingFiles $links
        Set-ProfileList $root $failingUsers
        Get-Said (Invoke-Recipe $Look) | Should -BeLike $NoAnswer
        $switched = Invoke-Fix $Fix
        "$($switched.Code) $($switched.Last)" | Should -BeLike $Failed
        Get-Bytes $root "Users/alice/$below" | Should -Be 'off'
        Get-Bytes $root 'Windows/System32/config/systemprofile/AppData/Roaming/Contoso/settings.ini' | Should -Be 'on'
    }

    It '<Recipe> has no answer when the profile list cannot be read' -TestCases @(
        @{ Recipe = 'intune-detect-users.ps1'; NoAnswer = '1 *Requested registry access is not allowed.*' }
        @{ Recipe = 'intune-remediate-users.ps1'; NoAnswer = '1 *Requested registry access is not allowed.*' }
        @{ Recipe = 'configmgr-discover-users.ps1'; NoAnswer = "0 error: no answer for the profiles' AppData?Roaming?Contoso?settings.ini (*)|" }
    ) {
        $root = New-Machine $files
        Set-ProfileList $root -Unreadable
        Get-Said (Invoke-Recipe $Recipe) | Should -BeLike $NoAnswer
        Test-Path -LiteralPath "$root/calls" | Should -BeFalse
    }
}

Describe 'The per-user baseline discovery' {
    It 'says there is no settings file where no profile has one' {
        $none = @{}
        foreach ($path in $files.Keys) { $none[$path] = 'none' }
        $root = New-Machine $none
        Set-ProfileList $root $users
        $run = Invoke-Recipe 'configmgr-discover-users.ps1'
        "$($run.Code) $($run.Last)" | Should -Be '0 QuickList: no settings file'
    }
}

Describe 'A profile folder that the registry lists more than once' {
    It 'is counted and switched once' {
        # alice's folder under a .bak key too, as a profile repair leaves it,
        # and under a second SID in another case (a link here, where Linux
        # tells the cases apart and Windows does not); bob's with a trailing
        # separator.
        $root = New-Machine $files @{ 'Users/ALICE' = 'Users/alice' }
        Set-ProfileList $root ($users + @{ 'S-1-5-21-1001.bak' = 'Users/alice'; 'S-1-5-21-1010' = 'Users/ALICE'
                'S-1-5-21-1011' = 'Users/bob/' })
        $fix = Invoke-Recipe 'intune-remediate-users.ps1'
        $fix.Code | Should -Be 0
        $fix.Last | Should -Be 'QuickList in 6 profiles: 3 switched, 1 off, 2 missing, 0 failed'
        @(Get-Content -LiteralPath "$root/calls" | Where-Object { $_ -like '*Users/alice/*' -or $_ -like '*Users/ALICE/*' }).Count |
            Should -Be 1 -Because "alice's file is switched once"
        Get-Bytes $root "Users/alice/$below" | Should -Be 'off'
    }
}

Describe 'The per-user app install' {
    It 'only looks under -WhatIf' {
        $root = New-Machine $files
        Set-ProfileList $root $users
        (Invoke-Recipe 'switch-off.ps1' @{ SettingsInProfile = $below; WhatIf = $true }).Code | Should -Be 0
        Get-Content -LiteralPath "$root/calls" | Should -Not -BeNullOrEmpty
        Get-Content -LiteralPath "$root/calls" | Where-Object { $_ -like 'quicklist-off.exe *' } | Should -BeNullOrEmpty
        Get-Bytes $root "Users/alice/$below" | Should -Be 'on'
    }

    It 'refuses a path that could leave the profile' {
        $root = New-Machine $files
        Set-ProfileList $root $users
        foreach ($path in '..\..\secret\settings.ini', 'AppData\..\..\bob\x.ini', '/etc/passwd', '.') {
            $run = Invoke-Recipe 'switch-off.ps1' @{ SettingsInProfile = $path }
            $run.Last | Should -BeLike "threw: the settings file's path must lie below the profile folder: *"
        }
        Test-Path -LiteralPath "$root/calls" | Should -BeFalse
    }
}
