"""check-example-path.py RELEASE: every settings file's path that the
release's scripts, pages, README.txt and manuals give as an example names
one example folder, Example: a command line copied from a page and a line
left as shipped are then the same path, which the recipes refuse. Before
it checks RELEASE, it checks a copy with another example name in a page,
and fails unless that is found."""

import re
import sys
from pathlib import Path

from breaks import each_caught, edit, report

# A settings file below ProgramData, a profile's Roaming folder, APPDATA or
# /srv, or joined to an environment variable (Join-Path $env:APPDATA
# 'Example\settings.ini'), its separators as a page, a script, JSON or a
# manual (\e) spells them.
SEPARATOR = r"(?:\\e|\\\\|\\|/)+"
EXAMPLE = re.compile(r"(?:(?:ProgramData|Roaming|APPDATA%?|srv)" + SEPARATOR + r"|Join-Path \$env:\w+ ')"
                     r"([A-Za-z][\w.-]*)" + SEPARATOR + r"settings\.ini")


def problems(top):
    found = []
    for path in sorted(p for p in top.rglob("*") if p.is_file()):
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in EXAMPLE.finditer(text):
            if match.group(1) != "Example":
                found.append(f"{path.relative_to(top)}: {match.group(0)} names {match.group(1)}, not Example")
    return found


def another_name(top):
    page = top / "docs/task-scheduler.md"
    page.write_text(page.read_text(encoding="utf-8").replace("Example", "Contoso", 1), encoding="utf-8")


def another_joined_name(top):
    edit(top / "docs/intune.md", "$env:APPDATA 'Example", "$env:APPDATA 'Contoso")


def main():
    top = Path(sys.argv[1])
    found = each_caught(top, [("a page with another example name", another_name),
                                ("a joined path with another example name", another_joined_name)], problems)
    report(found, f"example paths in {top} that name another folder", f"{top}: every example path names Example")


main()
