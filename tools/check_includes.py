#!/usr/bin/env python3
"""Checks that every include in src/ points down the floors of the README's
Layout table: a folder includes its own files and those of lower floors, never
a higher floor nor a sibling on its own floor. The core (src/lib) includes
only the C++ standard library and nlohmann/json from outside the project, so
that it stays free of GTK, X11, POSIX and Win32.

    tools/check_includes.py        # prints "checked N files", then each wrong include

Each wrong include is one line "not allowed: FILE:LINE: ..."; the exit status
is 1 when there is any.
"""

import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SRC = ROOT / "src"

# Folder (relative to src/) -> floor. A folder may include a folder of a lower
# floor; folders on one floor are siblings and include nothing of each other.
FLOORS = {
    "lib/base": 0,
    "lib/runtime": 1,
    "lib/store": 2,
    "lib/overlay": 2,
    "lib/obs": 2,
    "lib/update": 2,
    "lib/commands": 3,
    "lib/tray": 3,
    "lib/startup": 4,
    "shell": 5,
    "linux": 5,
    "win32": 5,
    "app": 6,
}

# Where a quoted include is looked for after the including file's own folder:
# src/ (includes are written from there), and the folders that libraries add
# to the include path (the shell's own folder, the build helpers' brotli stream).
INCLUDE_DIRS = [SRC, SRC / "shell", ROOT / "tools"]

# What the core may include from outside the project besides the C++ standard
# library (whose headers have no extension and no folder: <string>, <cstdint>).
CORE_LIBRARIES = {"nlohmann/json.hpp"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def folder_of(path: Path) -> str | None:
    """The floor folder that holds `path`, or None outside every floor."""
    relative = path.relative_to(SRC).as_posix() if path.is_relative_to(SRC) else None
    if relative is None:
        return None
    for folder in sorted(FLOORS, key=len, reverse=True):
        if relative.startswith(folder + "/"):
            return folder
    return None


def resolve(including: Path, written: str) -> Path | None:
    for base in [including.parent, *INCLUDE_DIRS]:
        candidate = (base / written).resolve()
        if candidate.is_file():
            return candidate
    return None


def is_standard_header(written: str) -> bool:
    return "/" not in written and "." not in written


def problems_of(path: Path) -> list[str]:
    found = []
    folder = folder_of(path)
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        match = INCLUDE.match(line)
        if not match:
            continue
        kind, written = match.groups()
        where = f"{path.relative_to(ROOT)}:{number}"
        if kind == "<":
            if folder and folder.startswith("lib/") and not (
                is_standard_header(written) or written in CORE_LIBRARIES
            ):
                found.append(f"{where}: the core includes <{written}>, which is not portable C++")
            continue
        target = resolve(path, written)
        if target is None:
            found.append(f'{where}: "{written}" is no file of the project')
            continue
        target_folder = folder_of(target)
        if folder is None or target_folder is None or target_folder == folder:
            continue
        if FLOORS[target_folder] == FLOORS[folder]:
            found.append(f'{where}: "{written}" is in {target_folder}, a sibling of {folder}')
        elif FLOORS[target_folder] > FLOORS[folder]:
            found.append(f'{where}: "{written}" is in {target_folder}, above {folder}')
    return found


def main() -> int:
    listed = subprocess.run(
        ["git", "ls-files", "--cached", "--others", "--exclude-standard", "src/*.h", "src/*.cpp"],
        cwd=ROOT, check=True, capture_output=True, text=True,
    ).stdout.split()
    files = [ROOT / name for name in listed if (ROOT / name).is_file()]
    unplaced = [f for f in files if folder_of(f) is None]
    print(f"checked {len(files)} files")
    problems = [f"{f.relative_to(ROOT)}: in no folder of the floors" for f in unplaced]
    for path in files:
        problems.extend(problems_of(path))
    for problem in problems:
        print(f"not allowed: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
