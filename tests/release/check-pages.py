"""check-pages.py ZIP: the release's pages hold together, in the unpacked
zip as an administrator gets it:

  link    every link of a page in docs (to a page, a manual or a recipe)
          leads to a file of the zip, and its anchor to an id of that page;
  name    every file or folder of the zip that the pages or README.txt name
          (recipes\\app-detect.ps1, switch-off.bat, C:\\Program
          Files\\quicklist-off\\switch-off.ps1) is in the zip;
  exit    each script's header ("Exit N: ..." lines) and its section of
          docs/reference.html give the same exit codes in the same words,
          and each script of the zip has such a section;
  task    each task's page (TASKS below), its parts included, holds what
          its task needs: a link to each of its recipes, a table cell for
          each of its settings, each of its commands in its code and each
          of its steps in its text; the index links it; and it links no
          other task's page, so that its reader finishes the task there.

Before it checks the zip, it breaks each rule once in a copy, and fails
unless the check finds each break.

check-pages.py --tree RELEASE: every link of a page's source in
RELEASE/docs (the folder release/ of the source tree, laid out as the zip
is), and of the parts that pages include (RELEASE/docs/parts, whose links
stand in the including page), leads to a file of RELEASE, as the same link
does in the zip: a page names a page or a manual by its source (index.md,
quicklist-off.1), which the zip holds as HTML. Anchors are the zip's check."""

import html.parser
import re
import shutil
import sys
import tempfile
import zipfile
from pathlib import Path

from breaks import each_caught, edit, report

# The kinds of file that the zip holds, by their endings; and Windows' own
# programs, which the pages name but the zip can't hold.
KINDS = ("ps1", "bat", "nsh", "yml", "sh", "exe", "html", "txt")
WINDOWS_OWN = {"powershell.exe", "pwsh.exe", "cmd.exe", "msiexec.exe"}
SCRIPTS = ("*.ps1", "*.bat", "*.sh")
# Each task's page, and what its task needs from it: the recipes it links,
# the settings its tables set (a cell of their own), the commands its code
# holds, and the steps its text names.
TASKS = {
    "intune.html": {
        "recipes": ["intune-detect.ps1", "intune-remediate.ps1", "intune-detect-users.ps1",
                    "intune-remediate-users.ps1", "app-detect.ps1", "app-detect-users.ps1", "switch-off.ps1"],
        "settings": ["Run this script using the logged-on credentials", "Enforce script signature check",
                     "Run script in 64-bit PowerShell", "Install command", "Uninstall command", "Install behavior",
                     "Detection rules", "Dependencies"],
        "commands": ["psexec -s -i", "IntuneWinAppUtil.exe", "count-results.ps1", "Select-String"],
        "steps": ["Line-of-business app", "assign it as Uninstall"]},
    "configmgr.html": {
        "recipes": ["app-detect.ps1", "app-detect-users.ps1", "switch-off.ps1", "configmgr-discover.ps1",
                    "configmgr-discover-users.ps1", "intune-remediate.ps1", "intune-remediate-users.ps1"],
        "settings": ["Installation program", "Uninstall program", "Detection method", "Installation behavior",
                     "Logon requirement", "Discovery script", "Remediation script", "Run mode"],
        "commands": ["Set-AuthenticodeSignature", "Get-AuthenticodeSignature", "psexec -s -i", "count-results.ps1",
                     "switch-off.ps1\" -Settings"],
        "steps": ["Trusted Publishers", "PowerShell execution policy", "action Uninstall"]},
    "group-policy.html": {
        "recipes": [],
        "settings": ["Package", "Deployment method", "Script Name", "Script Parameters"],
        "commands": ["switch-off.ps1\" -Settings", "switch-off.ps1\" -SettingsInProfile", "psexec -s -i", "gpresult"],
        "steps": ["Always wait for the network", "Immediately uninstall the software"]},
    "task-scheduler.html": {
        "recipes": [],
        "settings": ["Program/script", "Add arguments", "Begin the task"],
        "commands": ["msiexec /i", "msiexec /x", "schtasks /Delete", "psexec -s -i",
                     "switch-off.ps1\" -SettingsInProfile"],
        "steps": ["Last Run Result"]},
    "other-tools.html": {
        "recipes": ["switch-off.bat", "switch-off.ps1", "switch-off.nsh", "switch-off-windows.yml"],
        "settings": [],
        "commands": ["msiexec /i", "msiexec /x", "-WhatIf", "ansible-playbook", "count-results.ps1"],
        "steps": []},
    "linux.html": {
        "recipes": ["switch-off.yml", "switch-off.sh"],
        "settings": [],
        "commands": ["quicklist_deb=", "tar -xzf", "apt install", "sh switch-off.sh", "count-results.ps1", "apt remove",
                     "name=quicklist-off state=absent", "rm -r /usr/local/bin/quicklist-off"],
        "steps": []},
    "remove.html": {
        "recipes": [],
        "settings": [],
        "commands": ["msiexec /x", "schtasks /Delete", "apt remove", "name=quicklist-off state=absent",
                     "rm -r /usr/local/bin/quicklist-off"],
        "steps": ["assign it as Uninstall", "action Uninstall", "Trusted Publishers", "Trusted Root",
                  "PowerShell execution policy", "Always wait for the network",
                  "Immediately uninstall the software"]},
}
PACKAGE_FOLDER = re.compile(r"(?:C:\\Program Files|%ProgramFiles%|%ProgramW6432%)\\quicklist-off\\([^\s\"'`<]+)")
RELATIVE_NAME = re.compile(r"^(?:\.\\)?((?:[\w.-]+\\)*[\w.-]+\.(?:%s)|(?:[\w.-]+\\)+)$" % "|".join(KINDS))


