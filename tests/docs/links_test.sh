#!/usr/bin/env bash
# Every relative link of the front page and the manual (README.md and docs/*.md) must name a
# file or folder of the repository, and every #anchor a heading of the page it points into
# (GitHub's heading ids: lower case, punctuation dropped, blanks as hyphens). Links to other
# sites and text inside code are not checked.
#
# Pages still being written on other branches are tolerated while they are absent: a link
# whose target is one of PENDING below, and which does not resolve, makes the test report
# "skipped" (exit 77, CTest's SKIP_RETURN_CODE) naming each such link, unless some other
# link is broken, which fails it. Once those pages have landed, empty PENDING.
# Usage: links_test.sh [BUILD_DIR]   (the folder is not used; CTest passes it to every script)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
exec /usr/bin/python3 - "$root" <<'PY'
import os, re, sys

root = sys.argv[1]
PENDING = set()  # every page has landed

def strip_code(text):
    """The page without fenced code blocks and inline code spans."""
    text = re.sub(r"^(```|~~~).*?^\1[^\n]*$", "", text, flags=re.S | re.M)
    return re.sub(r"`[^`\n]*`", "", text)

def slug(heading):
    h = re.sub(r"`", "", heading.strip()).lower()
    h = re.sub(r"[^\w\- ]", "", h)
    return h.replace(" ", "-")

def anchors(path):
    seen, ids = {}, set()
    with open(path, encoding="utf-8") as f:
        text = re.sub(r"^(```|~~~).*?^\1[^\n]*$", "", f.read(), flags=re.S | re.M)
    for m in re.finditer(r"^#{1,6}\s+(.*?)\s*#*\s*$", text, flags=re.M):
        s = slug(m.group(1))
        n = seen.get(s, 0)
        seen[s] = n + 1
        ids.add(s if n == 0 else f"{s}-{n}")
    return ids

pages = ["README.md"] + sorted(
    os.path.join("docs", f) for f in os.listdir(os.path.join(root, "docs")) if f.endswith(".md"))
link = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
broken, pending, checked = [], [], 0
for page in pages:
    with open(os.path.join(root, page), encoding="utf-8") as f:
        text = strip_code(f.read())
    here = os.path.dirname(page)
    for m in link.finditer(text):
        target = m.group(1)
        if re.match(r"^[a-z][a-z0-9+.-]*:", target, flags=re.I):
            continue  # another site (http:, https:, mailto:)
        checked += 1
        file_part, _, anchor = target.partition("#")
        rel = os.path.normpath(os.path.join(here, file_part)) if file_part else page
        where = f"{page}: ({target})"
        if rel.startswith(".."):
            broken.append(f"{where} leaves the repository")
            continue
        full = os.path.join(root, rel)
        if not os.path.exists(full):
            (pending if rel in PENDING else broken).append(f"{where}: no {rel}")
            continue
        if anchor and rel.endswith(".md") and anchor not in anchors(full):
            broken.append(f"{where}: no heading #{anchor} in {rel}")

print(f"{checked} relative links checked in {len(pages)} pages")
for b in broken:
    print("BROKEN", b)
for p in pending:
    print("PENDING (page expected from another branch)", p)
if broken:
    sys.exit(1)
if pending:
    print(f"skipped: {len(pending)} links to pages not yet merged; every other link resolves")
    sys.exit(77)
PY
