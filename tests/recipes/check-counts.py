"""check-counts.py PWSH SOURCE_DIR OFF CHECK [ANSIBLE_PLAYBOOK]: runs
count-results.ps1 of SOURCE_DIR/release on exports of hundreds of devices,
as each tool exports them, whose lines come from real runs of the recipes
here (with OFF and CHECK standing in for the exes), and checks every count,
every reason's count and every device that it names.

The exports, each with the exact count or refusal that it must give:
- Intune remediations, a machine's file and every user's: Graph's
  deviceHealthScriptDeviceState columns with the device's name or ID, older
  runs below newer or in time order; with and without a BOM, in UTF-16, in
  cp1252 under sep=;, with semicolons, tabs or CR alone; the Device status
  view's own columns; Graph's JSON pages (one, an array, a file a page;
  one missing, a count that differs, at ConvertTo-Json's depth of 2), and
  the Graph SDK's objects from the pipeline;
- times as each culture writes them (en-AU and de-DE histories kept with
  Export-Csv -Append, read with -Culture or by a day above 12, refused
  without), Windows PowerShell 5.1's #TYPE line, an older CSV beside newer
  pages;
- Configuration Manager: a baseline's values, a report server's CSV with
  text boxes or a summary table above it, a compliance export, a SQL query
  with the line's column first;
- switch-off.sh's lines, and lines Invoke-Command gives with its output
  first;
- with ANSIBLE_PLAYBOOK, ansible-playbook's own output of switch-off.yml
  over 50 hosts (300 made from them), local ones and some unreachable:
  the default callback with json or yaml results, -v and colour, the json
  and community.general.yaml callbacks; minimal, display_ok_hosts=false
  and ANSIBLE_LOG_PATH's log refused with what to pass;
- the group's devices by name or ID (a file, or objects), those the export
  lacks counted as not in the export;
- what is refused with its row and what to pass: a zip, UTF-16 without its
  BOM, a line no recipe prints, a time stamp before a device, an unnamed
  device column or a row without a device, a Win32 app's install status,
  Graph items without managedDevice, with it null or of another resource,
  JSON without pages, the Graph SDK's objects as Export-Csv writes them, an
  empty export.
Each holds rows that no recipe prints (a script refused before it ran, a
line cut short, another tool's word), which must count as unknown, never
as off; and a device that is on or has no answer in its latest run is
never counted off or "no settings file", in any format or row order."""

import concurrent.futures
import csv
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

ON = b"a=1\r\nQuickList=1\r\n"
OFF = b"a=1\r\nQuickList=0\r\n"
NO_SETTING = b"a=1\r\nb=2\r\n"
SHIPPED_LINE = "$Settings = Join-Path $env:ProgramData 'Example\\settings.ini'"
EDITED_LINE = "$Settings = Join-Path $env:ProgramData 'Contoso\\settings.ini'"

pwsh, source = sys.argv[1], Path(sys.argv[2])
off_program, check_program = (str(Path(program).resolve()) for program in sys.argv[3:5])
ansible_playbook = sys.argv[5] if len(sys.argv) > 5 else None
work = Path(tempfile.mkdtemp())
failures = []
# What count-results.ps1 printed, as "count-results.ps1<tab>LINE", for the
# check of the lines that the guide's pages quote; kept in the file that
# QUICKLIST_OFF_PRINTED names, where it names one.
printed: list[str] = []


def machine(state: str, folder: str = "") -> dict:
    """A machine's folders under work/FOLDER (else work/STATE), the
    package's exes and the settings file as the state has them; the
    environment of a SYSTEM process there."""
    root = work / (folder or state)
    shutil.rmtree(root, ignore_errors=True)
    package = root / "Program Files/quicklist-off"
    package.mkdir(parents=True)
    (root / "ProgramData/Contoso").mkdir(parents=True)
    if state != "no-exe":
        shutil.copy(off_program, package / "quicklist-off.exe")
        shutil.copy(check_program, package / "quicklist-check.exe")
    if state == "switch-fails":
        (package / "quicklist-off.exe").write_bytes(b"#!/bin/sh\nexit 0\n")
    content = {"on": ON, "off": OFF, "no-setting": NO_SETTING, "switch-fails": ON, "no-exe": ON}.get(state)
    if content:
        (root / "ProgramData/Contoso/settings.ini").write_bytes(content)
    return {"PATH": "/usr/bin:/bin", "HOME": str(root), "ProgramData": str(root / "ProgramData"),
            "ProgramW6432": str(root / "Program Files"), "ProgramFiles": str(root / "Program Files"),
            "NO_COLOR": "1"}


def run_recipe(recipe: str, env: dict, as_shipped: bool = False) -> tuple[str, str]:
    """The recipe, its line edited unless as shipped, run as a tool runs it:
    its output's last line and its standard error."""
    script = Path(env["HOME"]) / recipe
    text = (source / "release/recipes" / recipe).read_text()
    script.write_text(text if as_shipped else text.replace(SHIPPED_LINE, EDITED_LINE))
    run = subprocess.run([pwsh, "-NoProfile", "-NonInteractive", "-File", str(script)], env=env,
                         capture_output=True, text=True, timeout=120)
    out = run.stdout.replace("\r", "").strip().split("\n")[-1]
    return out, run.stderr.replace("\r", "").strip()


# One pwsh that runs count-results.ps1 for every count here, as a script
# calls it (& count-results.ps1 ...): pwsh's start, most of a count's time
# on a busy machine, is paid once. Each request is a line of JSON (the
# exports, the named arguments, whether -AsObject, a JSON file of objects
# to pipe to it), each answer one too:
# the exit status, standard error, and the output's lines, or each
# object's Device, State and Reason.
COUNTER = r"""
$counter = $env:COUNT_RESULTS
$answers = [Console]::Out
while ($null -ne ($request = [Console]::In.ReadLine())) {
    $request = $request | ConvertFrom-Json
    $named = @{ Path = [string[]] @($request.path) }
    foreach ($argument in $request.named.PSObject.Properties) { $named[$argument.Name] = $argument.Value }
    if ($request.asObject) { $named.AsObject = $true }
    $errors = [IO.StringWriter]::new()
    [Console]::SetError($errors)
    $global:LASTEXITCODE = 0
    $objects = if ($request.pipe) { @(Get-Content -Raw $request.pipe | ConvertFrom-Json | ForEach-Object { $_ }) } else { @() }
    try {
        $out = @($objects | & $counter @named | ForEach-Object {
            if ($request.asObject) { "$($_.Device)`t$($_.State)`t$($_.Reason)" } else { "$_" }
        })
        $status = $LASTEXITCODE
    } catch {
        $out, $status = @(), -1
        $errors.WriteLine("thrown: $_")
    }
    $answers.WriteLine((ConvertTo-Json -Compress @{ status = $status; out = [string[]] $out; err = $errors.ToString() }))
    $answers.Flush()
}
"""
counter = subprocess.Popen([pwsh, "-NoProfile", "-NonInteractive", "-Command", COUNTER],
                           env={**os.environ, "COUNT_RESULTS": str(source / "release/count-results.ps1")},
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, encoding="utf-8")