class Page(html.parser.HTMLParser):
    """A page's links, ids, code texts, text and table cells, and the rows of the exit table (headed "exit", "when") under
    each h3 (up to the next h2 or h3), by the h3's text."""

    def __init__(self, text):
        super().__init__()
        self.links, self.ids, self.codes, self.sections = [], set(), [], {}
        self.text, self.cells = "", set()
        self.open, self.section, self.row, self.exit_table = [], None, None, False
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if "id" in attrs:
            self.ids.add(attrs["id"])
        if tag == "a" and "href" in attrs:
            self.links.append(attrs["href"])
        if tag == "tr":
            self.row = []
        if tag == "h2":
            self.section = None
        if tag in ("code", "h3", "td", "th"):
            self.open.append([tag, ""])

    def handle_endtag(self, tag):
        # The rows of a section's exit table: the one headed "exit", "when".
        if tag == "tr" and self.row:
            self.cells |= set(self.row)
        if tag == "tr" and self.row == ["exit", "when"]:
            self.exit_table = True
        elif tag == "tr" and self.section is not None and self.exit_table:
            self.sections[self.section].append(tuple(self.row))
        if tag == "table":
            self.exit_table = False
        if not self.open or self.open[-1][0] != tag:
            return
        text = self.open.pop()[1]
        if tag == "code":
            self.codes.append(text)
        elif tag == "h3":
            self.section = text.strip()
            self.sections[self.section] = []
        elif self.row is not None:
            self.row.append(" ".join(text.split()))

    def handle_data(self, data):
        self.text += data
        for element in self.open:
            element[1] += data


def header_exits(script):
    """The (code, meaning) pairs of a script's "Exit ...: ..." lines."""
    exits = []
    for line in script.read_text(encoding="utf-8").splitlines():
        line = re.sub(r"^(?:@?rem|#)", "", line.rstrip("\r"))
        match = re.match(r" Exit (.+?): (.*)$", line)
        if match:
            exits.append([match.group(1), match.group(2)])
        elif exits and re.match(r"   \S", line):
            exits[-1][1] += " " + line.strip()
        elif exits:
            break
    return [(code, " ".join(meaning.split())) for code, meaning in exits]


