"""write-text.py [--shared DIR] [--release LINE] [--unix] SOURCE OUT: writes
the text file SOURCE as the release holds it, into OUT.

--shared DIR  Intune and Configuration Manager take a PowerShell script as
              one file, so each recipe carries the functions that it shares
              with the others. Each has one source, DIR/NAME.ps1; in a
              recipe its copy stands between the lines
                # >>> NAME: written from src/powershell/NAME.ps1 by the build; change it there
                # <<< NAME
              and is written anew from that source. A recipe that names a
              function DIR lacks, or an unclosed copy, is an error.
--release     LINE goes at the top, in the comment syntax of the file's
              kind (after a script's #! line), so that an administrator can
              tell which release a file came in.
--unix        LF line ends; CR LF without it.

The build writes every text file of the release this way, from its source
(packaging/WindowsRelease.cmake); with SOURCE as OUT, --unix and no
--release, it writes a recipe's copies in place (`cmake --build BUILD
--target recipes`), and the test recipes.written checks that none is stale."""

import argparse
import re
from pathlib import Path

parser = argparse.ArgumentParser()
parser.add_argument("--shared", type=Path)
parser.add_argument("--release")
parser.add_argument("--unix", action="store_true")
parser.add_argument("source", type=Path)
parser.add_argument("out", type=Path)
args = parser.parse_args()

text = args.source.read_text(encoding="utf-8").replace("\r\n", "\n")

COPY = re.compile(r"^(# >>> (\S+): written from src/powershell/\2\.ps1 by the build; change it there\n)(.*?)^(# <<< \2\n)",
                  re.M | re.S)
if args.shared:
    def written(copy):
        return copy.group(1) + (args.shared / f"{copy.group(2)}.ps1").read_text(encoding="utf-8") + copy.group(4)
    text = COPY.sub(written, text)
    left = re.search(r"^# (>>>|<<<) .*$", COPY.sub("", text), re.M)
    if left:
        raise SystemExit(f"{args.source}: a shared function's copy without its pair of lines: {left.group(0)}")

if args.release:
    line = args.release
    if args.source.suffix == ".bat":
        text = f"@rem {line}\n{text}"
    elif args.source.suffix == ".nsh":
        text = f"; {line}\n{text}"
    elif args.source.suffix in (".ps1", ".yml"):
        text = f"# {line}\n{text}"
    elif text.startswith("#!"):
        first, rest = text.split("\n", 1)
        text = f"{first}\n# {line}\n{rest}"
    else:
        text = f"{line}\n\n{text}"

if not args.unix:
    text = text.replace("\n", "\r\n")
args.out.parent.mkdir(parents=True, exist_ok=True)
args.out.write_bytes(text.encode("utf-8"))
