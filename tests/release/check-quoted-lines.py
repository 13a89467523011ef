"""check-quoted-lines.py ZIP PRINTED NAME=SOURCE,...
check-quoted-lines.py --tree RELEASE WRITE-PAGES PRINTED NAME=SOURCE,...:
every line of the programs' and the recipes' output that a page of the
release zip ZIP quotes (or a page of the guide, as WRITE-PAGES, the build's
writer, makes it from the tree's RELEASE/docs, and the project's README.md
beside RELEASE) is one that a test's run of them printed. PRINTED is the folder where the tests that run them kept
what they printed: each NAME a file there, or a folder of such files, of
lines "SOURCE<tab>LINE", SOURCE the recipe that printed the line
(switch-off.ps1) or the program (quicklist-check), whose lines are kept as
"status N: LINE"; SOURCE,... are the sources whose lines NAME keeps. The
build empties PRINTED before the tests fill it, so that every file there
is one that this run's tests wrote.

What a page quotes as output is a code text (inline, or a line of a block)
that begins as the recipes' and programs' lines begin (QUOTED below), or
that holds the tag [ZEV] anywhere, with or without a space after it. It
must be a line that the programs printed, or a recipe that the quote's
table row names; in no such row, one that its section (from one heading to
the next) names; in a section that names none, one that the page names (a
page for every recipe, LOOKUPS below, takes any recipe's); where:

  - "..." stands for any text, as in "failed: ... (quicklist-off.exe ...)";
  - a path of a settings file (anything ending in .ini) stands for any
    other, and \\ for /: the pages show C:\\ProgramData\\Example\\settings.ini
    where the tests ran on their own paths; the folder that the pages call
    Example, the administrator's, the tests call Contoso;
  - a quote that ends in ":" is a line's beginning ("[ZEV]Failed: " and
    why);
  - a recipe's line that quotes a program's, "quicklist-check.exe status
    0, [ZEV]Failed: no such file", holds any line that the program gave
    with that status: the recipe's line and the program's are each checked
    against the runs that print them.

A program's line with its status, as the index's table of statuses and the
console examples show it (the line, then %errorlevel% or $LASTEXITCODE),
must be one that the program gave with that status. A source that a test
of this run kept nothing of (skipped, where there is no PowerShell; not
built, as the recipes natively; failed before it printed, or not run)
leaves unchecked only the quotes that it alone could have printed, each
named.
What the pages misquote is printed first, then what could not be checked.
Then it breaks a page in each of these ways in a copy, and fails unless the
check finds each break that it can check; and again with the recipes'
lines left out, where it must still find each break of a program's line."""

import html.parser
import re
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

from breaks import each_caught, edit, report

# How the lines that the programs and the recipes print begin; "[ZEV]"
# alone is the tag, and "QuickList" alone the setting's name.
QUOTED = re.compile(r"^(?:\[ZEV\]\w|QuickList[ :]|changed$|already fine$|failed: |error: |What if: |\.\.\.[ ;]|"
                    r"no quicklist-(?:off|check)\.exe |quicklist-(?:off|check)\.exe is in )")
TAG = "[ZEV]"
SETTINGS_PATH = re.compile(r"[^\s\"'(),]*\.ini\b")
# A program's line inside a recipe's: up to the ; or ) that ends it there.
PROGRAM_LINE = re.compile(r"(quicklist-(?:off|check))\.exe status (\d), (\[ZEV\][^;)]*)")
RECIPE_NAME = re.compile(r"[\w.-]+\.(?:ps1|bat|sh|nsh|yml)\b")
PROGRAMS = ("quicklist-off", "quicklist-check")
LOOKUPS = ("index.html", "reference.html")
# The project's README, as the tree's check writes it beside the pages.
README = "README.html"
HEADINGS = ("h1", "h2", "h3", "h4", "h5", "h6")
STATUS_PROMPT = re.compile(r"^(?:\S*>\s*)?(?:echo %errorlevel%|\$LASTEXITCODE)$")


