#!/usr/bin/env python3
"""Checks the whole tree against the floors of tools/floor_table.py: every
include of the C/C++ files (native_includes.py), every import of the
TypeScript and JavaScript (page_imports.py) and every link, source and
include root of the CMake targets of the configured builds (target_links.py)
points only at zones the user's zone may use.

    tools/check_includes.py                        # build/linux, and build/win when configured
    tools/check_includes.py build/linux build/win  # these builds, each one required (./test)

It prints "checked N files" (the sources and the CMakeLists.txt files that
define targets), then each wrong dependency as one line
"not allowed: FILE[:LINE]: ..."; the exit status is 1 when there is any.
"""

import sys
from pathlib import Path

import floor_table as floors
from native_includes import SOURCE_SUFFIXES, problems_of_source
from page_imports import SCRIPT_SUFFIXES, problems_of_script
from project_tree import ProjectTree
from target_links import LISTING, problems_of_build

ROOT = Path(__file__).resolve().parent.parent
DEFAULT_BUILDS = ("build/linux",)
BUILDS_WHEN_CONFIGURED = ("build/win",)


def check_tree(root: Path, builds: list[Path]) -> tuple[int, list[str]]:
    """How many files were checked, and each problem found."""
    problems = floors.table_errors()
    if problems:
        return 0, problems
    tree = ProjectTree(root)
    files = tree.sorted_files()
    sources = [name for name in files if Path(name).suffix in SOURCE_SUFFIXES]
    scripts = [name for name in files if Path(name).suffix in SCRIPT_SUFFIXES]
    for name in sources:
        problems += problems_of_source(tree, name)
    for name in scripts:
        problems += problems_of_script(tree, name)
    defining = set()
    for build in builds:
        found, checked = problems_of_build(tree, build.resolve())
        problems += found
        defining |= checked
    return len(sources) + len(scripts) + len(defining), list(dict.fromkeys(problems))


def main(arguments: list[str]) -> int:
    builds = [ROOT / name for name in arguments or DEFAULT_BUILDS]
    unconfigured = []
    if not arguments:
        for name in BUILDS_WHEN_CONFIGURED:
            if (ROOT / name / LISTING).is_file():
                builds.append(ROOT / name)
            else:
                unconfigured.append(name)
    count, problems = check_tree(ROOT, builds)
    print(f"checked {count} files")
    for name in unconfigured:
        print(f"{name} is not configured: its targets were not checked")
    for problem in problems:
        print(f"not allowed: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
