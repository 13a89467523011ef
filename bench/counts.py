"""bench/counts.py PWSH [RUNS] [DEVICES...]: measures count-results.ps1, as
a whole pwsh process, on exports it makes itself: Intune's remediation
export (a CSV with an older run below a third of the devices) and Graph's
JSON of the same runs in pages of 1,000, as Graph lists them, of each
number of DEVICES (default 500, 10,000 and 100,000); prints the
count-results.ps1 section of docs/performance.md: the machine, the
command, and a Markdown table of the median time and the largest peak
memory of RUNS runs (default 5) against the goals."""

import csv
import json
import os
import platform
import random
import resource
import statistics
import subprocess
import sys
import tempfile
import time
from datetime import date
from pathlib import Path

pwsh = sys.argv[1]
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
sizes = [int(n) for n in sys.argv[3:]] or [500, 10000, 100000]
# Seconds, pwsh's start included, and MiB at the peak: a large tenant's
# 100,000 devices counted while the administrator waits.
GOALS = {500: (2, 500), 10000: (10, 500), 100000: (10, 500)}
PAGE = 1000
script = Path(__file__).resolve().parent.parent / "release/count-results.ps1"
work = Path(tempfile.mkdtemp())
LINES = ["QuickList is off in C:\\ProgramData\\Contoso\\settings.ini",
         "QuickList is on in C:\\ProgramData\\Contoso\\settings.ini", "QuickList: no settings file",
         "error: no answer for C:\\ProgramData\\Contoso\\settings.ini (quicklist-check.exe status 0, "
         "[ZEV]Failed: access denied: this account may not read the file)"]
COLUMNS = ["deviceName", "deviceId", "detectionState", "lastStateUpdateDateTime",
           "preRemediationDetectionScriptOutput", "preRemediationDetectionScriptError", "remediationScriptError",
           "postRemediationDetectionScriptOutput", "postRemediationDetectionScriptError", "remediationState"]


def exports(devices: int) -> dict:
    """The two exports of that many devices, in a fixed random order."""
    shuffle = random.Random(devices)
    rows = []
    for i in range(devices):
        rows.append({"deviceName": f"PC{i:05d}", "deviceId": f"id-{i}", "detectionState": "success",
                     "lastStateUpdateDateTime": "2027-01-02T08:00:00Z",
                     "preRemediationDetectionScriptOutput": shuffle.choice(LINES), "remediationState": "skipped"})
        if i % 3 == 0:
            rows.append({"deviceName": f"PC{i:05d}", "deviceId": f"id-{i}", "detectionState": "fail",
                         "lastStateUpdateDateTime": "2027-01-01T08:00:00Z",
                         "preRemediationDetectionScriptOutput": LINES[1], "remediationState": "success",
                         "postRemediationDetectionScriptOutput": LINES[0]})
    shuffle.shuffle(rows)
    table = work / f"intune-{devices}.csv"
    with table.open("w", newline="", encoding="utf-8-sig") as f:
        writer = csv.DictWriter(f, COLUMNS)
        writer.writeheader()
        writer.writerows(rows)
    graph = work / f"graph-{devices}.json"
    items = [{**{k: v for k, v in row.items() if k not in ("deviceName", "deviceId")},
              "managedDevice": {"id": row["deviceId"], "deviceName": row["deviceName"]}} for row in rows]
    pages = [{"value": items[i:i + PAGE]} for i in range(0, len(items), PAGE)]
    pages[0]["@odata.count"] = len(items)
    for i, page in enumerate(pages[:-1]):
        page["@odata.nextLink"] = f"https://graph.microsoft.com/beta/deviceRunStates?$skiptoken={i + 1}"
    graph.write_text(json.dumps(pages))
    return {"Intune's CSV export": table, "Graph's JSON": graph}


def measure(export: Path) -> tuple[float, int]:
    """The median seconds and the largest peak resident KiB of the runs."""
    seconds, peak = [], 0
    for _ in range(runs):
        start = time.perf_counter()
        child = subprocess.Popen([pwsh, "-NoProfile", "-File", str(script), str(export)], stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        seconds.append(time.perf_counter() - start)
        if status != 0:
            sys.exit(f"count-results.ps1 failed on {export}")
        peak = max(peak, usage.ru_maxrss)
    return statistics.median(seconds), peak


rows = []
for devices in sizes:
    goal = GOALS.get(devices)
    for shape, export in exports(devices).items():
        seconds, peak = measure(export)
        rows.append(f"| {shape}, {devices:,} devices | {seconds:.2f} s, {peak // 1024} MiB | "
                    f"{f'under {goal[0]} s, {goal[1]} MiB' if goal else 'measured'} |")
        export.unlink()
cpu = next((line.split(":", 1)[1].strip() for line in Path("/proc/cpuinfo").read_text().splitlines()
            if line.startswith("model name")), platform.processor())
version = subprocess.run([pwsh, "-NoProfile", "-Command", "$PSVersionTable.PSVersion.ToString()"],
                         capture_output=True, text=True).stdout.strip()
print(f"Measured on {date.today()} with `python3 bench/counts.py PWSH {runs} {' '.join(map(str, sizes))}`, on {os.cpu_count()} cores of {cpu},")
print(f"Linux {platform.release()}, PowerShell {version}; each a whole pwsh process, its start included.")
print()
print("| export | median time, peak memory | goal |")
print("|---|---|---|")
print("\n".join(rows))
for file in work.iterdir():
    file.unlink()
work.rmdir()