class Page(html.parser.HTMLParser):
    """A page's code texts, its tables (rows of cells, each cell's text
    and code texts), and its code blocks' lines; and its sections, from
    one heading to the next, each with the recipes that it names and the
    quotes' candidates that it holds, each with its table row, if any."""

    def __init__(self, text):
        super().__init__()
        self.codes, self.tables, self.blocks, self.links = [], [], [], []
        self.sections = [Section()]
        self.code = self.cell = self.row = None
        self.in_pre = self.in_heading = False
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        if tag == "a" and dict(attrs).get("href"):
            self.links.append(dict(attrs)["href"])
            self.sections[-1].name(dict(attrs)["href"])
        if tag in HEADINGS:
            self.sections.append(Section())
            self.in_heading = True
        elif tag == "pre":
            self.in_pre = True
        elif tag == "table":
            self.tables.append([])
        elif tag == "code":
            self.code = ""
        elif tag == "tr":
            self.row = []
        elif tag in ("td", "th") and self.row is not None:
            self.cell = ["", []]

    def handle_endtag(self, tag):
        if tag in HEADINGS:
            self.in_heading = False
        elif tag == "pre":
            self.in_pre = False
        elif tag == "code" and self.code is not None:
            section = self.sections[-1]
            section.name(self.code)
            if self.in_pre:
                self.blocks.append(self.code.split("\n"))
                section.texts += [(line, None) for line in self.blocks[-1]]
            else:
                self.codes.append(self.code)
                section.texts.append((" ".join(self.code.split()), self.row))
                if self.cell is not None:
                    self.cell[1].append(self.code)
            self.code = None
        elif tag in ("td", "th") and self.cell is not None:
            self.row.append(self.cell)
            self.cell = None
        elif tag == "tr" and self.row is not None and self.tables:
            self.tables[-1].append(self.row)
            self.row = None

    def handle_data(self, data):
        if self.in_heading:
            self.sections[-1].name(data)
        if self.code is not None:
            self.code += data
        if self.cell is not None:
            self.cell[0] += data


class Section:
    """A page's part under one heading: the recipes that its heading, code
    texts and links name, and its code texts and code blocks' lines, each
    with the table row that holds it (a list of cells, text first), or
    None."""

    def __init__(self):
        self.named, self.texts = set(), []

    def name(self, text):
        self.named |= {Path(name).name for name in RECIPE_NAME.findall(text)}


def row_named(row):
    """The recipes that a table row names, in its text or its code."""
    return {Path(name).name for text, _ in row for name in RECIPE_NAME.findall(text)}


def is_quote(text):
    """Whether a code text quotes a line that the programs or recipes print."""
    return bool(QUOTED.match(text)) or TAG in text


def plain(text):
    """The text as the check compares it: / for \\, any settings file's path
    as one, and its spaces as one."""
    return " ".join(SETTINGS_PATH.sub("SETTINGS.ini", text.replace("\\", "/").replace("Contoso", "Example")).split())


def pattern(quote):
    """The quote as a pattern of whole lines, "..." standing for any text."""
    quote = plain(quote)
    if quote.endswith(":"):
        quote += " ..."
    return re.compile(".*".join(re.escape(part) for part in quote.split("...")))


class Printed:
    """The lines of the runs by what printed them, and each program's lines
    by their status."""

    def __init__(self, lines, known, kept_nothing=()):
        self.lines = {}
        self.programs = {}
        for entry in lines:
            source, _, line = entry.partition("\t")
            said = re.match(r"^status (\d): (.*)$", line) if source in PROGRAMS else None
            if said:
                line = said.group(2)
                self.programs.setdefault((source, said.group(1)), set()).add(plain(line))
            self.lines.setdefault(source, set()).add(PROGRAM_LINE.sub(r"\1.exe status \2, PROGRAM-LINE", plain(line)))
        # The sources that a test of the build may run, and those that
        # printed nothing, or whose lines one of their tests kept none of
        # (so that what is there may be part of them): what only they could
        # have printed goes unchecked.
        self.known = set(known)
        self.silent = (self.known - set(self.lines)) | set(kept_nothing)

    def gave(self, program, status, quote):
        """Whether the program gave the quoted line with that status."""
        found = pattern(quote)
        return any(found.fullmatch(line) for line in self.programs.get((program, status), ()))

    def problem(self, quote, sources):
        """Why no run of the sources gives the quoted line, or None; and the
        sources that could have given it."""
        for embedded in PROGRAM_LINE.finditer(quote):
            program, status, line = embedded.groups()
            if not self.gave(program, status, line.rstrip()):
                return f"{program} never gave {line.rstrip()!r} with status {status}", {program}
        found = pattern(PROGRAM_LINE.sub(r"\1.exe status \2, PROGRAM-LINE", quote))
        if not any(found.fullmatch(line) for source in sources for line in self.lines.get(source, ())):
            return f"no run of {', '.join(sorted(sources))} printed it", sources
        return None, set()