def run_count(exports: list, *arguments: str, as_object: bool = False, piped: Path = None) -> subprocess.CompletedProcess:
    """count-results.ps1 on the exports, with arguments ("-Culture",
    "en-AU", ...; a value may be a list, of texts or of objects), and the
    objects of the JSON file piped, in the one pwsh."""
    named = dict(zip((name.lstrip("-") for name in arguments[::2]), arguments[1::2]))
    counter.stdin.write(json.dumps({"path": [str(e) for e in exports], "named": named, "asObject": as_object,
                                    "pipe": str(piped) if piped else None}) + "\n")
    counter.stdin.flush()
    answer = json.loads(counter.stdout.readline())
    out = "".join(f"{line}\n" for line in answer["out"] or [])
    return subprocess.CompletedProcess(exports, answer["status"], out, answer["err"])


def run_count_process(exports: list, *arguments: str) -> subprocess.CompletedProcess:
    """count-results.ps1 as its own pwsh process, as an administrator runs it."""
    return subprocess.run([pwsh, "-NoProfile", "-File", str(source / "release/count-results.ps1"),
                           *(str(export) for export in exports), *arguments], capture_output=True, text=True)


def count(exports: list, warning: str = "", arguments: tuple = (), piped: Path = None) -> dict:
    """count-results.ps1 on the exports: the counts by state, the counts by
    reason, each named device's state, and, from its objects, every
    device's state. warning: what its standard error must hold (else
    nothing)."""
    name = "+".join(export.name for export in [*exports, *([piped] if piped else [])])
    run = run_count(exports, *arguments, piped=piped)
    if run.returncode != 0 or (warning not in run.stderr if warning else run.stderr):
        failures.append(f"{name}: exit {run.returncode}, {run.stderr}")
        return {}
    printed.extend(f"count-results.ps1\t{line}" for line in run.stdout.splitlines())
    got = {"counts": {}, "reasons": {}, "named": {}, "every": {}, "listed why": {}, "why": {}}
    part = None
    for line in run.stdout.splitlines():
        if line in ("devices  QuickList", "devices  no answer, by reason"):
            part = "counts" if line.endswith("QuickList") else "reasons"
        elif not line:
            part = "named"
        elif part in ("counts", "reasons"):
            number, what = re.fullmatch(r" *(\d+)  (.*)", line).groups()
            got[part][what] = int(number)
        else:
            state, rest = line.split(": ", 1)
            device, _, why = rest.partition(": ")
            got["named"][device] = state
            got["listed why"][device] = why
    # PowerShell's own view of its objects: one a device, with its state.
    listed = run_count(exports, *arguments, as_object=True, piped=piped)
    if listed.returncode != 0:
        failures.append(f"{name} -AsObject: exit {listed.returncode}, {listed.stderr}")
        return {}
    for line in listed.stdout.splitlines():
        device, state, why = line.split("\t")
        got["every"].setdefault(device, []).append(state)
        got["why"][device] = why
    return got


def check(exports, devices: dict, reasons: dict, warning: str = "", arguments: tuple = (), kept: dict = {},
          piped: Path = None):
    """devices: each device's expected state (off, no settings file, off or
    no settings file, on, no answer, unknown); reasons: each reason's
    expected count, by its text or, where the text is the line's own, by a
    name that starts with "?"; arguments: count-results.ps1's, after the
    exports; kept: a reason that a device on or off keeps, as its line and
    its object give it; piped: a JSON file of objects piped to it."""
    exports = exports if isinstance(exports, list) else [exports]
    name = "+".join(export.name for export in [*exports, *([piped] if piped else [])])
    got = count(exports, warning, arguments, piped)
    if not got:
        return
    # With a list of the devices expected, those it names that the export
    # lacks have a state of their own.
    listed_states = ("not in the export",) if {"-Expected", "-ExpectedFile"} & set(arguments[::2]) else ()
    expected = {state: sum(1 for s in devices.values() if s == state)
                for state in ("off", "no settings file", "off or no settings file", "on", "no answer", "unknown",
                              *listed_states)}
    expected["in all"] = len(devices)
    if got["counts"] != expected:
        failures.append(f"{name}: counts {got['counts']}, expected {expected}")
    if sorted(got["reasons"].values()) != sorted(reasons.values()):
        failures.append(f"{name}: reasons {got['reasons']}, expected counts {reasons}")
    for reason, n in reasons.items():
        if not reason.startswith("?") and got["reasons"].get(reason) != n:
            failures.append(f"{name}: reason {reason!r} {got['reasons'].get(reason)}, expected {n}")
    named = {device: state for device, state in devices.items()
             if state in ("on", "no answer", "unknown", "not in the export")}
    if got["named"] != named:
        wrong = {d: (got["named"].get(d), named.get(d)) for d in set(got["named"]) | set(named)
                 if got["named"].get(d) != named.get(d)}
        failures.append(f"{name}: devices named wrong (got, expected): {dict(list(wrong.items())[:10])}")
    # Every device, by its object: a device that is on or gave no answer is
    # never off or without a settings file. Devices that share a name are
    # compared as the states of that name.
    expected_states = {}
    for device, state in devices.items():
        expected_states.setdefault(device.split(" (")[0], []).append(state)
    wrong = {d: (sorted(got["every"].get(d, [])), sorted(expected_states.get(d, [])))
             for d in set(got["every"]) | set(expected_states)
             if sorted(got["every"].get(d, [])) != sorted(expected_states.get(d, []))}
    if wrong:
        failures.append(f"{name}: objects' states wrong (got, expected): {dict(list(wrong.items())[:10])}")
    wrong = {device: (got["listed why"].get(device), got["why"].get(device), why) for device, why in kept.items()
             if (got["listed why"].get(device, why), got["why"].get(device)) != (why, why)}
    if wrong:
        failures.append(f"{name}: reasons kept wrong (listed, object's, expected): {dict(list(wrong.items())[:3])}")
    print(f"{name}: {len(devices)} devices, {got['counts']}")


def refused(exports, why, arguments: tuple = ()):
    """count-results.ps1 refuses the exports (with the arguments): exit 1,
    nothing on standard output, and why (with the row it could not read;
    each of the texts, where why is a tuple) on standard error."""
    exports = exports if isinstance(exports, list) else [exports]
    name = "+".join(export.name for export in exports)
    run = run_count(exports, *arguments)
    whys = why if isinstance(why, tuple) else (why,)
    if run.returncode != 1 or run.stdout or not all(part in run.stderr for part in whys):
        failures.append(f"{name}: exit {run.returncode}, expected 1 and {why!r}; "
                        f"out {run.stdout[:300]!r}, err {run.stderr[:300]!r}")
    else:
        print(f"{name}: refused, {run.stderr.strip()}")


