"""check-rendered.py WRITE-PAGES RELEASE: each page of RELEASE/docs, as the
build's writer (WRITE-PAGES) makes it into HTML, holds every numbered step,
table row and code block of its source (its parts included): as many steps
in its numbered lists, as many rows in its tables, and a code block that
begins with each block's first line. Python-Markdown reads some Markdown
otherwise than the page's author may mean (a step run on without a blank
line into the one before it, a table that follows its paragraph without
one): what it folds away an administrator never sees.

Before it checks the pages, it breaks them in each of these ways in a copy,
and fails unless the check finds each break."""

import html.parser
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from breaks import each_caught, edit, report

STEP = re.compile(r"^ {0,7}\d+\. \S")
ROW = re.compile(r"^\s*\|")
RULE = re.compile(r"^\s*\|[-:| ]+\|\s*$")
FENCE = re.compile(r"^\s*```")
PART = re.compile(r'^(\s*)--8<-- "([^"]+)"\s*$')


def source_lines(page):
    """The page's lines, each part's lines in place of the line that
    includes it, indented as that line is."""
    lines = []
    for line in page.read_text(encoding="utf-8").splitlines():
        part = PART.match(line)
        if part:
            lines += [part.group(1) + text for text in (page.parent / "parts" / part.group(2))
                      .read_text(encoding="utf-8").splitlines()]
        else:
            lines.append(line)
    return lines


def written(lines):
    """What the source holds: its steps, its table rows, and each code
    block's first line."""
    steps = rows = 0
    blocks, fenced, first = [], False, False
    for line in lines:
        if FENCE.match(line):
            fenced = not fenced
            first = fenced
            continue
        if fenced:
            if first:
                blocks.append(line.strip())
                first = False
            continue
        steps += bool(STEP.match(line))
        rows += bool(ROW.match(line)) and not RULE.match(line)
    return steps, rows, blocks


class Rendered(html.parser.HTMLParser):
    """What the HTML holds: the items of its numbered lists, its table
    rows, and each code block's first line."""

    def __init__(self, text):
        super().__init__()
        self.lists, self.steps, self.rows, self.blocks = [], 0, 0, []
        self.code = None
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        if tag in ("ol", "ul"):
            self.lists.append(tag)
        elif tag == "li" and self.lists and self.lists[-1] == "ol":
            self.steps += 1
        elif tag == "tr":
            self.rows += 1
        elif tag == "pre":
            self.code = ""

    def handle_endtag(self, tag):
        if tag in ("ol", "ul") and self.lists:
            self.lists.pop()
        elif tag == "pre" and self.code is not None:
            self.blocks.append(self.code.lstrip("\n").split("\n")[0].strip())
            self.code = None

    def handle_data(self, data):
        if self.code is not None:
            self.code += data


def problems(docs, writer):
    found = []
    with tempfile.TemporaryDirectory() as work:
        pages = sorted(docs.glob("*.md"))
        subprocess.run([sys.executable, writer, "the tree", work, *pages], check=True)
        for page in pages:
            steps, rows, blocks = written(source_lines(page))
            shown = Rendered((Path(work) / (page.stem + ".html")).read_text(encoding="utf-8"))
            where = f"docs/{page.name}"
            if shown.steps != steps:
                found.append(f"{where}: {steps} numbered steps in the source, {shown.steps} in the HTML")
            if shown.rows != rows:
                found.append(f"{where}: {rows} table rows in the source, {shown.rows} in the HTML")
            for block in blocks:
                if block not in shown.blocks:
                    found.append(f"{where}: no code block in the HTML begins {block!r}")
    return found


BREAKS = [
    ("a step run into the one before it", lambda t: edit(
        t / "docs/configmgr.md", "sign nothing.\n\n4. Check", "sign nothing.\n4. Check")),
    ("a table run into its paragraph", lambda t: edit(
        t / "docs/reference.md", "\n\n| exit | when |", "\n| exit | when |")),
    ("a code block whose closing fence is out of line with its opening", lambda t: edit(
        t / "docs/configmgr.md", "TIME-STAMP-URL\n    ```\n", "TIME-STAMP-URL\n   ```\n")),
]


def main():
    writer, release = sys.argv[1], Path(sys.argv[2])
    with tempfile.TemporaryDirectory() as work:
        top = Path(work) / "release"
        shutil.copytree(release / "docs", top / "docs")
        found = problems(top / "docs", writer)
        for problem in found:
            print(problem)
        each_caught(top, BREAKS, lambda copy: problems(copy / "docs", writer), found)
    report(found, "pages whose HTML loses what their source holds",
           f"{release}/docs: every numbered step, table row and code block of each page is in its HTML", printed=True)


main()
