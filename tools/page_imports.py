"""The imports of the TypeScript and JavaScript files checked against the floor
table (floor_table.py): every import, import type, export-from, import() and
require() with a written path. A relative path, and a path from the pages'
root ('/src/shared/bridge.ts', as Vite serves it), is resolved the way the
bundler does (extension and index.ts added); the file reached must lie in a
zone the importing file's zone may use. Any other name is a package. An
import() of a computed path is refused: its module cannot be known.

    problems_of_script(ProjectTree(Path("/repo")), "pages/src/hub/tabs.ts")
    # ["pages/src/hub/tabs.ts:3: '../overlay/dom' reaches pages/src/overlay/dom.ts
    #   (pages/src/overlay), which pages/src/hub may not use"]

Functions over the tree's files; one thread (the tree keeps what it found).
"""

import posixpath
import re

import floor_table as floors
from project_tree import ProjectTree

SCRIPT_SUFFIXES = frozenset({".ts", ".tsx", ".mts", ".cts", ".js", ".jsx", ".mjs", ".cjs"})

# Where a path from the root ('/src/...') starts: the pages' Vite root.
PAGES_ROOT = "pages"

NOT_AFTER = r"(?<![.\w$])"
# import x from 'a', export { x } from 'a', import 'a'.
STATIC = re.compile(NOT_AFTER + r"""(?:from|import)\s*(['"])([^'"\n]*)\1""")
# import('a'), require('a'), typeof import('a').
CALLED = re.compile(NOT_AFTER + r"""(?:import|require)\s*\(\s*(['"`])([^'"`\n]*)\1\s*\)""")
COMPUTED = re.compile(NOT_AFTER + r"""import\s*\(\s*(?!['"][^'"\n]*['"]\s*\)|`[^`$\n]*`\s*\))""")

ADDED_ENDINGS = ("", ".ts", ".tsx", ".mts", ".d.ts", ".js", ".mjs", "/index.ts", "/index.js")

# A comment, or a literal that may hold what looks like one.
COMMENT_OR_LITERAL = re.compile(
    r"""//[^\n]*|/\*.*?(?:\*/|$)|'(?:\\.|[^'\\\n])*'|"(?:\\.|[^"\\\n])*"|`(?:\\.|[^`\\])*`""",
    re.S)


def without_comments(text: str) -> str:
    """The text with its comments blanked out (newlines kept, so lines keep
    their numbers); string and template literals are kept as they are."""

    def blank(match: re.Match) -> str:
        found = match.group(0)
        if found.startswith("//") or found.startswith("/*"):
            return "".join(char if char == "\n" else " " for char in found)
        return found

    return COMMENT_OR_LITERAL.sub(blank, text)


def resolved(tree: ProjectTree, importing: str, written: str) -> str | None:
    """The file a written path stands for (relative to the root, or absolute
    outside it), or None for a package or a URL that is no file of the pages."""
    path = re.split(r"[?#]", written, maxsplit=1)[0]
    if path.startswith("./") or path.startswith("../") or path in (".", ".."):
        folder = posixpath.dirname(importing)
    elif path.startswith("/"):
        folder, path = PAGES_ROOT, "." + path
    else:
        return None
    if path.endswith(".js") and (as_typescript := tree.file_at(folder, path[:-3] + ".ts")):
        return as_typescript
    for ending in ADDED_ENDINGS:
        if found := tree.file_at(folder, path + ending):
            return found
    return None


def problems_of_script(tree: ProjectTree, relative: str) -> list[str]:
    """Each wrong import of one file, as "FILE:LINE: what"."""
    user = floors.zone_of(relative)
    if user is None:
        return [f"{relative}: in no zone of tools/floor_table.py"]
    code = without_comments(tree.text_of(relative))
    found = []

    def line_of(offset: int) -> int:
        return code.count("\n", 0, offset) + 1

    for match in COMPUTED.finditer(code):
        found.append((line_of(match.start()), "import() of a computed path: write the module's"
                      " path, so that the floors can be checked"))
    for match in [*STATIC.finditer(code), *CALLED.finditer(code)]:
        written = match.group(2)
        if match.group(1) == "`" and "${" in written:
            continue  # computed, refused above
        line = line_of(match.start())
        target = resolved(tree, relative, written)
        if target is None:
            if written.startswith("."):
                found.append((line, f"'{written}' is no file of the project"))
        elif posixpath.isabs(target):
            found.append((line, f"'{written}' reaches {target}, outside the project"))
        elif (zone := floors.zone_of(target)) is None:
            found.append((line, f"'{written}' reaches {target}, which lies in no zone"))
        elif not floors.may_use(user, zone):
            found.append((line, f"'{written}' reaches {target} ({zone}), {floors.where(user, zone)}"))
    return [f"{relative}:{line}: {what}" for line, what in sorted(set(found))]
