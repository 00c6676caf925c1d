"""The allowed dependency graph of the whole tree, written down once: which
folder (a zone) may use which, for C/C++ includes, the pages' imports and the
CMake targets' links alike. tools/check_includes.py checks the tree against it.

A zone stands on the zones listed for it and may use those and, in turn,
whatever they may use; never a zone above it nor one beside it. A file belongs
to the zone that names the longest part of its path.

    zone_of("src/linux/panel_struts.h")    # "src/linux"
    may_use("src/linux", "src/lib/base")   # True
    may_use("src/linux", "src/shell")      # False: beside it

Constants and pure functions; any thread.
"""

from functools import cache

# Zone -> the zones it stands on.
ZONES: dict[str, tuple[str, ...]] = {
    # The native core, free of GTK, X11, POSIX and Win32, on floors that only
    # point down. A floor stands on every folder of the floor below it.
    "src/lib/base": (),
    "src/lib/runtime": ("src/lib/base",),
    "src/lib/store": ("src/lib/runtime",),
    "src/lib/overlay": ("src/lib/runtime",),
    "src/lib/obs": ("src/lib/runtime",),
    "src/lib/update": ("src/lib/runtime",),
    "src/lib/commands": ("src/lib/store", "src/lib/overlay", "src/lib/obs", "src/lib/update"),
    "src/lib/tray": ("src/lib/store", "src/lib/overlay", "src/lib/obs", "src/lib/update"),
    "src/lib/startup": ("src/lib/commands", "src/lib/tray"),
    # The core as one library (vesk_core, src/lib/CMakeLists.txt).
    "src/lib": ("src/lib/startup",),
    # Build helpers: the embedded pages' table is built on the core; the
    # shell unpacks those pages with the same brotli stream.
    "tools": ("src/lib",),
    # The platform parts stand beside each other: none uses another.
    "src/shell": ("src/lib", "tools"),
    "src/linux": ("src/lib",),
    "src/win32": ("src/lib",),
    # The program's entry point wires the platform parts into the core.
    "src/app": ("src/shell", "src/linux", "src/win32", "tools"),
    # The game server is a world of its own that shares the core's Result.
    "server": ("src/lib/base",),
    # The pages: each page uses only the shared module, which uses no page.
    "pages/styles": (),
    "pages/src/shared": ("pages/styles",),
    "pages/src/overlay": ("pages/src/shared",),
    "pages/src/hub": ("pages/src/shared",),
    "pages/src/obs": ("pages/src/shared",),
    # The bridge scripts the shell injects into every page: they implement
    # the shared module's bridge interface and use nothing else of it.
    "pages/src/bridge": ("pages/src/shared",),
    # The pages' build set-up (Vite configurations, the pack renderer).
    "pages": (),
    # Tests and benchmarks use what they test; benchmarks borrow the tests'
    # support, nothing else of the tests.
    "tests/support": ("src/app", "server"),
    "tests": ("tests/support", "src/app", "server", "pages/src/overlay", "pages/src/hub",
              "pages/src/obs", "pages"),
    "bench": ("tests/support", "src/app", "server"),
}

# Files that belong to a zone outside its folder: each page's entry module.
ZONE_FILES: dict[str, str] = {
    "pages/src/main.ts": "pages/src/overlay",
    "pages/src/hub.ts": "pages/src/hub",
    "pages/src/obs.ts": "pages/src/obs",
}

# The core: these zones use nothing outside the project but what is listed
# below, so that they stay portable C++.
CORE = "src/lib"

# What the core may include from outside the project besides the C++
# standard library (whose headers have no extension and no folder: <string>).
CORE_OUTSIDE_HEADERS = frozenset({"nlohmann/json.hpp"})

# What the core's targets may link from outside the project.
CORE_OUTSIDE_LIBRARIES = frozenset({"vesk_json", "Threads::Threads"})

# The folders the build adds to the include path (target_include_directories),
# where an include is looked for after the including file's own folder.
INCLUDE_ROOTS = ("src", "src/shell", "tools", "server", "tests/support", "tests/shell")


def zone_of(path: str) -> str | None:
    """The zone of a file or folder given relative to the repository root."""
    if path in ZONE_FILES:
        return ZONE_FILES[path]
    best = None
    for zone in ZONES:
        if (path == zone or path.startswith(zone + "/")) and (best is None or len(zone) > len(best)):
            best = zone
    return best


def is_core(zone: str | None) -> bool:
    return zone is not None and (zone == CORE or zone.startswith(CORE + "/"))


@cache
def may_use(user: str, used: str) -> bool:
    """Whether `user` may depend on `used` (a zone may always use itself)."""
    return user == used or any(may_use(below, used) for below in ZONES[user])


def where(user: str, used: str) -> str:
    """Why `user` may not use `used`, in a few words."""
    if may_use(used, user):
        return f"above {user}"
    return f"which {user} may not use"


def table_errors() -> list[str]:
    """What is wrong with the table itself: an unknown zone or a cycle."""
    errors = [f"{zone} stands on {below}, which is no zone" for zone, belows in ZONES.items()
              for below in belows if below not in ZONES]
    errors += [f"{path} names {zone}, which is no zone" for path, zone in ZONE_FILES.items()
               if zone not in ZONES]
    if errors:
        return errors
    done: set[str] = set()

    def chain_from(path: list[str]) -> list[str]:
        for below in ZONES[path[-1]]:
            if below in path:
                return path[path.index(below):] + [below]
            if below not in done:
                if found := chain_from(path + [below]):
                    return found
        done.add(path[-1])
        return []

    for zone in ZONES:
        if cycle := chain_from([zone]):
            return ["the zones stand on each other: " + " -> ".join(cycle)]
    return []
