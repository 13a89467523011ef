"""check-counts.py PWSH SOURCE_DIR OFF CHECK [ANSIBLE_PLAYBOOK]: runs
count-results.ps1 of SOURCE_DIR/release on exports of hundreds of devices,
as each tool exports them, whose lines come from real runs of the recipes
here (with OFF and CHECK standing in for the exes), and checks every count,
every reason's count and every device that it names.

The exports:
- Intune remediations, one for a machine's file and one for every user's,
  with the columns of Microsoft Graph's deviceHealthScriptDeviceState and
  the managed device's deviceName;
- a Configuration Manager baseline's values, one device a tab-separated
  row; switch-off.sh's lines, one device a row, as "DEVICE: LINE";
- with ANSIBLE_PLAYBOOK, ansible-playbook's own output of switch-off.yml
  over hosts of its inventory, local ones and some unreachable.
Each holds rows that no recipe prints (a script refused before it ran, a
line cut short, another tool's word), which must count as unknown, never
as off."""

import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile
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


def machine(state: str) -> dict:
    """A machine's folders under work/STATE, the package's exes and the
    settings file as the state has them; the environment of a SYSTEM
    process there."""
    root = work / state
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
    script = work / recipe
    text = (source / "release/recipes" / recipe).read_text()
    script.write_text(text if as_shipped else text.replace(SHIPPED_LINE, EDITED_LINE))
    run = subprocess.run([pwsh, "-NoProfile", "-NonInteractive", "-File", str(script)], env=env,
                         capture_output=True, text=True, timeout=120)
    out = run.stdout.replace("\r", "").strip().split("\n")[-1]
    return out, run.stderr.replace("\r", "").strip()


def count(export: Path) -> dict:
    """count-results.ps1 on the export: the counts by state, the counts by
    reason, and each named device's state."""
    run = subprocess.run([pwsh, "-NoProfile", "-File", str(source / "release/count-results.ps1"), str(export)],
                         capture_output=True, text=True, timeout=120)
    if run.returncode != 0 or run.stderr:
        failures.append(f"{export.name}: exit {run.returncode}, {run.stderr}")
        return {}
    printed.extend(f"count-results.ps1\t{line}" for line in run.stdout.splitlines())
    got = {"counts": {}, "reasons": {}, "named": {}}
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
            got["named"][rest.split(": ", 1)[0]] = state
    return got


def check(export: Path, devices: dict, reasons: dict):
    """devices: each device's expected state (off, no settings file, on, no
    answer, unknown); reasons: each reason's expected count, by its text
    or, where the text is the line's own, by a name that starts with "?"."""
    got = count(export)
    if not got:
        return
    expected = {state: sum(1 for s in devices.values() if s == state)
                for state in ("off", "no settings file", "on", "no answer", "unknown")}
    expected["in all"] = len(devices)
    if got["counts"] != expected:
        failures.append(f"{export.name}: counts {got['counts']}, expected {expected}")
    if sorted(got["reasons"].values()) != sorted(reasons.values()):
        failures.append(f"{export.name}: reasons {got['reasons']}, expected counts {reasons}")
    for reason, n in reasons.items():
        if not reason.startswith("?") and got["reasons"].get(reason) != n:
            failures.append(f"{export.name}: reason {reason!r} {got['reasons'].get(reason)}, expected {n}")
    named = {device: state for device, state in devices.items() if state in ("on", "no answer", "unknown")}
    if got["named"] != named:
        wrong = {d: (got["named"].get(d), named.get(d)) for d in set(got["named"]) | set(named)
                 if got["named"].get(d) != named.get(d)}
        failures.append(f"{export.name}: devices named wrong (got, expected): {dict(list(wrong.items())[:10])}")
    print(f"{export.name}: {len(devices)} devices, {got['counts']}")


def spread(scenarios: list) -> list:
    """(DEVICE, scenario) for each device: the scenarios, each as many
    times as it says, mixed in a fixed order."""
    devices = [s for s in scenarios for _ in range(s["n"])]
    devices = devices[::2] + devices[1::2]
    return [(f"PC{i:04d}", s) for i, s in enumerate(devices, 1)]


