#!/usr/bin/env python3
"""Every #include of src/ keeps to the layers: a folder includes only the
folders below it (src/CMakeLists.txt links the same), libmpv's headers only
in the libmpv device and its picture paths, and no Qt widget header in the
program, whose handlers read as the player's rules. Prints each include
across the rule and exits 1; `--root DIR` checks another tree (for the
check's own test)."""

import argparse
import pathlib
import re
import sys

# Folder -> the folders its files may include ("" is an outside header).
ALLOWED = {
    "common": {"common"},
    "desktop": {"desktop", "common"},
    "forms": {"forms", "desktop", "common"},
    "media": {"media", "common"},
    "settings": {"settings", "common"},
    "media/picture": {"media/picture", "media", "common"},
    "media/transport": {"media/transport", "media", "common"},
    "media/mpv": {"media/mpv", "media/picture", "media/transport", "media", "common"},
    "program": {"program", "forms", "desktop", "media", "settings", "common"},
}
# The composition root makes the libmpv device and starts the look at
# OpenGL: the one file of the program that names them.
ROOT_FILES = {"program/main.cpp": {"media/mpv", "media/picture"}}
MPV_FOLDERS = {"media/mpv", "media/picture"}
# Qt's widget headers, by the class names they are included as.
WIDGET_HEADER = re.compile(
    r"^Q(Application|Widget|Dialog|MessageBox|Menu|Label|PushButton|AbstractButton|"
    r"ListView|ListWidget|ComboBox|ScrollBar|Style|ToolTip|MainWindow|Frame)\b|^QtWidgets/")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def folder_of(path):
    """The layer folder of an included or including path, or None."""
    parts = pathlib.PurePosixPath(path).parts
    if len(parts) >= 3 and parts[0] == "media" and parts[1] in ("mpv", "picture", "transport"):
        return "media/" + parts[1]
    if len(parts) >= 2 and parts[0] in ALLOWED:
        return parts[0]
    return None


def check(root):
    src = root / "src"
    faults = []
    for path in sorted(list(src.rglob("*.cpp")) + list(src.rglob("*.h"))):
        relative = path.relative_to(src).as_posix()
        layer = folder_of(relative)
        if layer is None:
            faults.append(f"{relative}: a file outside the layers' folders")
            continue
        allowed = ALLOWED[layer] | ROOT_FILES.get(relative, set())
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quote, name = match.groups()
            where = f"{relative}:{number}: {line.strip()}"
            target = folder_of(name)
            if quote == '"' and target is not None and target not in allowed:
                faults.append(f"{where}: {layer}/ may not include {target}/")
            if quote == '"' and target is None and ((src / name).exists() or
                                                    (path.parent / name).exists()):
                faults.append(f"{where}: name the header by its folder")
            if name.startswith("mpv/") and layer not in MPV_FOLDERS:
                faults.append(f"{where}: libmpv's headers belong to media/mpv/ and media/picture/")
            if layer == "program" and quote == "<" and WIDGET_HEADER.search(name):
                faults.append(f"{where}: a Qt widget header in the program (forms/ wraps them)")
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=pathlib.Path(__file__).resolve().parents[2])
    root = pathlib.Path(parser.parse_args().root)
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} includes across the layers (see src/CMakeLists.txt)")
        return 1
    print("every include keeps to the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
