"""check-exe-calls.py SCRIPT.ps1...: every exe that a PowerShell script
calls, it calls in a function (or the script itself) that has set its own
$ErrorActionPreference = 'Continue' before the call.

Windows PowerShell 5.1 turns a native program's standard error, redirected
with 2>&1, into error records, which throw where the caller chose
$ErrorActionPreference = 'Stop': the run then never reads the exe's status.
PowerShell 7.2 and later don't, so no PowerShell here can show the fault;
this check holds the rule instead. A call is the call operator (& $exe,
& 'path', & (...)) or a command word that ends in .exe. The guard must
stand in the innermost function around the call, before it, and not inside
a block that closed before the call."""

import re
import sys
from pathlib import Path

GUARD = re.compile(r"\$ErrorActionPreference\s*=\s*'Continue'", re.I)
CALL = re.compile(r"(?:^|(?<=[\s(;|{=]))(&\s*[$'\"(]|[\w.\\:-]+\.exe(?=\s|$))", re.I | re.M)
FUNCTION = re.compile(r"\bfunction\s+[\w-]+\s*(?:\([^)]*\))?\s*\{", re.I)


def code_of(text):
    """The text with its comments and the insides of its double-quoted
    strings blanked (a message may well name an exe), offsets kept."""
    out, i, n = list(text), 0, len(text)
    while i < n:
        if text.startswith("<#", i):
            end = text.find("#>", i + 2)
            end = n if end < 0 else end + 2
        elif text[i] == "#":
            end = text.find("\n", i)
            end = n if end < 0 else end
        elif text[i] == '"':
            end = text.find('"', i + 1)
            i, end = i + 1, (n if end < 0 else end)
        elif text[i] == "'":
            end = text.find("'", i + 1)
            i = n if end < 0 else end + 1
            continue
        else:
            i += 1
            continue
        for k in range(i, end):
            if out[k] != "\n":
                out[k] = " "
        i = end + 1
    return "".join(out)


def in_scope(code, at):
    """What the innermost function around `at` says before `at`, without
    what blocks that closed before `at` said; outside any function, the
    script's own."""
    start = 0
    for function in FUNCTION.finditer(code, 0, at):
        depth = 0
        for k in range(function.end() - 1, at):
            depth += {"{": 1, "}": -1}.get(code[k], 0)
            if depth == 0:
                break
        else:
            start = function.end()
    levels = [[]]
    for ch in code[start:at]:
        if ch == "{":
            levels.append([])
        elif ch == "}":
            if len(levels) > 1:
                levels.pop()
        else:
            levels[-1].append(ch)
    return "".join("".join(level) for level in levels)


failures = 0
for path in map(Path, sys.argv[1:]):
    text = path.read_text(encoding="utf-8")
    code = code_of(text)
    for call in CALL.finditer(code):
        line = code.count("\n", 0, call.start(1)) + 1
        said = text.splitlines()[line - 1].strip()
        if GUARD.search(in_scope(code, call.start(1))):
            print(f"{path}:{line}: {said}: guarded")
        else:
            print(f"{path}:{line}: {said}: calls an exe without $ErrorActionPreference = 'Continue' before it in its "
                  "function")
            failures += 1
sys.exit(1 if failures else 0)