# Real lines: each recipe, in each state.
lines = {}
for state in ("on", "off", "missing", "no-setting", "no-exe", "switch-fails"):
    env = machine(state)
    lines["detect", state] = run_recipe("intune-detect.ps1", env)[0]
    lines["remediate", state] = run_recipe("intune-remediate.ps1", env)[1]
    lines["detect after", state] = run_recipe("intune-detect.ps1", env)[0]
    lines["discover", state] = run_recipe("configmgr-discover.ps1", machine(state))[0]
    env = machine(state)
    exes = Path(env["ProgramW6432"]) / "quicklist-off"
    shell = subprocess.run(["sh", str(source / "release/recipes/switch-off.sh"),
                            str(Path(env["ProgramData"]) / "Contoso/settings.ini")],
                           capture_output=True, text=True, env=dict(env, QUICKLIST_OFF=str(exes / "quicklist-off.exe"),
                                                                    QUICKLIST_CHECK=str(exes / "quicklist-check.exe")))
    # Its line: on standard output, or its failure's, the last on standard error.
    lines["shell", state] = shell.stdout.strip() or shell.stderr.strip().split("\n")[-1]
lines["discover", "as shipped"] = run_recipe("configmgr-discover.ps1", machine("off"), as_shipped=True)[0]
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


def intune_export(name: str, scenarios: list, blank_first: bool = False):
    """A remediation's device status, one device a row; each scenario's
    expected state and reason. blank_first: a blank line before the header,
    as a file saved by hand may have."""
    devices, reasons, rows = {}, {}, []
    for device, s in spread(scenarios):
        devices[device] = s["expect"]
        if s.get("why") is not None:
            reasons[s["why"]] = reasons.get(s["why"], 0) + 1
        rows.append({"deviceName": device, "detectionState": s.get("detection", "success"),
                     "lastStateUpdateDateTime": "2027-01-01T08:00:00Z",
                     "preRemediationDetectionScriptOutput": s.get("pre", ""),
                     "preRemediationDetectionScriptError": s.get("pre error", ""),
                     "remediationScriptError": s.get("error", ""),
                     "postRemediationDetectionScriptOutput": s.get("post", ""),
                     "postRemediationDetectionScriptError": "",
                     "remediationState": s.get("remediation", "skipped")})
    export = work / name
    with export.open("w", newline="", encoding="utf-8-sig") as f:
        if blank_first:
            f.write("\r\n")
        writer = csv.DictWriter(f, GRAPH_COLUMNS)
        writer.writeheader()
        writer.writerows(rows)
    check(export, devices, reasons)


intune_export("intune-remediation.csv", [
    dict(n=150, expect="off", pre=lines["detect", "off"]),
    dict(n=60, expect="no settings file", pre=lines["detect", "missing"]),
    # Switched by the remediation: the detection after it counts.
    dict(n=120, expect="off", detection="fail", remediation="success", pre=lines["detect", "on"],
         post=lines["detect after", "on"]),
    # The switch failed: still on after it, with its error.
    dict(n=40, expect="on", detection="fail", remediation="remediationFailed", pre=lines["detect", "switch-fails"],
         error=lines["remediate", "switch-fails"], post=lines["detect after", "switch-fails"]),
    # No answer before and after the remediation, which failed too.
    dict(n=45, expect="no answer", why="?1", detection="fail", remediation="remediationFailed",
         pre=lines["detect", "no-setting"], error=lines["remediate", "no-setting"],
         post=lines["detect after", "no-setting"]),
    # The remediation failed and the detection did not run after it.
    dict(n=30, expect="no answer", why="?2", detection="fail", remediation="remediationFailed",
         pre=lines["detect", "no-exe"], error=lines["remediate", "no-exe"]),
    dict(n=25, expect="no answer", why="no line in the export", detection="pending", remediation="unknown"),
    dict(n=14, expect="unknown", detection="scriptError", **{"pre error": REFUSED}),
    *[dict(n=4, expect="unknown", pre=text) for text in FOREIGN],
])
intune_export("intune-remediation-users.csv", [
    dict(n=60, expect="off", pre=summary[0]),
    dict(n=50, expect="on", detection="fail", pre=summary[1]),
    dict(n=40, expect="no settings file", pre=summary[2]),
    dict(n=30, expect="no answer", why="?1", detection="fail", pre=summary[3]),
    dict(n=70, expect="off", detection="fail", remediation="success", pre=summary[1], post=summary[0]),
    dict(n=20, expect="no answer", why="?2", detection="fail", remediation="remediationFailed", pre=summary[1],
         error=summary[5]),
    dict(n=10, expect="unknown", pre=FOREIGN[0]),
], blank_first=True)