def problems(top, printed):
    """What the pages misquote, how many quotes they hold, and those that
    only a source that printed nothing could have printed."""
    found, quoted, unchecked = [], 0, []
    for path in sorted((top / "docs").glob("*.html")):
        page = Page(path.read_text(encoding="utf-8"))
        where = "README.md" if path.name == README else f"docs/{path.name}"
        # The recipes that the page names or links, or on a page for every
        # recipe every one; and the programs.
        named = {Path(name).name for text in page.codes + page.links for name in RECIPE_NAME.findall(text)}
        on_page = printed.known - set(PROGRAMS) if path.name in LOOKUPS else named
        # A quote in a table row that names a recipe is that recipe's; one
        # in a section that names a recipe is that section's recipes'.
        quotes = [(text, (row and row_named(row)) or section.named or on_page)
                  for section in page.sections for text, row in section.texts if is_quote(text)]
        quoted += len(quotes)
        for quote, recipes in quotes:
            # A line that begins with the tag is a program's own.
            sources = set(PROGRAMS) if quote.startswith(TAG) else set(PROGRAMS) | recipes
            problem, could = printed.problem(quote, sources)
            if problem and could & printed.silent:
                unchecked.append(f"{where}: {quote!r}, which only {', '.join(sorted(could & printed.silent))} "
                                 "could have printed")
            elif problem:
                found.append(f"{where}: quotes {quote!r}: {problem}")
        # A table of statuses: a status, then each program's lines.
        for table in page.tables:
            header = [text.strip() for text, _ in table[0]]
            for row in table[1:]:
                status = row[0][0].strip()
                if not status.isdigit():
                    continue
                for column, (_, codes) in zip(header[1:], row[1:]):
                    for code in codes:
                        if (column in PROGRAMS and code.startswith("[ZEV]") and column not in printed.silent
                                and not printed.gave(column, status, code)):
                            found.append(f"{where}: gives {code!r} as {column}'s with status {status}, "
                                         "which it never gave")
        # A console example: a program's line, then its status asked for.
        for block in page.blocks:
            program = said = None
            for number, line in enumerate(block):
                invoked = re.search(r"(quicklist-(?:off|check))\.exe", line)
                if invoked:
                    program, said = invoked.group(1), None
                elif line.startswith("[ZEV]"):
                    said = line
                elif (STATUS_PROMPT.match(line.strip()) and program and said and number + 1 < len(block)
                      and program not in printed.silent):
                    status = block[number + 1].strip()
                    if not printed.gave(program, status, said):
                        found.append(f"{where}: shows {program} giving {said!r} with status {status}, which it never did")
    return found, quoted, unchecked


# Each way a page can misquote a recipe's line, made once in a copy; then
# each way it can misquote a program's.
RECIPE_BREAKS = [
    ("a detection's line in other words", lambda t: edit(
        t / "docs/intune.html", "QuickList is on in C:\\ProgramData", "QuickList is set in C:\\ProgramData")),
    ("a detection's line on the page of a tool that runs no detection", lambda t: edit(
        t / "docs/task-scheduler.html", "3 switched, 1 off", "3 on, 1 off")),
    ("the PowerShell recipe's line in the section about the shell recipe", lambda t: edit(
        t / "docs/other-tools.html", "<code>failed: ...</code> on standard error, and exits 1",
        "<code>failed: ... (quicklist-off.exe status 0; ...)</code> on standard error, and exits 1")),
    ("a Windows recipe's line in a table row that names the shell recipe", lambda t: edit(
        t / "docs/intune.html", "</code>, from a recipe", "</code>, from switch-off.sh")),
]
# Where the tree's check reads the project's README too.
README_BREAKS = [
    ("the README's table of statuses, a line with another status", lambda t: edit(
        t / "docs" / README, "<td>2</td>", "<td>3</td>")),
]
PROGRAM_BREAKS = [
    ("a program's line that a recipe quotes, in other words", lambda t: edit(
        t / "docs/intune.html", "[ZEV]Failed: no such file)", "[ZEV]Failed: no file)")),
    ("a program's line with another status", lambda t: edit(
        t / "docs/index.html", "<td>1</td>", "<td>3</td>")),
    ("a program's line with a space after the tag, inside a sentence", lambda t: edit(
        t / "docs/intune.html", "Each line that the Windows recipes print where they fail",
        "Each line, such as <code>[ZEV] Maybe</code>, that the Windows recipes print where they fail")),
    # The line of tests/release/printed-by-a-renamed-test.txt, which the
    # build plants before it empties the folder of what was printed.
    ("a line that only an earlier run printed", lambda t: edit(
        t / "docs/intune.html", "Each line that the Windows recipes print where they fail",
        "Each line, such as <code>[ZEV]Kept by a test renamed since</code>, that the Windows recipes print where they fail")),
    ("a console example's status", lambda t: edit(
        t / "docs/other-tools.html", "echo %errorlevel%\n1", "echo %errorlevel%\n2")),
]


