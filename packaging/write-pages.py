"""write-pages.py RELEASE OUT PAGE.md...: writes each Markdown page as
OUT/PAGE.html, for the release's docs folder.

Links between the pages name the Markdown files, and links to the manuals
their sources (quicklist-off.1), as they stand beside the pages in
release/docs; in the HTML they name the HTML pages. Headings get the ids
that links to them use (Python-Markdown's toc: lower case, punctuation
dropped, spaces as hyphens). Each page's footer names RELEASE, as the
manuals' do. A fact that several pages state stands once in parts/ beside
the pages, and a page includes it with a line --8<-- "PART.md"
(pymdownx's snippets), indented as the text it stands in; a part that is
not there fails the page. Code blocks are fenced, in a list item too
(pymdownx's superfences), and shown as they are, without highlighting.
Needs Python-Markdown and its extension pack (Debian's python3-markdown and
python3-pymdownx)."""

import html
import re
import sys
from pathlib import Path

import markdown

release, out = sys.argv[1], Path(sys.argv[2])
STYLE = """body { font-family: sans-serif; max-width: 60em; margin: 1em auto; padding: 0 1em; line-height: 1.4; }
table { border-collapse: collapse; margin: 1em 0; }
th, td { border: 1px solid #aaa; padding: 0.3em 0.5em; text-align: left; vertical-align: top; }
code, pre { font-family: monospace; background: #f4f4f4; }
pre { padding: 0.5em; overflow-x: auto; }
footer { margin-top: 2em; color: #555; font-size: small; }"""

for source in map(Path, sys.argv[3:]):
    text = source.read_text(encoding="utf-8")
    title = re.search(r"^# (.+)$", text, re.M).group(1)
    body = markdown.markdown(
        text, extensions=["tables", "pymdownx.highlight", "pymdownx.superfences", "toc", "pymdownx.snippets"],
        extension_configs={"pymdownx.highlight": {"use_pygments": False},
                           "pymdownx.snippets": {"base_path": [str(source.parent / "parts")], "check_paths": True}})
    # A page's link to another page or a manual, with or without an anchor.
    body = re.sub(r'href="([^":/#]+)\.(?:md|1)(#[^"]*)?"', lambda m: f'href="{m.group(1)}.html{m.group(2) or ""}"', body)
    page = f"""<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>{html.escape(title)}</title>
<style>
{STYLE}
</style>
</head>
<body>
{body}
<footer>{html.escape(release)}</footer>
</body>
</html>
"""
    (out / (source.stem + ".html")).write_text(page, encoding="utf-8", newline="\n")