def rows_export(name: str, scenarios: list, line_of, separator: str):
    """One device a row, DEVICE then the separator then its line; a device
    that is in two rows counts by the later one."""
    devices, reasons, text = {}, {}, []
    for device, s in spread(scenarios):
        devices[device] = s["expect"]
        if s.get("why") is not None:
            reasons[s["why"]] = reasons.get(s["why"], 0) + 1
        if s.get("before"):
            text.insert(0, f"{device}{separator}{s['before']}")
        text.append(f"{device}{separator}{line_of(s)}")
    export = work / name
    export.write_text("\r\n".join(text) + "\r\n")
    check(export, devices, reasons)


rows_export("configmgr-values.txt", [
    dict(n=200, expect="off", state="off"),
    dict(n=100, expect="no settings file", state="missing"),
    dict(n=80, expect="on", state="on", before=lines["discover", "off"]),
    dict(n=40, expect="no answer", why="?1", state="no-setting"),
    dict(n=35, expect="no answer", why="?2", state="no-exe"),
    dict(n=30, expect="no answer", why="?3", state="as shipped"),
    dict(n=15, expect="off", state="off", before=lines["discover", "on"]),
], lambda s: lines["discover", s["state"]], "\t")
rows_export("shell-lines.txt", [
    dict(n=150, expect="off", state="on"),
    dict(n=150, expect="off", state="off"),
    dict(n=100, expect="no settings file", state="missing"),
    dict(n=60, expect="no answer", why="?1", state="no-setting"),
    dict(n=30, expect="no answer", why="?2", state="no-exe"),
    *[dict(n=2, expect="unknown", text=text) for text in FOREIGN],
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


def ansible_export():
    """switch-off.yml under --check over 300 hosts of an inventory, each
    with its own settings file: ansible-playbook's output as it prints it."""
    hosts = [("on", "on", 90), ("off", "off", 100), ("no settings file", "missing", 50),
             ("no answer", "no-setting", 30), ("no answer", "no-program", 24), ("no answer", "unreachable", 6)]
    inventory, devices, reasons = ["[all]"], {}, {}
    for expected, state, n in hosts:
        for i in range(n):
            name = f"{state}-{i:03d}"
            settings = work / "hosts" / f"{name}.ini"
            settings.parent.mkdir(exist_ok=True)
            content = {"on": ON, "off": OFF, "no-setting": NO_SETTING, "no-program": ON}.get(state)
            if content:
                settings.write_bytes(content)
            extra = {"no-program": f" quicklist_check={work}/no-such-program",
                     "unreachable": " ansible_connection=ssh ansible_host=127.0.0.1 ansible_port=9"}.get(state, "")
            inventory.append(f"{name} settings_file={settings}{extra}")
            devices[name] = expected
        if expected == "no answer":
            reasons[state] = n
    inventory += ["[all:vars]", "ansible_connection=local", f"quicklist_off={off_program}",
                  f"quicklist_check={check_program}"]
    (work / "inventory").write_text("\n".join(inventory) + "\n")
    env = dict(os.environ, HOME=str(work), ANSIBLE_LOCAL_TEMP=str(work / "tmp"), ANSIBLE_NOCOLOR="1",
               ANSIBLE_RETRY_FILES_ENABLED="0", ANSIBLE_HOST_KEY_CHECKING="0", LC_ALL="C.UTF-8")
    run = subprocess.run([ansible_playbook, "-i", str(work / "inventory"), "-f", "20", "--check",
                          str(source / "release/recipes/switch-off.yml")], env=env, capture_output=True, text=True)
    export = work / "ansible-output.txt"
    export.write_text(run.stdout)
    # The reasons are Ansible's and the programs' own words.
    check(export, devices, {f"?{state}": n for state, n in reasons.items()})


if ansible_playbook:
    ansible_export()

shutil.rmtree(work, ignore_errors=True)
if os.environ.get("QUICKLIST_OFF_PRINTED"):
    Path(os.environ["QUICKLIST_OFF_PRINTED"]).write_text("".join(f"{line}\n" for line in printed))
for failure in failures:
    print(f"FAILED: {failure}")
if failures:
    sys.exit(f"{len(failures)} counts wrong")
