"""The includes of the C/C++ files checked against the floor table
(floor_table.py): every #include, #include_next and #import, quoted or in
angle brackets, and every __has_include, is resolved the way the compiler
does: a quoted name first in the including file's folder, then in the
include roots the build adds. A project file reached that way must lie in a
zone the including file's zone may use, whichever root the name is found in.
An include whose name is computed (#include MACRO) is refused: its file
cannot be known without the preprocessor.

    problems_of_source(ProjectTree(Path("/repo")), "src/linux/panel_struts.h")
    # ['src/linux/panel_struts.h:12: <shell/gtk_shell.h> reaches src/shell/gtk_shell.h (src/shell),
    #   which src/linux may not use']

Functions over the tree's files; one thread (the tree keeps what it found).
"""

import posixpath
import re

import floor_table as floors
from project_tree import ProjectTree

# Every kind of C/C++ source, header and included fragment.
SOURCE_SUFFIXES = frozenset({
    ".c", ".cc", ".cpp", ".cxx", ".c++", ".cppm", ".ixx",
    ".h", ".hh", ".hpp", ".hxx", ".h++", ".inc", ".inl", ".ipp", ".tcc", ".tpp",
})

DIRECTIVE = re.compile(
    r'^\s*#\s*(?:include_next|include|import)\b\s*(<[^>]*>|"[^"]*"|.*?)\s*(?://.*|/\*.*)?$')
HAS_INCLUDE = re.compile(r"__has_include(?:_next)?\s*\(\s*([^)]*?)\s*\)")
WRITTEN = re.compile(r'^(?:<([^<>]+)>|"([^"]+)")$')


def is_standard_header(written: str) -> bool:
    return "/" not in written and "." not in written


def reached_files(tree: ProjectTree, including: str, quoted: bool, written: str) -> list[str]:
    """Every file the name may stand for, relative to the root (or absolute
    outside it): the including file's own folder wins for a quoted name;
    otherwise each root that has it (the roots' order differs between
    targets, so each is checked)."""
    if quoted:
        own = tree.file_at(posixpath.dirname(including), written)
        if own:
            return [own]
    found = []
    for base in floors.INCLUDE_ROOTS:
        candidate = tree.file_at(base, written)
        if candidate and candidate not in found:
            found.append(candidate)
    return found


def problems_of_name(tree: ProjectTree, including: str, user: str, quoted: bool, written: str,
                     shown: str) -> list[str]:
    found = []
    reached = reached_files(tree, including, quoted, written)
    inside = [path for path in reached if not posixpath.isabs(path)]
    for path in inside:
        zone = floors.zone_of(path)
        if zone is None:
            found.append(f"{shown} reaches {path}, which lies in no zone")
        elif not floors.may_use(user, zone):
            found.append(f"{shown} reaches {path} ({zone}), {floors.where(user, zone)}")
    if inside:
        return found
    if floors.is_core(user) and not (is_standard_header(written) or written in floors.CORE_OUTSIDE_HEADERS):
        found.append(f"the core includes {shown}, which is not portable C++")
    elif quoted and not reached:
        found.append(f"{shown} is no file of the project")
    return found


def problems_of_line(tree: ProjectTree, including: str, user: str, line: str) -> list[str]:
    found = []
    names = []
    if directive := DIRECTIVE.match(line):
        names.append(("{}", directive.group(1)))
    names += [("__has_include({})", argument) for argument in HAS_INCLUDE.findall(line)]
    for form, argument in names:
        shown = form.format(argument)
        written = WRITTEN.match(argument)
        if not written:
            if form == "{}":
                shown = "#include " + argument
            found.append(f"{shown} is computed: write the file's name, so that the floors can be"
                         " checked")
            continue
        angled, quoted = written.groups()
        name = angled if angled is not None else quoted
        found += problems_of_name(tree, including, user, quoted is not None, name, shown)
    return found


def problems_of_source(tree: ProjectTree, relative: str) -> list[str]:
    """Each wrong include of one file, as "FILE:LINE: what"."""
    user = floors.zone_of(relative)
    if user is None:
        return [f"{relative}: in no zone of tools/floor_table.py"]
    found = []
    for number, line in enumerate(tree.text_of(relative).splitlines(), start=1):
        if "include" in line or "import" in line:
            found += [f"{relative}:{number}: {what}"
                      for what in problems_of_line(tree, relative, user, line)]
    return found
