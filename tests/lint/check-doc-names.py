"""check-doc-names.py SOURCE CTEST BUILD PAGE...: every name that the
maintainers' pages (docs/testing.md, docs/building.md) give is one that
the tree or the build has, so that a reader who copies it finds what it
names:

  - a test (`process.wine.*`, `^unit\\.`, or a `-R '...'` of a command
    shown) matches a test of this build, as `ctest -R` would find it, `*`
    and `<case>` standing for any text; a test of a kind that this build
    registers none of (`fuzz.`, which the sanitize preset alone has) is
    named as not checked here;
  - a path of the tree (`tests/process/harness.h`, `src/scan.*`, `NAME`
    standing for any name) and a script or source named alone
    (`release-start.sh`) are in the tree;
  - a build tree (`build-windows/`) is the folder of a preset of
    CMakePresets.json, and on docs/testing.md, one that scripts/test.sh
    builds;
  - every setting that the process tests read (`setting("NAME")`) is
    named on docs/building.md;
  - every preset that a page offers (`--preset NAME`, or a row of
    building.md's table of presets) is one that scripts/test.sh runs, so
    that none can go red unseen.

It is registered in the build that cross-builds the Windows exes, the one
that registers every test the pages name but the sanitize preset's.

It reads the tree's own files, as tests/shared/tree-files.sh lists them,
and follows no link out of the tree. Before it checks
the pages, it breaks them in each of these ways in a copy of those files
inside the build tree, and fails unless the check finds each break; the
copies are removed however it ends."""

import json
import re
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

from breaks import each_caught, edit, report

KINDS = ("unit", "process", "recipes", "release", "windows", "lint", "fuzz")
# A test's name, or a pattern of them as ctest -R takes it.
TEST = re.compile(r"^(?:\^|(?:%s)\.)" % "|".join(KINDS))
TOP_FOLDERS = ("tests/", "src/", "scripts/", "packaging/", "release/", "docs/", "bench/", "cmake/", "examples/",
               ".ci/")
SOURCE_NAME = re.compile(r"^[\w.-]+\.(?:sh|py|ps1|bat|cmake|wxs|nsh|nsi|yml|cpp|h)$")
# A build tree as the pages name one: a preset's folder.
BUILD_TREE = re.compile(r"^(build[\w-]*)(?:/|$)")
RUN_PATTERN = re.compile(r"-R '([^']+)'")
TREE_OPTION = re.compile(r"(?:--test-dir|-B) (build[\w-]*)")
SETTING = re.compile(r'setting\("([A-Z_]+)"\)')
PRESET_OPTION = re.compile(r"--preset (\w+)")
PRESET_ROW = re.compile(r"^\| `(\w+)` \| `build[\w-]*/` \|", re.MULTILINE)
TESTED_PRESETS = re.compile(r"^for preset in ([\w ]+); do$", re.MULTILINE)


def tree_files(source):
    """The tree's own files, relative to it, as tests/shared/tree-files.sh
    lists them."""
    listed = subprocess.run(["sh", str(source / "tests/shared/tree-files.sh"), str(source)],
                            capture_output=True, text=True, check=True)
    return listed.stdout.splitlines()


def copy_files(source, files, top):
    """A copy of `files` of `source` in the new folder `top`, each link
    copied as a link, never followed."""
    for path in files:
        (top / path).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(source / path, top / path, follow_symlinks=False)


def spans(text):
    """The page's inline code texts, and the lines of its fenced blocks."""
    blocks, inline, fenced = [], [], False
    for line in text.splitlines():
        if line.lstrip().startswith("```"):
            fenced = not fenced
        elif fenced:
            blocks.append(line)
        else:
            inline += re.findall(r"`([^`]+)`", line)
    return inline, blocks


def finds(name, tests):
    """Whether a name as the page gives it finds a test: a -R pattern (a
    command's, or one that begins with ^) as ctest searches with it; a name,
    from its start, "*" and "<case>" standing for any text."""
    if name.startswith(("^", "-R ")):
        pattern = re.compile(name.removeprefix("-R ").strip("'"))
        return any(pattern.search(test) for test in tests)
    pattern = re.compile(re.escape(name).replace(r"\*", ".*").replace(re.escape("<case>"), ".+"))
    return any(pattern.match(test) for test in tests)


