"""What the checks of the release's files share: before a check passes the
release, it breaks the release in each way that it must catch, in a copy,
and fails unless it finds each break; then it reports what it found."""

import shutil
import sys
import tempfile
from pathlib import Path


def edit(path: Path, old: str, new: str):
    """The file with its first `old` made `new`; the break itself fails
    where the file has no `old`, as when a page was reworded."""
    text = path.read_text(encoding="utf-8")
    if old not in text:
        sys.exit(f"break: {path.name} does not hold {old!r}")
    path.write_text(text.replace(old, new, 1), encoding="utf-8", newline="")


def each_caught(top: Path, breaks, problems, found=None):
    """Each (what, break) of `breaks` made in a copy of the folder `top`
    must give a problem that `top` itself does not (`found`, where the
    caller has found them already); exits naming the first that gives none.
    Gives the problems of `top`."""
    if found is None:
        found = problems(top)
    for what, do in breaks:
        with tempfile.TemporaryDirectory() as work:
            broken = Path(work) / top.name
            shutil.copytree(top, broken)
            do(broken)
            caught = [problem for problem in problems(broken) if problem not in found]
        if not caught:
            sys.exit(f"the check passes {what}")
        print(f"found: {what}: {caught[0]}")
    return found


def report(found, failure: str, success: str, printed=False):
    """Each problem on a line, unless the caller `printed` them already;
    then exits with `failure` if there are any."""
    for problem in [] if printed else found:
        print(problem)
    if found:
        sys.exit(f"{len(found)} {failure}")
    print(success)
