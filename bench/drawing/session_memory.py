"""The memory a process tree holds as if its desktop session ran alone on the
machine: its PSS with every page shared only among the processes of that
session.

The kernel's PSS divides each page among all processes on the machine that
map it. While other WebKit programs run elsewhere (other desktops, other
builds), the engine's library pages are divided among them too and the
tree's PSS shrinks with every program started beside it. Here a page is
divided only among the processes of the tree's own desktop session (the
process tree of the tools/with-desktop.sh that runs the caller, see
`session_pids`), so the figure does not depend on what else the machine
runs, other programs on a display of the same number included. It needs the
right to read page frame numbers (root); without it, it is the kernel's PSS.

    kib = session_pss_kib(process_tree(app_pid), session_pids())
"""
import os
import struct
import sys
from collections import Counter
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))
from journey import process_tree  # noqa: E402

DESKTOP_SCRIPT = "with-desktop.sh"

PAGE_KIB = 4
PAGE_BYTES = PAGE_KIB * 1024
FRAME_MASK = (1 << 55) - 1


def _environ(pid: int) -> list[bytes]:
    try:
        return Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
    except OSError:
        return []


def _cmdline(pid: int) -> list[str]:
    try:
        return Path(f"/proc/{pid}/cmdline").read_bytes().decode(errors="replace").split("\0")
    except OSError:
        return []


def _ancestors(pid: int) -> list[int]:
    """The process's parent, its parent's parent and so on up to init."""
    out = []
    while pid > 1:
        try:
            pid = int(Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[1])
        except OSError:
            break
        out.append(pid)
    return out


def session_root() -> int:
    """The shell of tools/with-desktop.sh that made the desktop session this
    process runs in: its nearest ancestor running that script."""
    for ancestor in _ancestors(os.getpid()):
        if any(Path(arg).name == DESKTOP_SCRIPT for arg in _cmdline(ancestor)):
            return ancestor
    raise SystemExit(f"no desktop session around this process: run it inside tools/{DESKTOP_SCRIPT}")


def session_pids() -> list[int]:
    """The processes of this desktop session: the process tree of the
    tools/with-desktop.sh that runs this process (its X server, window and
    compositing manager, this process and all it starts), and the session's
    bus and keyring daemons. Those two detach from the tree, but they keep
    the runtime folder the script makes for each session (XDG_RUNTIME_DIR)."""
    tree = process_tree(session_root())
    in_tree = set(tree)
    runtime = b"XDG_RUNTIME_DIR=" + os.environ.get("XDG_RUNTIME_DIR", "").encode()
    detached = [int(e) for e in os.listdir("/proc")
                if e.isdigit() and int(e) not in in_tree and runtime in _environ(int(e))]
    return tree + detached


def _layout(pid: int) -> tuple[int, list[tuple[int, int]]]:
    """The KiB of the mappings that hold no shared page, and the address ranges
    of those that do."""
    alone_kib, shared_ranges = 0, []
    try:
        lines = Path(f"/proc/{pid}/smaps").read_text().splitlines()
    except OSError:
        return 0, []
    span, rss, shared = None, 0, 0
    for line in lines + ["0-0 end"]:
        head = line.split()
        if "-" in head[0] and not head[0].endswith(":"):
            if span:
                if shared:
                    shared_ranges.append(span)
                else:
                    alone_kib += rss
            start, end = (int(v, 16) for v in head[0].split("-"))
            span, rss, shared = (start, end), 0, 0
        elif head[0] == "Rss:":
            rss = int(head[1])
        elif head[0] in ("Shared_Clean:", "Shared_Dirty:"):
            shared += int(head[1])
    return alone_kib, shared_ranges


def _frames(pid: int, ranges: list[tuple[int, int]]) -> list[int]:
    """The page frames present in `ranges` of the process, one per mapped page."""
    out = []
    try:
        pagemap = open(f"/proc/{pid}/pagemap", "rb")
    except OSError:
        return out
    with pagemap:
        for start, end in ranges:
            pagemap.seek(start // PAGE_BYTES * 8)
            data = pagemap.read((end - start) // PAGE_BYTES * 8)
            for (entry,) in struct.iter_unpack("Q", data[: len(data) // 8 * 8]):
                if entry >> 63 and not (entry >> 62) & 1:  # present, not swapped
                    out.append(entry & FRAME_MASK)
    return out


def kernel_pss_kib(pids: list[int]) -> int:
    total = 0
    for pid in pids:
        try:
            for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def session_pss_kib(tree: list[int], session: list[int]) -> float:
    """PSS of `tree` with each shared page divided among the mappings in `tree`
    and `session` only."""
    mappings: Counter[int] = Counter()
    ours: list[tuple[int, list[int]]] = []
    for pid in set(tree) | set(session):
        alone_kib, ranges = _layout(pid)
        frames = _frames(pid, ranges)
        mappings.update(frames)
        if pid in tree:
            ours.append((alone_kib, frames))
    if ours and not any(frame for _, frames in ours for frame in frames):
        return float(kernel_pss_kib(tree))  # no frame numbers without the right to read them
    return sum(alone + sum(PAGE_KIB / mappings[f] for f in frames) for alone, frames in ours)