def problems(source, files, tests, presets):
    """What the pages name that nothing has; and what they name that this
    build can't check."""
    found, unchecked = [], []
    names = {Path(path).name for path in files}
    paths = set(files) | {parent.as_posix() for path in files for parent in Path(path).parents if parent != Path(".")}
    loop = TESTED_PRESETS.search((source / "scripts/test.sh").read_text(encoding="utf-8"))
    tested = loop.group(1).split() if loop else []
    tested_trees = {presets[name] for name in tested if name in presets}
    for page in sorted((source / "docs").glob("*.md")):
        if page.name not in ("testing.md", "building.md"):
            continue
        where = f"docs/{page.name}"
        inline, blocks = spans(page.read_text(encoding="utf-8"))
        asked = [code for code in inline if TEST.match(code) and not SOURCE_NAME.match(code)]
        asked += [f"-R '{pattern}'" for line in blocks for pattern in RUN_PATTERN.findall(line)]
        for name in asked:
            kind = re.match(r"^(?:-R ')?\^?\(?(\w*)", name).group(1)
            if kind in KINDS and not any(test.startswith(kind + ".") for test in tests):
                unchecked.append(f"not checked here: {where}: {name}, as this build registers no {kind}. test")
            elif not finds(name, tests):
                found.append(f"{where}: {name} names no test of this build")
        for code in inline:
            if code.startswith(TOP_FOLDERS) and " " not in code:
                pattern = re.compile(re.escape(code.rstrip("/")).replace(r"\*", "[^/]*").replace("NAME", "[^/]+"))
                if not any(pattern.fullmatch(path) for path in paths):
                    found.append(f"{where}: {code} is not in the tree")
            elif SOURCE_NAME.match(code) and code not in names:
                found.append(f"{where}: {code} is no file of the tree")
        trees = [BUILD_TREE.match(code).group(1) for code in inline if BUILD_TREE.match(code)]
        trees += [tree for line in blocks for tree in TREE_OPTION.findall(line)]
        made_here = {tree for line in blocks for tree in re.findall(r"-B (build[\w-]*)", line)}
        allowed = tested_trees if page.name == "testing.md" else set(presets.values()) | made_here
        for tree in trees:
            if tree not in allowed:
                found.append(f"{where}: {tree}/ is no build tree that "
                             f"{'scripts/test.sh makes' if page.name == 'testing.md' else 'a preset or a command shown makes'}")
        offered = {preset for line in blocks for preset in PRESET_OPTION.findall(line)}
        offered |= {preset for code in inline for preset in PRESET_OPTION.findall(code)}
        offered |= set(PRESET_ROW.findall(page.read_text(encoding="utf-8")))
        for preset in sorted(offered - {"NAME"}):
            if preset not in tested:
                found.append(f"{where}: offers the preset {preset}, which scripts/test.sh does not run")
    building = (source / "docs/building.md").read_text(encoding="utf-8")
    for setting in sorted({name for path in files if path.startswith("tests/") and path.endswith(".cpp")
                           for name in SETTING.findall((source / path).read_text(encoding="utf-8"))}):
        if f"`{setting}`" not in building:
            found.append(f"docs/building.md: names no {setting}, which the process tests read")
    return found, unchecked


def main():
    source, ctest, build = Path(sys.argv[1]), sys.argv[2], sys.argv[3]
    listed = subprocess.run([ctest, "--test-dir", build, "-N"], capture_output=True, text=True, check=True).stdout
    tests = re.findall(r"^\s*Test\s+#\d+: (\S+)", listed, re.MULTILINE)
    presets = {preset["name"]: preset["binaryDir"].replace("${sourceDir}/", "")
               for preset in json.loads((source / "CMakePresets.json").read_text())["configurePresets"]
               if "binaryDir" in preset}
    files = tree_files(source)
    if not tests or not TESTED_PRESETS.search((source / "scripts/test.sh").read_text()) or not files:
        sys.exit(f"no tests listed in {build}, no presets that scripts/test.sh runs, or no files in {source}")

    def check(top):
        return problems(top, files, tests, presets)[0]

    breaks = [
        ("a test renamed since", lambda t: edit(t / "docs/testing.md", "`recipes.written`", "`recipes.rewritten`")),
        ("a pattern that finds nothing", lambda t: edit(t / "docs/testing.md", r"`^lint\.`", r"`^lints\.`")),
        ("a path gone from the tree", lambda t: edit(t / "docs/building.md", "`tests/process/harness.h`",
                                                     "`tests/process/harness.hpp`")),
        ("a build tree that nothing makes", lambda t: edit(t / "docs/testing.md", "`build-sanitize`",
                                                           "`build-asan`")),
        ("a script renamed since", lambda t: edit(t / "docs/building.md", "`release-start.sh`",
                                                  "`release-begin.sh`")),
        ("a setting left out", lambda t: edit(t / "docs/building.md", "`QUICKLIST_OFF_RUN_LIMITED`", "the rest")),
        ("a preset that the test command leaves out", lambda t: edit(t / "scripts/test.sh", "for preset in native ",
                                                                     "for preset in ")),
    ]
    # Every copy, the breaks' too, is made in one folder of the build tree,
    # removed before and after: a run that was killed leaves at most that.
    work = Path(build) / "doc-names"
    shutil.rmtree(work, ignore_errors=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))
    signal.signal(signal.SIGHUP, lambda *_: sys.exit("stopped"))
    try:
        work.mkdir()
        tempfile.tempdir = str(work)
        top = work / "source"
        copy_files(source, files, top)
        found, unchecked = problems(top, files, tests, presets)
        for line in found + unchecked:
            print(line)
        each_caught(top, breaks, check, found)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    report(found, "names on the maintainers' pages that nothing has",
           "docs/testing.md, docs/building.md: every test, path, build tree and setting they name is there",
           printed=True)


main()
