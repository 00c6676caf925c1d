"""The repository's files as the floors check sees them: the files git tracks
or would track (what it ignores, such as build/ and node_modules/, is no file
of the project), found by path without asking the file system each time.

    tree = ProjectTree(Path("/repo"))
    tree.file_at("src/linux", "../lib/base/result.h")   # "src/lib/base/result.h"
    tree.file_at("src", "stdio.h")                       # None

Built once, then used by one thread.
"""

import os
import posixpath
import subprocess
from pathlib import Path


class ProjectTree:
    def __init__(self, root: Path):
        self.root = root.resolve()
        listed = subprocess.run(
            ["git", "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
            cwd=self.root, check=True, capture_output=True, text=True,
        ).stdout.split("\0")
        self.files = frozenset(name for name in listed if name and (self.root / name).is_file())
        self._found: dict[tuple[str, str], str | None] = {}

    def sorted_files(self) -> list[str]:
        return sorted(self.files)

    def file_at(self, folder: str, written: str) -> str | None:
        """The file `written` names from `folder` (both relative to the root):
        a project file as a relative path, a file outside the repository as
        its absolute path, or None when there is none."""
        key = (folder, written)
        if key not in self._found:
            self._found[key] = self._look_up(folder, written)
        return self._found[key]

    def _look_up(self, folder: str, written: str) -> str | None:
        joined = posixpath.normpath(posixpath.join(str(self.root), folder, written))
        root = str(self.root)
        if joined.startswith(root + "/"):
            relative = joined[len(root) + 1:]
            return relative if relative in self.files else None
        return joined if os.path.isfile(joined) else None

    def text_of(self, relative: str) -> str:
        return (self.root / relative).read_text(encoding="utf-8", errors="replace")