def expected(pairs: list) -> tuple:
    """For (DEVICE, scenario) pairs: each device's expected state, under the
    name that the count gives it, and each reason's expected count."""
    devices, reasons = {}, {}
    for device, s in pairs:
        devices[s.get("named", device)] = s["expect"]
        if s.get("why") is not None:
            reasons[s["why"]] = reasons.get(s["why"], 0) + 1
    return devices, reasons


def spread(scenarios: list) -> list:
    """(DEVICE, scenario) for each device: the scenarios, each as many
    times as it says, mixed in a fixed order."""
    devices = [s for s in scenarios for _ in range(s["n"])]
    devices = devices[::2] + devices[1::2]
    return [(f"PC{i:04d}", s) for i, s in enumerate(devices, 1)]


# The reference names every column that the script reads, in its order.
script = (source / "release/count-results.ps1").read_text()
row = next(line for line in (source / "release/docs/reference.md").read_text().splitlines()
           if line.startswith("| a table (CSV) with a header |"))
named = [re.sub(r"[\s_.-]", "", name.lower()) for name in re.findall(r"`([^`]+)`", row)]
every_read = set()
for what in ("deviceColumns", "idColumns", "timeColumns", "complianceColumns", "lineColumns"):
    body = re.search(rf"^\${what} = (.*?)(?:\n\S|\n$)", script, re.S | re.M).group(1)
    read = re.findall(r"'([a-z0-9]+)'", body)
    every_read |= set(read)
    if [name for name in named if name in read] != read:
        failures.append(f"reference.md's table names {what} as {[n for n in named if n in read]}, the script {read}")
# Beyond the columns, the row names only a report server's prefix, sep=
# and Windows PowerShell's #TYPE line.
unread = set(named) - every_read - {"detailstable0", "sep=", "#type"}
if unread:
    failures.append(f"reference.md's table names columns that the script does not read: {unread}")

# Real lines: each recipe, in each state; the states' runs side by side,
# as each has its own machine.
def state_lines(state: str) -> dict:
    """Each recipe's line on a machine in that state."""
    got = {}
    env = machine(state)
    got["detect", state] = run_recipe("intune-detect.ps1", env)[0]
    got["remediate", state] = run_recipe("intune-remediate.ps1", env)[1]
    got["detect after", state] = run_recipe("intune-detect.ps1", env)[0]
    got["discover", state] = run_recipe("configmgr-discover.ps1", machine(state, f"{state}-discover"))[0]
    env = machine(state, f"{state}-shell")
    exes = Path(env["ProgramW6432"]) / "quicklist-off"
    shell = subprocess.run(["sh", str(source / "release/recipes/switch-off.sh"),
                            str(Path(env["ProgramData"]) / "Contoso/settings.ini")],
                           capture_output=True, text=True, env=dict(env, QUICKLIST_OFF=str(exes / "quicklist-off.exe"),
                                                                    QUICKLIST_CHECK=str(exes / "quicklist-check.exe")))
    # Its line: on standard output, or its failure's, the last on standard error.
    got["shell", state] = shell.stdout.strip() or shell.stderr.strip().split("\n")[-1]
    return got


lines = {}
with concurrent.futures.ThreadPoolExecutor() as pool:
    for got in pool.map(state_lines, ("on", "off", "missing", "no-setting", "no-exe", "switch-fails")):
        lines.update(got)
lines["discover", "as shipped"] = run_recipe("configmgr-discover.ps1", machine("off", "as-shipped"), as_shipped=True)[0]
# Every user's file: the counts line as the per-user scripts make it.
summary = subprocess.run([pwsh, "-NoProfile", "-Command", f"""
. '{source}/src/powershell/Format-Summary.ps1'
function p($State, $User, $Why) {{ [pscustomobject]@{{ State = $State; User = $User; Why = $Why }} }}
Format-Summary @((p off a), (p missing b)) 'on', 'off', 'missing', 'failed'
Format-Summary @((p on a), (p off b)) 'on', 'off', 'missing', 'failed'
Format-Summary @((p missing a), (p missing b)) 'on', 'off', 'missing', 'failed'
Format-Summary @((p on a), (p failed b 'quicklist-check.exe status 0, [ZEV]Failed: no such file')) 'on', 'off', 'missing', 'failed'
Format-Summary @((p switched a), (p off b)) 'switched', 'off', 'missing', 'failed'
Format-Summary @((p switched a), (p failed b 'no quicklist-off.exe in C:\\Program Files\\quicklist-off')) 'switched', 'off', 'missing', 'failed'
"""], capture_output=True, text=True).stdout.splitlines()
if len(summary) != 6:
    sys.exit(f"Format-Summary gave {summary}")
for recipe_state, line in lines.items():
    print(f"{recipe_state}: {line}")

# Lines that no recipe prints, where a recipe's line belongs.
# The error of a script that PowerShell refused, over several lines of its
# cell.
REFUSED = ("File C:\\Windows\\IMECache\\HealthScripts\\detect.ps1 cannot be loaded because running scripts is "
           "disabled on this system.\r\nAt line:1 char:1\r\n+ CategoryInfo          : SecurityError: (:) [], "
           "PSSecurityException")
FOREIGN = ("QuickList is of", "Compliant", "QuickList is offline", "off")
DENIED = "[ZEV]Failed: access denied: this account may not read the file"

GRAPH_COLUMNS = ["deviceName", "detectionState", "lastStateUpdateDateTime", "preRemediationDetectionScriptOutput",
                 "preRemediationDetectionScriptError", "remediationScriptError", "postRemediationDetectionScriptOutput",
                 "postRemediationDetectionScriptError", "remediationState"]
LATEST, OLDER = "2027-01-02T08:00:00Z", "2027-01-01T08:00:00Z"


def graph_row(device: str, s: dict, time: str) -> dict:
    return {"deviceName": device, "detectionState": s.get("detection", "success"), "lastStateUpdateDateTime": time,
            "preRemediationDetectionScriptOutput": s.get("pre", ""),
            "preRemediationDetectionScriptError": s.get("pre error", ""),
            "remediationScriptError": s.get("error", ""),
            "postRemediationDetectionScriptOutput": s.get("post", ""),
            "postRemediationDetectionScriptError": "", "remediationState": s.get("remediation", "skipped"),
            "deviceId": s.get("id", f"id-{device.lower()}")}


