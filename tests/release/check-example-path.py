"""check-example-path.py RELEASE: every settings file's path that the
release's scripts, pages, README.txt and manuals give as an example names
one example folder, Example: a command line copied from a page and a line
left as shipped are then the same path, which the recipes refuse. Before
it checks RELEASE, it checks a copy with another example name in a page,
and fails unless that is found."""

import re
import shutil
import sys
import tempfile
from pathlib import Path

# A settings file below ProgramData, a profile's Roaming folder or APPDATA,
# its separators as a page, a script, JSON or a manual (\e) spells them.
SEPARATOR = r"(?:\\e|\\\\|\\|/)+"
EXAMPLE = re.compile(r"(?:ProgramData|Roaming|APPDATA%?)" + SEPARATOR + r"([A-Za-z][\w.-]*)" + SEPARATOR + r"settings\.ini")


def problems(top):
    found = []
    for path in sorted(p for p in top.rglob("*") if p.is_file()):
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in EXAMPLE.finditer(text):
            if match.group(1) != "Example":
                found.append(f"{path.relative_to(top)}: {match.group(0)} names {match.group(1)}, not Example")
    return found


def main():
    top = Path(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        broken = Path(work) / "release"
        shutil.copytree(top, broken)
        page = broken / "docs/task-scheduler.md"
        page.write_text(page.read_text(encoding="utf-8").replace("Example", "Contoso", 1), encoding="utf-8")
        if not problems(broken):
            sys.exit("the check passes a page with another example name")
        print("found: a page with another example name")
    found = problems(top)
    for problem in found:
        print(problem)
    if found:
        sys.exit(f"{top}: {len(found)} example paths that name another folder")
    print(f"{top}: every example path names Example")


main()
