"""check-stated-wait.py SOURCE: every statement of how long quicklist-off
waits for a file that another process holds, in the README, the developers'
docs, the guide's pages and manuals and the scripts of the source tree
SOURCE, gives the bound of src/system.h (kHeldFileWaitMilliseconds), in
seconds: a number of seconds ("2 seconds", "two seconds", a man page's
line wrapped between them) is the bound's unless OTHER_FACTS names it.
It fails where it finds no statement at all. Before it checks SOURCE, it
checks copies with the constant changed and with a man page's wrapped
statement changed, and fails unless each is found."""

import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path, PurePath

from breaks import each_caught, edit, report

FILES = ("README.md", "docs/*.md", "release/*", "release/docs/*", "release/docs/parts/*", "release/recipes/*",
         "src/powershell/*.ps1")
CONSTANT = re.compile(r"\bkHeldFileWaitMilliseconds = (\d+);")
WORDS = {"one": 1, "two": 2, "three": 3, "four": 4, "five": 5, "six": 6, "seven": 7, "eight": 8, "nine": 9, "ten": 10}
# A number of seconds, as a page, a comment or a man page (a roff
# non-breaking space, \~ or "\ ", between them) spells it.
SECONDS = re.compile(r"\b(\d+(?:\.\d+)?|" + "|".join(WORDS) + r")(?:\s|\\~|\\ )+seconds?\b", re.IGNORECASE)
# The numbers of seconds that are other facts, each by the words around it.
OTHER_FACTS = (
    "within the 600 seconds that all startup scripts share",  # Windows' limit for Group Policy's startup scripts
    "the scan's fuzz target for 60 seconds",  # QUICKLIST_OFF_FUZZ_SECONDS' default
)


def problems(top):
    """What states another wait than the constant's, or why nothing could
    be checked."""
    found = CONSTANT.findall((top / "src/system.h").read_text(encoding="utf-8"))
    if len(found) != 1:
        return [f"src/system.h: {len(found)} definitions of kHeldFileWaitMilliseconds, not one"]
    bound = int(found[0]) / 1000
    wrong, stated = [], 0
    for path in sorted({path for pattern in FILES for path in top.glob(pattern) if path.is_file()}):
        text = " ".join(path.read_text(encoding="utf-8", errors="replace").split())
        for match in SECONDS.finditer(text):
            around = text[max(0, match.start() - 80):match.end() + 80]
            if any(fact in around for fact in OTHER_FACTS):
                continue
            stated += 1
            number = match.group(1).lower()
            if float(WORDS.get(number, number)) != bound:
                wrong.append(f"{path.relative_to(top)}: {match.group(0)!r} ({around!r}), where "
                             f"src/system.h waits {bound:g} seconds")
    return wrong if stated else wrong + [f"{top}: no statement of the wait found"]


BREAKS = [
    ("the constant changed alone", lambda t: edit(
        t / "src/system.h", "kHeldFileWaitMilliseconds = ", "kHeldFileWaitMilliseconds = 1")),
    ("a man page's statement wrapped between its number and its unit", lambda t: edit(
        t / "release/docs/quicklist-off.1", "for more than 2\nseconds", "for more than 12\nseconds")),
    ("a statement in words", lambda t: edit(
        t / "README.md", "longer than 2 seconds", "longer than nine seconds")),
]


def main():
    source = Path(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        top = Path(work) / "source"
        # The tree's own files (tests/shared/tree-files.sh), never a build
        # tree's, that it reads or breaks.
        listed = subprocess.run(["sh", source / "tests/shared/tree-files.sh", source], capture_output=True, text=True,
                                check=True).stdout.splitlines()
        for name in listed:
            if name == "src/system.h" or any(PurePath(name).match(pattern) for pattern in FILES):
                (top / name).parent.mkdir(parents=True, exist_ok=True)
                shutil.copy(source / name, top / name)
        # What the tree misstates first, and only then the check's breaks.
        found = problems(top)
        for problem in found:
            print(problem)
        each_caught(top, BREAKS, problems, found)
    report(found, f"statements in {source} of another wait than src/system.h's",
           f"{source}: every statement of the wait for a held file gives src/system.h's", printed=True)


main()