def intune_runs(scenarios: list, extra: list = ()) -> tuple:
    """A remediation's runs: each scenario's latest, and where it says so an
    older run of the same device below it (as an export that keeps each
    run, newest first, has it); then extra (DEVICE, scenario) runs. Each
    device's expected state and each reason's count."""
    pairs = [*spread(scenarios), *extra]
    devices, reasons = expected(pairs)
    rows = []
    for device, s in pairs:
        rows.append(graph_row(device, s, s.get("time", LATEST)))
        if s.get("older"):
            rows.append(graph_row(device, s["older"], OLDER))
    return devices, reasons, rows


def write_table(name: str, rows: list, columns=GRAPH_COLUMNS, delimiter=",", encoding="utf-8-sig",
                end="\r\n", first="", quoting=csv.QUOTE_MINIMAL) -> Path:
    """The rows as a table of the columns, as a tool or Excel saves it."""
    export = work / name
    text = io.StringIO()
    writer = csv.DictWriter(text, columns, delimiter=delimiter, lineterminator=end, extrasaction="ignore", quoting=quoting)
    writer.writeheader()
    writer.writerows(rows)
    text = first + text.getvalue()
    if end == "\r":
        text = text.replace("\r\n", "\r").replace("\n", "\r")
    export.write_bytes(text.encode(encoding))
    return export


GRAPH_LISTING = "https://graph.microsoft.com/beta/deviceManagement/deviceHealthScripts('script')/deviceRunStates"
GRAPH_CONTEXT = ("https://graph.microsoft.com/beta/$metadata#deviceManagement/deviceHealthScripts('script')"
                 "/deviceRunStates(managedDevice(id,deviceName))")


