"""write-recipes.py SOURCE_DIR [OUT]: writes the standalone PowerShell recipes.

Intune and Configuration Manager take a script as one file, so each recipe
carries the functions that it shares with the others. Their one source is
src/recipes/shared/NAME.ps1, each with the comment above it; a recipe's own
part, src/recipes/RECIPE.ps1, says where each goes by a line of its own,
"# shared: NAME". The recipes are written into OUT, by default
examples/integration of SOURCE_DIR, where they are checked in: the build's
`recipes` target writes them there, and a test writes them anew elsewhere
and compares."""

import sys
from pathlib import Path

source = Path(sys.argv[1])
out = Path(sys.argv[2]) if len(sys.argv) > 2 else source / "examples/integration"
parts = source / "src/recipes"
marker = "# shared: "
for part in sorted(parts.glob("*.ps1")):
    lines = []
    for line in part.read_text(encoding="utf-8").splitlines(keepends=True):
        if line.startswith(marker):
            shared = parts / "shared" / (line[len(marker):].strip() + ".ps1")
            lines.append(shared.read_text(encoding="utf-8"))
        else:
            lines.append(line)
    (out / part.name).write_text("".join(lines), encoding="utf-8", newline="\n")
    print(f"wrote {out / part.name}")
