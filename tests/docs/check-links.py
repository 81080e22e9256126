#!/usr/bin/env python3
"""Checks the README and the pages under docs/: every link to a file of the
repository names one that exists, every link to a heading (#anchor) names a
heading of that page, and every page under docs/ is linked from the README.
Prints what is wrong, one line each, and exits 1; exits 0 when all holds.
Usage: check-links.py REPOSITORY"""
import re
import sys
from pathlib import Path

top = Path(sys.argv[1]).resolve()
pages = [top / "README.md"] + sorted((top / "docs").rglob("*.md"))
link = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
fence = re.compile(r"^\s*```")


def without_code(text):
    """The text outside fenced blocks and `inline code`, where links are links."""
    lines, inside = [], False
    for line in text.split("\n"):
        if fence.match(line):
            inside = not inside
            continue
        lines.append("" if inside else re.sub(r"`[^`]*`", "", line))
    return "\n".join(lines)


def anchors(path):
    """The anchors of a page's headings, as GitHub makes them."""
    found, inside = set(), False
    for line in path.read_text(encoding="utf-8").split("\n"):
        if fence.match(line):
            inside = not inside
        heading = None if inside else re.match(r"^#{1,6}\s+(.*)$", line)
        if heading:
            found.add(anchor_of(heading.group(1)))
    return found


def anchor_of(title):
    title = title.strip().lower()
    title = re.sub(r"[^\w\- ]", "", title)
    return title.replace(" ", "-")


wrong = []
linked_from_readme = set()
for page in pages:
    for target in link.findall(without_code(page.read_text(encoding="utf-8"))):
        if re.match(r"^[a-z]+:", target):
            continue  # a web address: not ours to check here
        path, _, anchor = target.partition("#")
        file = (page.parent / path).resolve() if path else page
        where = f"{page.relative_to(top)}: {target}"
        if not file.exists():
            wrong.append(f"{where}: no such file")
            continue
        if anchor and file.suffix == ".md" and anchor not in anchors(file):
            wrong.append(f"{where}: no such heading in {file.relative_to(top)}")
        if page.name == "README.md" and page.parent == top:
            linked_from_readme.add(file)

for page in pages[1:]:
    if page not in linked_from_readme:
        wrong.append(f"README.md does not link {page.relative_to(top)}")

for line in wrong:
    print(line)
print(f"{len(pages)} pages checked, {len(wrong)} faults")
sys.exit(1 if wrong else 0)
