"""The CMake targets of a configured build checked against the floor table
(floor_table.py): what each target links, compiles and adds to the include
path, as CMake itself lists it at every configure (cmake/target_edges.cmake
writes <build>/target-edges.tsv); a listing older than a CMakeLists.txt it was
made from is refused, as the build's targets may have changed since. A target belongs to the zone of the folder
whose CMakeLists.txt defines it; it may link only targets of zones it may use,
compile only sources of those zones, and add only the include roots the table
knows. The core's targets link nothing from outside the project but the
table's few portable libraries. A target defined outside every zone (the
repository's root defines the third-party ones, cmake/dependencies.cmake) is
an outside library and compiles nothing of the project.

    problems_of_build(ProjectTree(Path("/repo")), Path("/repo/build/linux"))
    # ['src/lib/base/CMakeLists.txt: vesk_base links vesk_thread_start of src/linux,
    #   above src/lib/base']

Reads files only; one thread (the tree keeps what it found).
"""

import posixpath
from dataclasses import dataclass, field
from pathlib import Path

import floor_table as floors
from project_tree import ProjectTree

LISTING = "target-edges.tsv"

# Around the link items a directory adds to a target defined elsewhere.
DIRECTORY_MARKER = "::@"


@dataclass
class Target:
    name: str
    folder: Path
    links: list[str] = field(default_factory=list)
    compiles: list[str] = field(default_factory=list)
    includes: list[str] = field(default_factory=list)


def linked_name(item: str) -> str:
    """The target or library inside a generator expression:
    "$<LINK_ONLY:vesk_base>" and "$<$<BOOL:${WIN32}>:vesk_win32>" name
    vesk_base and vesk_win32 (an edge that holds on some platform is an edge)."""
    while item.startswith("$<") and item.endswith(">"):
        inner = item[2:-1]
        depth = 0
        for index, char in enumerate(inner):
            if inner.startswith("$<", index):
                depth += 1
            elif char == ">":
                depth -= 1
            elif char == ":" and depth == 0:
                inner = inner[index + 1:]
                break
        item = inner
    return item


def read_listing(listing: Path) -> tuple[dict[str, Target], list[Path]]:
    """The targets by name, and the CMakeLists.txt files the configure read."""
    targets: dict[str, Target] = {}
    read = []
    for line in listing.read_text(encoding="utf-8").splitlines():
        name, folder, kind, item = (line.split("\t") + ["", "", ""])[:4]
        if kind == "reads":
            read.append(Path(item))
            continue
        target = targets.setdefault(name, Target(name, Path(folder)))
        item = linked_name(item.strip())
        if not item or item.startswith(DIRECTORY_MARKER):
            continue
        if kind == "links" and item not in target.links:
            target.links.append(item)
        elif kind == "compiles":
            target.compiles.append(item)
        elif kind == "includes":
            target.includes.append(item)
    return targets, read


def shown(root: Path, path: Path) -> str:
    return path.relative_to(root).as_posix() if path.is_relative_to(root) else str(path)


def zone_of_folder(root: Path, folder: Path) -> str | None:
    if not folder.is_relative_to(root) or folder == root:
        return None
    return floors.zone_of(folder.relative_to(root).as_posix())


def problems_of_target(tree: ProjectTree, build: Path, target: Target,
                       targets: dict[str, Target]) -> list[str]:
    root = tree.root
    zone = zone_of_folder(root, target.folder)
    defined_in = shown(root, target.folder / "CMakeLists.txt")
    found = []
    sources = []
    for written in target.compiles:
        source = tree.file_at(shown(root, target.folder), written)
        if source and not posixpath.isabs(source):
            sources.append(source)
    if zone is None:
        return [f"{defined_in}: {target.name} is defined in no zone but compiles {source}"
                for source in sources]
    for item in target.links:
        used = targets.get(item)
        used_zone = zone_of_folder(root, used.folder) if used else None
        if used_zone is None:
            if floors.is_core(zone) and item not in floors.CORE_OUTSIDE_LIBRARIES:
                found.append(f"{defined_in}: {target.name} links {item}, which is not portable C++")
        elif not floors.may_use(zone, used_zone):
            found.append(f"{defined_in}: {target.name} links {item} of {shown(root, used.folder)},"
                         f" {floors.where(zone, used_zone)}")
    for source in sources:
        source_zone = floors.zone_of(source)
        if source_zone is not None and not floors.may_use(zone, source_zone):
            found.append(f"{defined_in}: {target.name} compiles {source} ({source_zone}),"
                         f" {floors.where(zone, source_zone)}")
    for written in target.includes:
        if not Path(written).is_absolute():
            continue  # an installed package's folder, below its prefix
        folder = Path(written).resolve()
        relative = shown(root, folder)
        if (folder.is_relative_to(root) and not folder.is_relative_to(build)
                and relative not in floors.INCLUDE_ROOTS):
            found.append(f"{defined_in}: {target.name} adds {relative} to the include path, which"
                         " is no include root of tools/floor_table.py")
    return found


def problems_of_build(tree: ProjectTree, build: Path) -> tuple[list[str], set[str]]:
    """Each wrong edge of the build's targets, as "FILE: what", and the
    CMakeLists.txt files whose targets were checked."""
    root = tree.root
    listing = build / LISTING
    name = shown(root, build)
    if not listing.is_file():
        return [f"{name}: not configured, so its targets are unknown: build it first"
                " (tools/build.sh; tools/build.sh --windows for build/win)"], set()
    targets, read = read_listing(listing)
    written_at = listing.stat().st_mtime
    newer = [path for path in read if path.is_relative_to(root) and path.is_file()
             and path.stat().st_mtime > written_at]
    if newer:
        return [f"{name}: its target listing is older than {shown(root, newer[0])}: build it again"
                " (tools/build.sh; tools/build.sh --windows for build/win)"], set()
    found = []
    checked = set()
    for target in targets.values():
        if zone_of_folder(root, target.folder) is not None:
            checked.add(shown(root, target.folder / "CMakeLists.txt"))
        found += problems_of_target(tree, build, target, targets)
    return found, checked