def main():
    tree = sys.argv[1] == "--tree"
    if tree:
        release, writer, folder, names = Path(sys.argv[2]), sys.argv[3], Path(sys.argv[4]), sys.argv[5:]
        what = f"the pages of {release}"
    else:
        zip_path, folder, names = sys.argv[1], Path(sys.argv[2]), sys.argv[3:]
        what = f"the pages of {zip_path}"
    lines, known, empty, kept_nothing = [], set(), [], set()
    for entry in names:
        name, _, sources = entry.partition("=")
        known |= set(sources.split(","))
        files = sorted((folder / name).glob("*.txt")) if (folder / name).is_dir() else [folder / name]
        kept = [line for file in files if file.is_file() for line in file.read_text(errors="replace").splitlines()]
        if not kept:
            empty.append(f"{name} kept no lines in {folder} (its test skipped, failed early or not run)")
            kept_nothing |= set(sources.split(","))
        lines += kept
    with tempfile.TemporaryDirectory() as work:
        top = Path(work) / "release"
        if tree:
            # The recipes of the tree, whose tests this build may not run:
            # what a test that does not name one printed of it (the profiles'
            # test runs the machine pair once) is some of its lines, not all.
            shipped = release
            (top / "docs").mkdir(parents=True)
            # The project's README, beside the tree's release/, states the
            # statuses and their lines too.
            subprocess.run([sys.executable, writer, "the tree", top / "docs", *sorted((release / "docs").glob("*.md")),
                            release.parent / "README.md"], check=True)
        else:
            with zipfile.ZipFile(zip_path) as archive:
                archive.extractall(Path(work) / "zip")
            (top,) = (Path(work) / "zip").iterdir()
            # As in the tree: a recipe that no test here runs
            # (switch-off-windows.yml, which needs a Windows host) printed
            # nothing.
            shipped = top
        recipes = {file.name for file in [*shipped.glob("*.ps1"), *shipped.glob("*.bat"), *shipped.glob("recipes/*")]}
        kept_nothing |= recipes - known
        known |= recipes
        printed = Printed(lines, known, kept_nothing)
        if not printed.lines:
            print(f"Skipped: no run kept its lines in {folder}")
            sys.exit(77)
        # What the pages misquote comes first, then what could not be
        # checked, and only then the check's breaks of its own rules.
        found, quoted, unchecked = problems(top, printed)
        if not quoted:
            found.append(f"{what}: no quoted line found, so nothing to check")
        for problem in found:
            print(problem)
        for entry in empty + [f"not checked: {entry}" for entry in unchecked]:
            print(entry)
        # The breaks of a program's line, where the programs' runs kept
        # their lines, with and without the recipes' lines; of a recipe's,
        # where every recipe's test did.
        program_breaks = PROGRAM_BREAKS + (README_BREAKS if tree else [])
        breaks = (program_breaks if not printed.silent & set(PROGRAMS) else []) + (
            RECIPE_BREAKS if not printed.silent else [])
        each_caught(top, breaks, lambda pages: problems(pages, printed)[0], found)
        if not printed.silent:
            programs_only = Printed([entry for entry in lines if entry.partition("\t")[0] in PROGRAMS], known,
                                    kept_nothing)
            each_caught(top, program_breaks, lambda pages: problems(pages, programs_only)[0])
    report(found, f"lines that {what} quote, and no run printed",
           f"{what}: each of the {quoted - len(unchecked)} lines that they quote and that a run here could print, "
           f"a run printed ({len(lines)} lines kept; {len(unchecked)} not checked)", printed=True)

main()