def write_graph_pages(name: str, rows: list, pages: int, indent=None) -> list:
    """The rows as Graph lists deviceRunStates with managedDevice expanded:
    one file of an array of pages, or (indent given) a file a page."""
    items = [{**{k: v for k, v in row.items() if k not in ("deviceName", "deviceId")},
              "id": f"script:{row['deviceId']}", "expectedStateUpdateDateTime": None,
              "managedDevice": {"id": row["deviceId"], "deviceName": row["deviceName"]}} for row in rows]
    size = -(-len(items) // pages)
    chunks = [{"@odata.context": GRAPH_CONTEXT, "value": items[i:i + size]} for i in range(0, len(items), size)]
    # As Graph pages a listing asked with $count=true: the count on the
    # first page, and a link to the next on every page but the last.
    chunks[0] = {"@odata.count": len(items), **chunks[0]}
    for i, chunk in enumerate(chunks[:-1], 2):
        chunk["@odata.nextLink"] = f"{GRAPH_LISTING}?$skiptoken=page{i}"
    if indent is None:
        (work / name).write_text(json.dumps(chunks, separators=(",", ":")))
        return [work / name]
    files = []
    for i, chunk in enumerate(chunks, 1):
        files.append(work / f"{name}-page{i}.json")
        files[-1].write_text(json.dumps(chunk, indent=indent))
    return files


DISAGREE = "runs that disagree, none of them later"
# Where an older run of a device said the opposite of its latest one.
WAS_OFF = dict(pre=lines["detect", "off"])
WAS_ON = dict(pre=lines["detect", "on"], detection="fail")
remediation = [
    dict(n=150, expect="off", pre=lines["detect", "off"]),
    dict(n=60, expect="no settings file", pre=lines["detect", "missing"]),
    # Switched by the remediation: the detection after it counts.
    dict(n=120, expect="off", detection="fail", remediation="success", pre=lines["detect", "on"],
         post=lines["detect after", "on"], older=WAS_ON),
    # The switch failed: still on after it, with its error's reason kept.
    dict(n=40, expect="on", detection="fail", remediation="remediationFailed", pre=lines["detect", "switch-fails"],
         error=lines["remediate", "switch-fails"], post=lines["detect after", "switch-fails"], older=WAS_OFF,
         kept="the remediation failed: " + re.search(r" \((.+)\)$", lines["remediate", "switch-fails"]).group(1)),
    # No answer before and after the remediation, which failed too.
    dict(n=45, expect="no answer", why="?1", detection="fail", remediation="remediationFailed",
         pre=lines["detect", "no-setting"], error=lines["remediate", "no-setting"],
         post=lines["detect after", "no-setting"], older=WAS_OFF),
    # The remediation failed and the detection did not run after it.
    dict(n=30, expect="no answer", why="?2", detection="fail", remediation="remediationFailed",
         pre=lines["detect", "no-exe"], error=lines["remediate", "no-exe"]),
    dict(n=20, expect="no answer", why="no line in the export", detection="pending", remediation="unknown"),
    # A run without a time, below an older one: which is the later is not
    # known.
    dict(n=5, expect="no answer", why=DISAGREE, detection="pending", remediation="unknown", time="", older=WAS_OFF),
    dict(n=14, expect="unknown", detection="scriptError", **{"pre error": REFUSED}, older=WAS_OFF),
    *[dict(n=4, expect="unknown", pre=text) for text in FOREIGN],
]
# Names that differ in one letter outside ASCII, as a Western European
# Excel writes them.
NAMES_APART = [("KASSE-MÜLLER", dict(expect="on", detection="fail", pre=lines["detect", "on"])),
               ("KASSE-MÖLLER", dict(expect="off", pre=lines["detect", "off"]))]
# A re-enrolled device: one name, two devices.
REENROLLED = [("PC-SPARE", dict(expect="on", named="PC-SPARE (id-new)", id="id-new", detection="fail",
                                pre=lines["detect", "on"])),
              ("PC-SPARE", dict(expect="off", named="PC-SPARE (id-old)", id="id-old", time=OLDER,
                                pre=lines["detect", "off"]))]
# Windows PowerShell 5.1's Export-Csv as it is: the type's line first,
# every field quoted, ASCII (so no names that differ outside it).
devices, reasons, rows = intune_runs(remediation)
check(write_table("intune-remediation-5.1.csv", rows, encoding="ascii", quoting=csv.QUOTE_ALL,
                  first="#TYPE System.Management.Automation.PSCustomObject\r\n"), devices, reasons)
devices, reasons, rows = intune_runs(remediation, NAMES_APART)
check(write_table("intune-remediation.csv", rows), devices, reasons,
      kept={device: s["kept"] for device, s in spread(remediation) if "kept" in s})
check(write_table("intune-remediation-in-time-order.csv", sorted(rows, key=lambda r: r["lastStateUpdateDateTime"])),
      devices, reasons)
check(write_table("intune-remediation-semicolons.csv", rows, delimiter=";", encoding="utf-8"), devices, reasons)
check(write_table("intune-remediation-excel.csv", rows, delimiter=";", encoding="cp1252", first="sep=;\r\n"),
      devices, reasons, warning="is not UTF-8: read as Windows-1252")
check(write_table("intune-remediation-unicode.txt", rows, delimiter="\t", encoding="utf-16"), devices, reasons)
check(write_table("intune-remediation-cr.csv", rows, encoding="utf-8", end="\r"), devices, reasons)
# The Device status view's own column names, as its export gives them,
# without a time: each device's latest run alone (the pending runs that had
# an older one beside them now just have no line).
VIEW_NAMES = {"deviceName": "Device name", "detectionState": "Detection status",
              "preRemediationDetectionScriptOutput": "Pre-remediation detection output",
              "preRemediationDetectionScriptError": "Pre-remediation detection error",
              "remediationScriptError": "Remediation error",
              "postRemediationDetectionScriptOutput": "Post-remediation detection output",
              "postRemediationDetectionScriptError": "Post-remediation detection error",
              "remediationState": "Remediation status"}
view_reasons = {**reasons, "no line in the export": reasons["no line in the export"] + reasons[DISAGREE]}
del view_reasons[DISAGREE]
check(write_table("intune-device-status-view.csv",
                  [{VIEW_NAMES.get(k, k): v for k, v in row.items()} for row in rows
                   if row["lastStateUpdateDateTime"] != OLDER],
                  [VIEW_NAMES.get(c, c) for c in GRAPH_COLUMNS if c != "lastStateUpdateDateTime"]),
      devices, view_reasons)
devices, reasons, rows = intune_runs(remediation, NAMES_APART + REENROLLED)
check(write_table("intune-remediation-by-id.csv", rows, end="\n",
                  columns=["deviceId", "remediationState", *reversed(GRAPH_COLUMNS[:-1]), "userPrincipalName"]),
      devices, reasons)
check(write_graph_pages("intune-device-run-states.json", rows, 3), devices, reasons)
# The Graph SDK's run states, piped as Get-MgBetaDeviceManagementDevice
# HealthScriptDeviceRunState -ExpandProperty managedDevice -All gives them.
(work / "sdk-run-states.json").write_text(json.dumps([
    {"Id": f"script:{row['deviceId']}", "DetectionState": row["detectionState"],
     "LastStateUpdateDateTime": row["lastStateUpdateDateTime"] or None,
     **{column[0].upper() + column[1:]: row[column] for column in GRAPH_COLUMNS[3:-1]},
     "RemediationState": row["remediationState"], "AdditionalProperties": {},
     "ManagedDevice": {"Id": row["deviceId"], "DeviceName": row["deviceName"], "AdditionalProperties": {}}}
    for row in rows]))
check([], devices, reasons, piped=work / "sdk-run-states.json")

# The group's devices, by ID, as Intune's device list exports them: five
# that the export lacks are not in it; by name, one a line, twenty more.
group = {row["deviceId"]: row["deviceName"] for row in rows}
missing = {f"id-missing-{i}": f"PC8{i:03d}" for i in range(5)}
write_table("group-by-id.csv", [{"Device name": name, "Device ID": id} for id, name in {**group, **missing}.items()],
            ["Device name", "Device ID"])
check(work / "intune-remediation-by-id.csv", {**devices, **{name: "not in the export" for name in missing.values()}},
      reasons, arguments=("-ExpectedFile", str(work / "group-by-id.csv")))
missing = [f"PC9{i:03d}" for i in range(20)]
(work / "group-by-name.txt").write_text("".join(f"{name}\r\n" for name in [*group.values(), *missing]))
check(work / "intune-device-run-states.json", {**devices, **{name: "not in the export" for name in missing}},
      reasons, arguments=("-ExpectedFile", str(work / "group-by-name.txt")))
# The same group as objects, as Get-MgDevice gives Entra's devices (their
# displayName, and an ID of Entra's own that no export has).
entra = [{"displayName": name, "id": f"entra-{i}", "operatingSystem": "Windows"}
         for i, name in enumerate([*group.values(), *missing])]
check(work / "intune-device-run-states.json", {**devices, **{name: "not in the export" for name in missing}},
      reasons, arguments=("-Expected", entra))
# A run named without an ID is the one device of that name that has one;
# where two have the name, it is no device's, and the count is refused.
(work / "one-line-without-id.txt").write_text(f"PC0001: {lines['detect', 'off']}\r\n")
check([work / "intune-remediation-by-id.csv", work / "one-line-without-id.txt"], devices, reasons)
(work / "spare-without-id.txt").write_text(f"PC-SPARE: {lines['detect', 'off']}\r\n")
refused([work / "intune-remediation-by-id.csv", work / "spare-without-id.txt"],
        "spare-without-id.txt, line 1 names PC-SPARE without its ID, a name that 2 devices have")
check(write_graph_pages("intune-device-run-states", rows, 2, indent=2), devices, reasons)
# Graph's pages of one listing, not all given: refused, never counted as
# the whole.
pages = write_graph_pages("intune-device-run-states-paged", rows, 3, indent=2)
refused(pages[0], "page 1 has an @odata.nextLink, and the page it leads to is not given "
        f"(its @odata.count is {len(rows)}, the pages given hold {len(json.loads(pages[0].read_text())['value'])} items)")
refused([pages[0], pages[2]], f"page 1 ends a listing whose @odata.count is {len(rows)}, and its pages hold")
(work / "first-page-without-count.json").write_text(json.dumps(
    {k: v for k, v in json.loads(pages[0].read_text()).items() if k != "@odata.count"}))
refused(work / "first-page-without-count.json", "first-page-without-count.json, page 1 has an @odata.nextLink, "
        "and the page it leads to is not given: give every page")

def culture_exports(jobs: list) -> None:
    """Export-Csv's files, as a machine in a culture writes them: each job
    (file, culture, whether -UseCulture, batches of rows whose times are
    "yyyy-MM-dd HH:mm:ss"), its first batch exported, the rest appended."""
    (work / "culture-jobs.json").write_text(json.dumps(jobs))
    run = subprocess.run([pwsh, "-NoProfile", "-Command", f"""
$ErrorActionPreference = 'Stop'
foreach ($job in (Get-Content -Raw '{work}/culture-jobs.json' | ConvertFrom-Json)) {{
    [cultureinfo]::CurrentCulture = $job.culture
    # -UseCulture:$false is not the same as no -UseCulture.
    $options = @{{ Path = Join-Path '{work}' $job.file; NoTypeInformation = $true }}
    if ($job.useCulture) {{ $options.UseCulture = $true }}
    foreach ($batch in $job.batches) {{
        $objects = foreach ($row in $batch) {{
            $object = [pscustomobject] $row
            $object.lastStateUpdateDateTime = if ($row.lastStateUpdateDateTime) {{
                [datetime]::ParseExact($row.lastStateUpdateDateTime, 'yyyy-MM-dd HH:mm:ss', [cultureinfo]::InvariantCulture)
            }} else {{ $null }}
            $object
        }}
        $objects | Export-Csv @options
        $options.Append = $true
    }}
}}
"""], capture_output=True, text=True)
    if run.returncode:
        sys.exit(f"Export-Csv's exports: {run.stderr}")


def in_culture_time(rows: list, latest: str, older: str) -> list:
    """The rows, with their times LATEST and OLDER as others."""
    times = {LATEST: latest, OLDER: older, "": ""}
    return [{**row, "lastStateUpdateDateTime": times[row["lastStateUpdateDateTime"]]} for row in rows]


# A history that Export-Csv -Append keeps on a machine whose culture
# writes the day first: 9 January's run "9/1/2027", 2 March's "2/3/2027".
# Read month first, the older would be the later. No field above 12, so
# the order is -Culture's; with a 13th day it is the file's own. The same
# with de-DE's -UseCulture (";" and 02.03.2027).
MARCH, JANUARY, JANUARY_13 = "2027-03-02 08:00:00", "2027-01-09 08:00:00", "2027-01-13 08:00:00"
older_rows = [row for row in rows if row["lastStateUpdateDateTime"] == OLDER]
latest_rows = [row for row in rows if row["lastStateUpdateDateTime"] != OLDER]
culture_exports([
    {"file": f"history-{name}.csv", "culture": culture, "useCulture": culture == "de-DE",
     "batches": [in_culture_time(older_rows, MARCH, older), in_culture_time(latest_rows, MARCH, older)]}
    for name, culture, older in (("en-AU", "en-AU", JANUARY), ("en-AU-13th", "en-AU", JANUARY_13),
                                 ("de-DE", "de-DE", JANUARY), ("de-DE-13th", "de-DE", JANUARY_13))] + [
    {"file": "older-runs-en-AU.csv", "culture": "en-AU", "useCulture": False,
     "batches": [in_culture_time(older_rows, MARCH, JANUARY)]}])
for name in ("en-AU", "de-DE"):
    check(work / f"history-{name}.csv", devices, reasons, arguments=("-Culture", name))
    check(work / f"history-{name}-13th.csv", devices, reasons)
    refused(work / f"history-{name}.csv", "may be day first or month first, and no date in the file has a field "
            f"above 12 to tell: pass -Culture")
# An older export of the day-first culture with Graph's newer pages:
# each file read by its own form.
check([work / "older-runs-en-AU.csv", *write_graph_pages("newer-runs", in_culture_time(
    latest_rows, MARCH.replace(" ", "T") + "Z", ""), 2, indent=2)], devices, reasons, arguments=("-Culture", "en-AU"))
# As the culture writes it (ICU's en-AU puts a narrow space before "am").
thirteenth = next(csv.DictReader((work / "history-en-AU-13th.csv").open(encoding="utf-8")))["lastStateUpdateDateTime"]
refused(work / "history-en-AU-13th.csv", f"row 1 under its header, its time \"{thirteenth}\" is no date and time read "
        "as year 2027, month 13, day 1, in -Culture en-US's order: pass -Culture", ("-Culture", "en-US"))
refused(work / "history-en-AU.csv", "-Culture en-XX names no culture", ("-Culture", "en-XX"))
devices, reasons, rows = intune_runs([
    dict(n=60, expect="off", pre=summary[0]),
    dict(n=50, expect="on", detection="fail", pre=summary[1]),
    dict(n=40, expect="no settings file", pre=summary[2]),
    dict(n=30, expect="no answer", why="?1", detection="fail", pre=summary[3]),
    dict(n=70, expect="off", detection="fail", remediation="success", pre=summary[1], post=summary[0]),
    dict(n=20, expect="no answer", why="?2", detection="fail", remediation="remediationFailed", pre=summary[1],
         error=summary[5]),
    dict(n=10, expect="unknown", pre=FOREIGN[0]),
])
check(write_table("intune-remediation-users.csv", rows, first="\r\n"), devices, reasons)


def rows_export(name: str, scenarios: list, line_of, separator: str):
    """One device a row, DEVICE then the separator then its line; a device
    that is in two rows counts by the later one."""
    pairs = spread(scenarios)
    devices, reasons = expected(pairs)
    text = []
    for device, s in pairs:
        if s.get("before"):
            text.insert(0, f"{device}{separator}{s['before']}")
        text.append(f"{device}{separator}{line_of(s)}")
    export = work / name
    export.write_text("\r\n".join(text) + "\r\n")
    check(export, devices, reasons)


rows_export("configmgr-values.txt", [
    dict(n=200, expect="off", state="off"),
    dict(n=100, expect="no settings file", state="missing"),
    dict(n=40, expect="no answer", why="?1", state="no-setting"),
    dict(n=35, expect="no answer", why="?2", state="no-exe"),
    dict(n=30, expect="no answer", why="?3", state="as shipped"),
    # A device in two rows, with no time to tell the later: the same line
    # counts once; two lines that disagree are no answer.
    dict(n=20, expect="off", state="off", before=lines["discover", "off"]),
    dict(n=80, expect="no answer", why=DISAGREE, state="on", before=lines["discover", "off"]),
    dict(n=15, expect="no answer", why=DISAGREE, state="off", before=lines["discover", "on"]),
], lambda s: lines["discover", s["state"]], "\t")
rows_export("shell-lines.txt", [
    dict(n=150, expect="off", state="on"),
    dict(n=150, expect="off", state="off"),
    dict(n=100, expect="no settings file", state="missing"),
    dict(n=60, expect="no answer", why="?1", state="no-setting"),
    dict(n=30, expect="no answer", why="?2", state="no-exe"),
    # The batch file's and the NSIS step's failures where quicklist-check
    # gave the reason (their runs are Wine's, in recipes.batch and
    # recipes.nsis), as they print them: each reason counted as its own.
    *[dict(n=3, expect="no answer", why=why, text=text) for why, text in (
        ("quicklist-off status 0; quicklist-check: " + DENIED,
         "failed: QuickList is not switched off in C:\\ProgramData\\Contoso\\settings.ini, quicklist-off status 0; "
         "quicklist-check: " + DENIED),
        ("quicklist-off status 0; quicklist-check status 0, " + DENIED,
         "QuickList: failed (quicklist-off status 0; quicklist-check status 0, " + DENIED +
         "), the setting is not known to be off"))],
], lambda s: s.get("text") or lines["shell", s["state"]], ": ")

# A report server's CSV of a baseline's compliance: its title's text boxes
# above the table, the rule's name in a column of its own (named as a line
# would be) and no value for a compliant device.
REPORT_COLUMNS = ["Details_Table0_Netbios_Name0", "Details_Table0_ResourceID", "Details_Table0_RuleName",
                  "Details_Table0_CurrentValue", "Details_Table0_LastComplianceMessageTime"]
pairs = spread([dict(n=50, expect="on", value=lines["discover", "on"]),
                dict(n=30, expect="no answer", why="?1", value=lines["discover", "no-setting"]),
                dict(n=40, expect="no answer", why="no line in the export", value="")])
report = [{REPORT_COLUMNS[0]: device, REPORT_COLUMNS[1]: f"1677{device[2:]}", REPORT_COLUMNS[2]: "QuickList is off",
           REPORT_COLUMNS[3]: s["value"], REPORT_COLUMNS[4]: "2027-01-02 08:00:00.000"} for device, s in pairs]
check(write_table("configmgr-report.csv", report, REPORT_COLUMNS,
                  first="Textbox1,Textbox3\r\nCompliance for QuickList off,All devices\r\n\r\n"), *expected(pairs))
# The same under a summary table of four lines, as a report with a chart's
# table above its details exports it: the details' header tells them.
check(write_table("configmgr-report-with-summary.csv", report, REPORT_COLUMNS,
                  first="Textbox1,Textbox3\r\nCompliance for QuickList off,All devices\r\n\r\n"
                        "Textbox5,Textbox6\r\nCompliant,0\r\nNon-compliant,80\r\nUnknown,40\r\n\r\n"), *expected(pairs))
# A compliance report: a compliant device's value is not kept, but its
# state says off or no settings file.
compliance_pairs = spread([dict(n=50, expect="on", value=lines["discover", "on"], compliance="Non-Compliant"),
                dict(n=30, expect="no answer", why="?1", value=lines["discover", "no-setting"], compliance="Non-Compliant"),
                dict(n=200, expect="off or no settings file", value="", compliance="Compliant"),
                dict(n=20, expect="no answer", why="no line in the export", value="", compliance="Error")])
check(write_table("configmgr-compliance-report.csv", [
    {"Details_Table0_Netbios_Name0": device, "Details_Table0_ComplianceState": s["compliance"],
     "Details_Table0_CurrentValue": s["value"]} for device, s in compliance_pairs],
    ["Details_Table0_Netbios_Name0", "Details_Table0_ComplianceState", "Details_Table0_CurrentValue"]), *expected(compliance_pairs))
# The line's column first: Invoke-Sqlcmd's SELECT CurrentValue,
# Netbios_Name0, ... and Invoke-Command's Output before PSComputerName.
sql = [{"CurrentValue": r[REPORT_COLUMNS[3]], "Netbios_Name0": r[REPORT_COLUMNS[0]], "ResourceID": r[REPORT_COLUMNS[1]]}
       for r in report]
check(write_table("configmgr-sql-line-first.csv", sql, list(sql[0])), *expected(pairs))
remoting = [{"Output": r[REPORT_COLUMNS[3]], "PSComputerName": r[REPORT_COLUMNS[0]],
             "RunspaceId": "6f2d3c1e-0000-4000-8000-000000000001", "PSShowComputerName": "True"} for r in report]
check(write_table("invoke-command-output-first.csv", remoting, list(remoting[0])), *expected(pairs))

# What is read no other way than refused: with the row, and why.
with zipfile.ZipFile(work / "export.zip", "w") as z:
    z.write(work / "intune-remediation.csv", "intune-remediation.csv")
(work / "unicode-without-mark.csv").write_bytes((work / "intune-remediation-unicode.txt").read_bytes()[2:])
for name, text, why in [
    ("a-line-that-is-no-recipe's.txt", f"PC0001: {lines['shell', 'off']}\r\nPC0002: QuickList is of\r\n",
     "line 2 holds no recipe's line after its device's name: PC0002: QuickList is of"),
    ("time-stamped.txt", f"2027-01-02 08:00:00 PC0001: {lines['shell', 'off']}\r\n", "line 1 is neither a table's header"),
    ("unnamed-device-column.csv", f"Rechner;Wert\r\nPC0001;{lines['discover', 'off']}\r\n", "line 1 is neither"),
    ("unnamed-device-column.txt", f"Rechner\tWert\r\nPC0001\t{lines['discover', 'off']}\r\n",
     "line 1 holds no recipe's line after its device's name: Rechner\tWert"),
    ("win32-app-install-status.csv", "Device name,User principal name,Install status\r\nPC0001,a@b,Installed\r\n",
     "line 1, its header has no column of the recipes' lines"),
    ("german-time.csv", f"deviceName;ModifiedTime;preRemediationDetectionScriptOutput\r\n"
     f"PC0001;02.01.2027 08:00;{lines['detect', 'off']}\r\n", "row 1 under its header, its time \"02.01.2027 08:00\""),
    ("no-device-name.csv", f"deviceName,preRemediationDetectionScriptOutput\r\n,{lines['detect', 'off']}\r\n",
     "row 1 under its header has no device name"),
    ("graph-without-managed-device.json",
     json.dumps({"value": [{"id": "s:d", "detectionState": "success", "lastStateUpdateDateTime": LATEST,
                            "preRemediationDetectionScriptOutput": lines["detect", "off"]}]}),
     "page 1, value[0] has no managedDevice with its deviceName"),
    ("graph-other-resource.json", json.dumps({"value": [{"id": "d", "deviceName": "PC0001"}]}),
     "page 1, value[0] is no deviceHealthScriptDeviceState"),
    ("not-an-export.json", json.dumps({"devices": 3}), "page 1 is JSON without a \"value\" array"),
    ("graph-deleted-device.json",
     json.dumps({"value": [{"id": "s:gone", "detectionState": "success", "lastStateUpdateDateTime": LATEST,
                            "preRemediationDetectionScriptOutput": lines["detect", "off"], "managedDevice": None}]}),
     "page 1, value[0], s:gone, has a managedDevice of null, as Graph gives it for a device enrolled no longer"),
    # The Graph SDK's run states as Export-Csv writes them: the device as
    # its type's name.
    ("graph-sdk-objects.csv", "\"DetectionState\",\"Id\",\"LastStateUpdateDateTime\",\"ManagedDevice\","
     "\"PreRemediationDetectionScriptOutput\",\"RemediationState\"\r\n\"success\",\"s:d\",\"1/2/2027 8:00:00 AM\","
     f"\"Microsoft.Graph.Beta.PowerShell.Models.MicrosoftGraphManagedDevice\",\"{lines['detect', 'off']}\",\"skipped\"\r\n",
     "line 1, its ManagedDevice column holds the Graph SDK's type name, not the device: pipe the objects"),
    ("empty.csv", "\r\n\r\n", "it holds no device"),
]:
    (work / name).write_text(text, newline="")
    refused(work / name, why)
refused(work / "export.zip", "it is a zip")
refused(work / "unicode-without-mark.csv", "NUL bytes")
# Graph's pages read and saved again by ConvertTo-Json at its default
# depth: each item's managedDevice, or each item in an array of pages,
# becomes a text.
one_page = write_graph_pages("one-page", rows[:5], 1, indent=2)[0]
resaved = subprocess.run([pwsh, "-NoProfile", "-Command", f"""
$page = Get-Content -Raw '{one_page}' | ConvertFrom-Json
$page | ConvertTo-Json | Set-Content '{work}/page-depth-2.json'
@($page, $page) | ConvertTo-Json | Set-Content '{work}/pages-depth-2.json'
"""], capture_output=True, text=True)
for name in ("page-depth-2.json", "pages-depth-2.json"):
    refused(work / name, ("page 1, value[0] holds the text \"@{", "\" where Graph has an object, as ConvertTo-Json "
                          "writes it at its default -Depth of 2: save the pages again with ConvertTo-Json -Depth 10"))
# As its own process, as an administrator runs it, the script's status is
# the process's.
for export, status in ((work / "intune-remediation.csv", 0), (work / "empty.csv", 1)):
    run = run_count_process([export])
    if run.returncode != status:
        failures.append(f"{export.name} as its own process: exit {run.returncode}, expected {status}; {run.stderr}")


def ansible_export(name: str, scale: int, settings: dict = {}, arguments: tuple = (), why: str = ""):
    """switch-off.yml under --check over 50 * scale hosts of an inventory,
    each with its own settings file, with Ansible's settings and arguments:
    ansible-playbook's output as it prints it, counted, or (why given)
    refused with why. The output, each host's expected state and each
    reason's count."""
    hosts = [("on", "on", 15), ("off", "off", 17), ("no settings file", "missing", 8),
             ("no answer", "no-setting", 5), ("no answer", "no-program", 4), ("no answer", "unreachable", 1)]
    inventory, devices, reasons = ["[all]"], {}, {}
    for expected, state, n in hosts:
        for i in range(n * scale):
            host = f"{state}-{i:03d}"
            settings_file = work / "hosts" / f"{host}.ini"
            settings_file.parent.mkdir(exist_ok=True)
            content = {"on": ON, "off": OFF, "no-setting": NO_SETTING, "no-program": ON}.get(state)
            if content:
                settings_file.write_bytes(content)
            extra = {"no-program": f" quicklist_check={work}/no-such-program",
                     "unreachable": " ansible_connection=ssh ansible_host=127.0.0.1 ansible_port=9"}.get(state, "")
            inventory.append(f"{host} settings_file={settings_file}{extra}")
            devices[host] = expected
        if expected == "no answer":
            reasons[state] = n * scale
    inventory += ["[all:vars]", "ansible_connection=local", f"quicklist_off={off_program}",
                  f"quicklist_check={check_program}"]
    (work / "inventory").write_text("\n".join(inventory) + "\n")
    # The play becomes root, whose ~/.ansible/tmp Ansible would write to
    # whatever HOME is: its remote folder is named too.
    env = {**os.environ, "HOME": str(work), "ANSIBLE_LOCAL_TEMP": str(work / "tmp"),
           "ANSIBLE_REMOTE_TMP": str(work / "remote-tmp"), "ANSIBLE_NOCOLOR": "1",
           "ANSIBLE_RETRY_FILES_ENABLED": "0", "ANSIBLE_HOST_KEY_CHECKING": "0", "LC_ALL": "C.UTF-8", **settings}
    run = subprocess.run([ansible_playbook, "-i", str(work / "inventory"), "-f", "20", "--check", *arguments,
                          str(source / "release/recipes/switch-off.yml")], env=env, capture_output=True, text=True)
    # Ansible's log is its own file; the output, what it prints.
    export = Path(settings.get("ANSIBLE_LOG_PATH", work / name))
    if "ANSIBLE_LOG_PATH" not in settings:
        export.write_text(run.stdout)
    if why:
        refused(export, why)
    else:
        # The reasons are Ansible's and the programs' own words.
        check(export, devices, {f"?{state}": n for state, n in reasons.items()})
    return run.stdout, devices, reasons


def ansible_copies(output: str, devices: dict, copies: int) -> tuple:
    """A large run's output made from a real one: each host's lines (its
    line under each task, with what follows it up to the next such line or
    blank) and its recap line, once for each copy, the host renamed HOST-K.
    Each renamed host's expected state."""
    block_start = re.compile(r"^(?:ok|changed|skipping|fatal|failed): \[(.+?)\]|^(\S+)\s+: ok=")
    lines, out, i = output.split("\n"), [], 0
    while i < len(lines):
        match = block_start.match(lines[i])
        if not match:
            out.append(lines[i])
            i += 1
            continue
        host = match.group(1) or match.group(2)
        end = i + 1
        while end < len(lines) and lines[end].strip() and not block_start.match(lines[end]) \
                and not lines[end].startswith(("TASK [", "PLAY ")):
            end += 1
        block = "\n".join(lines[i:end])
        out += [block.replace(host, f"{host}-{k}") for k in range(copies)]
        i = end
    return "\n".join(out), {f"{host}-{k}": state for host, state in devices.items() for k in range(copies)}


if ansible_playbook:
    output, devices, reasons = ansible_export("ansible-output.txt", 1)
    # 300 hosts, from the real run of 50: a large run's output, its lines
    # Ansible's own.
    output, devices = ansible_copies(output, devices, 6)
    (work / "ansible-output-300-hosts.txt").write_text(output)
    check(work / "ansible-output-300-hosts.txt", devices, {f"?{state}": n * 6 for state, n in reasons.items()})
    ansible_export("ansible-output-verbose.txt", 1, arguments=("-v",))
    ansible_export("ansible-output-yaml.txt", 1, {"ANSIBLE_CALLBACK_RESULT_FORMAT": "yaml"})
    ansible_export("ansible-output-colour.txt", 1, {"ANSIBLE_FORCE_COLOR": "1", "ANSIBLE_NOCOLOR": "0"})
    ansible_export("ansible-output.json", 1, {"ANSIBLE_STDOUT_CALLBACK": "json"})
    ansible_export("ansible-output-community-yaml.txt", 1, {"ANSIBLE_STDOUT_CALLBACK": "community.general.yaml"})
    ansible_export("ansible-output-minimal.txt", 1, {"ANSIBLE_STDOUT_CALLBACK": "minimal"}, why="line 1 is neither")
    ansible_export("ansible.log", 1, {"ANSIBLE_LOG_PATH": str(work / "ansible.log")},
                   why="it is Ansible's log (ANSIBLE_LOG_PATH), which stamps every line and keeps every run: count the "
                       "output of one run of ansible-playbook instead")
    ansible_export("ansible-output-no-ok-hosts.txt", 1, {"ANSIBLE_DISPLAY_OK_HOSTS": "0"},
                   why="it holds neither a line nor a failure of 40 hosts of its recap")

counter.stdin.close()
counter.wait()
shutil.rmtree(work, ignore_errors=True)
if os.environ.get("QUICKLIST_OFF_PRINTED"):
    Path(os.environ["QUICKLIST_OFF_PRINTED"]).write_text("".join(f"{line}\n" for line in printed))
for failure in failures:
    print(f"FAILED: {failure}")
if failures:
    sys.exit(f"{len(failures)} counts wrong")
