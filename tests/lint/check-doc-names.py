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
    named on docs/building.md.

Before it checks the pages, it breaks them in each of these ways in a
copy, and fails unless the check finds each break."""

import json
import re
import shutil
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
BUILD_TREE = re.compile(r"^(build[\w-]*)(?:/|$)")
RUN_PATTERN = re.compile(r"-R '([^']+)'")
TREE_OPTION = re.compile(r"(?:--test-dir|-B) (build[\w-]*)")
SETTING = re.compile(r'setting\("([A-Z_]+)"\)')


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


def problems(source, tests, presets, tested_trees):
    """What the pages name that nothing has; and what they name that this
    build can't check."""
    found, unchecked = [], []
    files = [path.relative_to(source).as_posix() for path in source.rglob("*")
             if not {".git", "dist"} & set(path.parts) and not any(BUILD_TREE.fullmatch(part) for part in path.parts)]
    names = {Path(path).name for path in files}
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
                if not any(pattern.fullmatch(path) for path in files):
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
    building = (source / "docs/building.md").read_text(encoding="utf-8")
    for setting in sorted({name for path in (source / "tests").rglob("*.cpp")
                           for name in SETTING.findall(path.read_text(encoding="utf-8"))}):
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
    loop = re.search(r"^for preset in ([\w ]+); do$", (source / "scripts/test.sh").read_text(), re.MULTILINE)
    tested_trees = {presets[name] for name in loop.group(1).split()} if loop else set()
    if not tests or not tested_trees:
        sys.exit(f"no tests listed in {build}, or no presets that scripts/test.sh runs")

    def check(top):
        return problems(top, tests, presets, tested_trees)[0]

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
    ]
    with tempfile.TemporaryDirectory() as work:
        # The breaks are made in a copy of the tree, without its builds.
        top = Path(work) / "source"
        shutil.copytree(source, top, ignore=lambda folder, entries: [
            entry for entry in entries if entry in (".git", "dist") or
            (BUILD_TREE.fullmatch(entry) and Path(folder, entry).is_dir())])
        found, unchecked = problems(top, tests, presets, tested_trees)
        for line in found + unchecked:
            print(line)
        each_caught(top, breaks, check, found)
    report(found, "names on the maintainers' pages that nothing has",
           "docs/testing.md, docs/building.md: every test, path, build tree and setting they name is there",
           printed=True)


main()