def problems(top):
    found = []
    held = {p.relative_to(top).as_posix() for p in top.rglob("*")}
    names = {p.name for p in top.rglob("*") if p.is_file()}
    pages = {p: Page(p.read_text(encoding="utf-8")) for p in sorted((top / "docs").glob("*.html"))}

    for path, page in pages.items():
        for href in page.links:
            if re.match(r"^[a-z]+:", href):
                continue
            target, _, anchor = href.partition("#")
            target_path = (path.parent / target).resolve() if target else path
            if not target_path.is_file() or top.resolve() not in target_path.parents:
                found.append(f"link: docs/{path.name}: {href} leads nowhere")
            elif anchor and (target_path not in pages or anchor not in pages[target_path].ids):
                found.append(f"link: docs/{path.name}: {href} names no id of its page")

    def named(where, text, words):
        for match in PACKAGE_FOLDER.finditer(text):
            name = match.group(1).replace("\\", "/").rstrip("/")
            if name not in held:
                found.append(f"name: {where}: names {match.group(0)}, which the package does not install")
        # A path of the zip: the whole of a page's code, or a word of the
        # README's text but for absolute paths.
        candidates = [text]
        if words:
            candidates = re.findall(r"[\w.\\-]+", re.sub(r"(?:\S*:\\|%\w+%\\)\S*", "", text))
        for candidate in candidates:
            match = RELATIVE_NAME.match(candidate.rstrip("."))
            if not match or match.group(1).lower() in WINDOWS_OWN:
                continue
            name = match.group(1).replace("\\", "/").rstrip("/")
            if ("/" in name and name not in held) or ("/" not in name and name not in names and name not in held):
                found.append(f"name: {where}: names {match.group(1)}, which is not in the zip")

    for path, page in pages.items():
        for code in page.codes:
            named(f"docs/{path.name}", code, False)
    named("README.txt", (top / "README.txt").read_text(encoding="utf-8"), True)

    reference = pages.get((top / "docs/reference.html"))
    sections = reference.sections if reference else {}
    scripts = sorted(p for pattern in SCRIPTS for p in top.rglob(pattern))
    for script in scripts:
        exits = header_exits(script)
        if not exits:
            found.append(f"exit: {script.name} gives no exit codes in its header")
        elif script.name not in sections:
            found.append(f"exit: {script.name} has no section in docs/reference.html")
        elif sections[script.name] != exits:
            found.append(f"exit: {script.name}: its header says {exits}, docs/reference.html says {sections[script.name]}")
    for name in sections:
        if name.endswith((".ps1", ".bat", ".sh")) and name not in {s.name for s in scripts}:
            found.append(f"exit: docs/reference.html has a section for {name}, which is not in the zip")

    index = pages.get(top / "docs/index.html")
    for name, needs in TASKS.items():
        page = pages.get(top / "docs" / name)
        if page is None:
            found.append(f"task: docs/{name}, a task's page, is not in the zip")
            continue
        if index is None or name not in index.links:
            found.append(f"task: docs/index.html does not link docs/{name}")
        linked = {Path(href.partition("#")[0]).name for href in page.links}
        text = " ".join(page.text.split())
        for recipe in needs["recipes"]:
            if recipe not in linked:
                found.append(f"task: docs/{name} does not link {recipe}, a recipe of its task")
        for setting in needs["settings"]:
            if setting not in page.cells:
                found.append(f"task: docs/{name} has no table cell for the setting {setting!r}")
        for command in needs["commands"]:
            if not any(command in code for code in page.codes):
                found.append(f"task: docs/{name} shows no command with {command!r}")
        for step in needs["steps"]:
            if step not in text:
                found.append(f"task: docs/{name} does not say {step!r}, a step of its task")
        for href in page.links:
            target = href.partition("#")[0]
            if target in TASKS and target != name:
                found.append(f"task: docs/{name} sends its reader to {href}, another task's page")
    return found


