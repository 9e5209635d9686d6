#!/usr/bin/env python3
"""The desktop entry offers the types of the files the list shows, by the
system's MIME database: every extension the list takes has its type offered,
and every type offered is one of those (or another name of one), so that a
file manager never hands the player a file its list leaves out."""

import os
import re
import sys

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ENTRY = os.path.join(SOURCE, "data", "videoplayer.desktop")
MIME = "/usr/share/mime"
SETTINGS = os.path.join(SOURCE, "src", "settings", "Settings.cpp")


def desktop_types():
    """The extensions the desktop player's list shows, as DesktopTypes()
    names them: the file manager hands the desktop player a file, never the
    kiosk's."""
    with open(SETTINGS) as f:
        body = re.search(r"QStringList DesktopTypes\(\) \{(.*?)\n\}", f.read(), re.S)
    if not body:
        raise AssertionError(f"no DesktopTypes() in {SETTINGS}")
    return re.findall(r'QStringLiteral\("([a-z0-9]+)"\)', body.group(1))


def main():
    if not os.path.exists(os.path.join(MIME, "globs2")):
        print("skip: no MIME database (the shared-mime-info package)")
        sys.exit(77)
    globs = {}  # extension -> canonical types
    with open(os.path.join(MIME, "globs2")) as f:
        for line in f:
            if line.startswith("#"):
                continue
            _, mime, pattern = line.rstrip("\n").split(":")[:3]
            m = re.fullmatch(r"\*\.([A-Za-z0-9]+)", pattern)
            if m:
                globs.setdefault(m.group(1).lower(), set()).add(mime)
    canonical = {}  # every known name -> its canonical type
    with open(os.path.join(MIME, "types")) as f:
        for line in f:
            canonical[line.strip()] = line.strip()
    with open(os.path.join(MIME, "aliases")) as f:
        for line in f:
            alias, mime = line.split()
            canonical[alias] = mime
    with open(ENTRY) as f:
        offered = [t for line in f if line.startswith("MimeType=")
                   for t in line.strip().partition("=")[2].split(";") if t]

    failed = 0
    wanted = set()
    extensions = desktop_types()
    print(f"the desktop list's extensions: {' '.join(extensions)}")
    for ext in extensions:
        types = globs.get(ext, set())
        wanted |= types
        missing = sorted(t for t in types if t not in {canonical.get(o) for o in offered})
        ok = not missing
        failed += not ok
        print(f"{'ok  ' if ok else 'FAIL'} .{ext}: {sorted(types) or 'no glob'}"
              f"{'' if ok else ', not offered: ' + ', '.join(missing)}")
    for t in offered:
        ok = canonical.get(t) in wanted
        failed += not ok
        what = ("unknown to the database" if t not in canonical else
                f"{canonical[t]}, the type of none of the list's extensions")
        print(f"{'ok  ' if ok else 'FAIL'} offered {t}{'' if ok else ': ' + what}")
    print(f"{len(extensions) + len(offered) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
