#!/usr/bin/python3
"""Checks the documentation.

    docs_test.py links SOURCE_DIR
        Every relative link and picture in README.md and docs/ (Markdown
        links, pictures and <img src>) names a file that exists, and every
        #anchor names a heading of its file (the id GitHub and the rendered
        guide give it).
    docs_test.py examples GUIDE.md TOLMAV_CALC
        Every console example of the guide, a ```console block of
        "$ tolmav-calc ..." lines each followed by what it prints, is run
        (by bash, with TOLMAV_CALC's folder first on PATH) and prints
        exactly that, standard error included where it is shown.
    docs_test.py rendered DIR
        The guide rendered into DIR (scripts/render-guide.py): every
        href="#id" has its element, every picture and the stylesheet are
        beside index.html.
Any failure is listed and the status is 1.
"""
import importlib.util
import os
import pathlib
import re
import subprocess
import sys

_here = pathlib.Path(__file__).resolve().parent
_spec = importlib.util.spec_from_file_location("render_guide", _here.parent / "scripts" / "render-guide.py")
render_guide = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(render_guide)

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
IMG = re.compile(r"<img\b[^>]*\bsrc=\"([^\"]+)\"")
FENCE = re.compile(r"^(```|~~~)")


def prose(text):
    """The text outside fenced code blocks and code spans, where links live."""
    out, inside = [], False
    for line in text.split("\n"):
        if FENCE.match(line.strip()):
            inside = not inside
            out.append("")
            continue
        out.append("" if inside else re.sub(r"`[^`]*`", "", line))
    return "\n".join(out)


def anchors(path):
    headings = re.findall(r"^#{1,6}\s+(.+?)\s*#*\s*$", prose(path.read_text(encoding="utf-8")), re.M)
    return {render_guide.slug(h) for h in headings}


def check_links(root):
    root = pathlib.Path(root).resolve()
    files = [root / "README.md"] + sorted((root / "docs").rglob("*.md"))
    problems, count = [], 0
    for md in files:
        text = prose(md.read_text(encoding="utf-8"))
        for target in LINK.findall(text) + IMG.findall(text):
            if not render_guide.is_relative(target) and not target.startswith("#"):
                continue
            count += 1
            name, _, fragment = target.partition("#")
            dest = (md.parent / name).resolve() if name else md
            where = f"{md.relative_to(root)}: {target}"
            if not dest.exists():
                problems.append(f"{where}: no such file")
            elif fragment and dest.suffix == ".md" and fragment not in anchors(dest):
                problems.append(f"{where}: no heading with that anchor")
    if count == 0:
        problems.append("no relative link found at all")
    return problems


def examples(guide):
    """(command, expected output) for every $ line of the guide's console blocks."""
    found, block = [], None
    for line in guide.read_text(encoding="utf-8").split("\n"):
        if block is None:
            if line.strip() == "```console":
                block = []
            continue
        if FENCE.match(line.strip()):
            found.extend(block)
            block = None
        elif line.startswith("$ "):
            block.append([line[2:], []])
        elif block:
            block[-1][1].append(line)
    return [(command, "".join(out + "\n" for out in lines)) for command, lines in found]


def check_examples(guide, program):
    env = dict(os.environ, PATH=str(pathlib.Path(program).resolve().parent) + os.pathsep + os.environ["PATH"])
    problems, cases = [], examples(pathlib.Path(guide))
    if not cases:
        problems.append("no console example found")
    for command, expected in cases:
        # A build leaves the program at build/cli/tolmav-calc; the package
        # puts it on the PATH. Either way it is the program under test.
        if command.startswith("build/cli/tolmav-calc "):
            command = command[len("build/cli/"):]
        if not command.startswith("tolmav-calc "):
            problems.append(f"{command}: an example runs tolmav-calc")
            continue
        run = subprocess.run(["bash", "-o", "pipefail", "-c", command + " 2>&1"], env=env,
                             capture_output=True, text=True, timeout=60)
        if run.stdout != expected:
            problems.append(f"$ {command}\n--- the text shows\n{expected}--- it printed\n{run.stdout}")
    return problems


def check_rendered(folder):
    folder = pathlib.Path(folder)
    page = (folder / "index.html").read_text(encoding="utf-8")
    ids = set(re.findall(r'\bid="([^"]+)"', page))
    problems = []
    hrefs = re.findall(r'\bhref="#([^"]+)"', page)
    if not hrefs:
        problems.append("index.html: no link within the guide")
    problems += [f"index.html: #{h}: no element with that id" for h in hrefs if h not in ids]
    files = re.findall(r'<img\b[^>]*\bsrc="([^"]+)"', page) + re.findall(r'<link\b[^>]*\bhref="([^"]+)"', page)
    problems += [f"index.html: {f}: not beside the page" for f in files if not (folder / f).is_file()]
    return problems


def main(argv):
    if len(argv) == 3 and argv[1] == "links":
        problems = check_links(argv[2])
    elif len(argv) == 3 and argv[1] == "rendered":
        problems = check_rendered(argv[2])
    elif len(argv) == 4 and argv[1] == "examples":
        problems = check_examples(argv[2], argv[3])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    for p in problems:
        print("docs: " + p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