def remove_links(page, href):
    """The page with every link to `href` made a link to nowhere else."""
    text = page.read_text(encoding="utf-8")
    if f'href="{href}"' not in text:
        sys.exit(f"break: {page.name} does not link {href}")
    page.write_text(text.replace(f'href="{href}"', 'href="#"'), encoding="utf-8", newline="")


# Each rule broken once.
BREAKS = [
    ("a link to a page that is not there",
     lambda t: edit(t / "docs/index.html", 'href="reference.html"', 'href="references.html"')),
    ("a link to an anchor that is not there",
     lambda t: edit(t / "docs/intune.html", 'href="reference.html#how-each-tool-runs-a-script"',
                    'href="reference.html#how-each-tool-runs"')),
    ("a recipe that a page links, gone", lambda t: (t / "recipes/switch-off.nsh").unlink()),
    ("README.txt naming a page that is not there",
     lambda t: edit(t / "README.txt", "docs\\index.html", "docs\\start.html")),
    ("a command line naming a script that the package does not install",
     lambda t: edit(t / "docs/task-scheduler.html", "quicklist-off\\switch-off.ps1", "quicklist-off\\switchoff.ps1")),
    ("a script whose header gives another exit code",
     lambda t: edit(t / "recipes/intune-detect.ps1", "# Exit 1: QuickList is on", "# Exit 2: QuickList is on")),
    ("a reference whose words differ from the header's",
     lambda t: edit(t / "docs/reference.html", "switched now, or off already (in every profile",
                    "switched now (in every profile")),
    ("a recipe's link gone from its task's page",
     lambda t: remove_links(t / "docs/configmgr.html", "../recipes/configmgr-discover-users.ps1")),
    ("a setting gone from its task's page",
     lambda t: edit(t / "docs/configmgr.html", "<td>Logon requirement</td>", "<td>Logon</td>")),
    ("a command gone from its task's page",
     lambda t: edit(t / "docs/remove.html", "sudo apt remove", "sudo apt purge")),
    ("a step gone from its task's page",
     lambda t: edit(t / "docs/remove.html", "Always wait for the network", "Wait for the network")),
    ("a task's page that sends its reader to another's",
     lambda t: edit(t / "docs/intune.html", "</h1>", '</h1>\n<p><a href="configmgr.html#signing-under-all-signed">'
                    "signing</a></p>")),
    ("a task's page that the index does not link",
     lambda t: edit(t / "docs/index.html", 'href="linux.html"', 'href="reference.html"')),
    ("a script without a section in the reference",
     lambda t: shutil.copy(t / "recipes/intune-detect.ps1", t / "recipes/intune-detect-now.ps1")),
]


MARKDOWN_LINK = re.compile(r"\]\(([^)\s]+)\)")


def tree_problems(top):
    found = []
    # A part's links stand in the page that includes it, in docs.
    for page in sorted((top / "docs").glob("*.md")) + sorted((top / "docs/parts").glob("*.md")):
        for href in MARKDOWN_LINK.findall(page.read_text(encoding="utf-8")):
            target = href.partition("#")[0]
            if re.match(r"^[a-z]+:", href) or not target:
                continue
            path = (top / "docs" / target).resolve()
            if not path.is_file() or top.resolve() not in path.parents:
                found.append(f"{page.relative_to(top)}: {href} leads nowhere in the tree")
    return found


def check_tree(top):
    found = each_caught(top, [("a recipe that a page links, gone", lambda t: (t / "recipes/switch-off.nsh").unlink())],
                        tree_problems)
    report(found, f"links in {top} that lead nowhere", f"{top}: every link of the pages leads to a file")


def main():
    if sys.argv[1] == "--tree":
        return check_tree(Path(sys.argv[2]))
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        with zipfile.ZipFile(sys.argv[1]) as archive:
            archive.extractall(work / "zip")
        (top,) = (work / "zip").iterdir()
        found = each_caught(top, BREAKS, problems)
    report(found, f"problems in the pages of {sys.argv[1]}", f"{sys.argv[1]}: the pages' links, names and exit codes hold, and each task's page holds its task")


main()
