"""Idle figures of the overlay side by side: the app with its hatched pet
breathing (right after the hatch, and started again with the pet already
hatched, as on every later evening), a bare WebKitGTK overlay (with the app's
engine setup, and as WebKitGTK comes) and a plain Xlib/XRender floor drawing
the same pet. For each: the CPU share of its process tree while idling (one
core = 100 %), what the X server and the compositing manager spend on it
meanwhile, the time from start to the window's first visible pixel, and the
memory of the tree (PSS, and the distinct pages the tree holds, each counted
once however many of its processes, or processes outside it, share them).

Runs take turns, so that a busy machine weighs on all of them alike; CPU and
first frame are the least of the runs, memory the median.

    tools/with-desktop.sh /usr/bin/python3 bench/drawing/idle.py build/linux [runs=3] [seconds=30]
"""
import enum
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

root = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(root / "tests" / "e2e"))
sys.path.insert(0, str(root / "bench"))
from journey import App, clear_credential, GameServer, OVERLAY_TITLE  # noqa: E402
from waiting import wait_for  # noqa: E402
from app_figures import cpu_ticks, process_name, pss_kib, tree_of  # noqa: E402

SETTLE_S = 5
PAGE = 4096


def distinct_kib(pids: list[int]) -> int:
    """The tree's resident pages, each counted once: private pages as they are,
    shared ones by their physical frame (needs the right to read frame numbers)."""
    private_kib, frames = 0, set()
    for pid in pids:
        try:
            smaps = Path(f"/proc/{pid}/smaps").read_text().splitlines()
            pagemap = open(f"/proc/{pid}/pagemap", "rb")
        except OSError:
            continue
        with pagemap:
            span, shared = None, 0
            for line in smaps + ["end-end x"]:
                head = line.split()
                if "-" in head[0] and not head[0].endswith(":"):
                    if span and shared:
                        start, end = span
                        pagemap.seek(start // PAGE * 8)
                        entries = pagemap.read((end - start) // PAGE * 8)
                        for (entry,) in struct.iter_unpack("Q", entries):
                            if entry >> 63 and not (entry >> 62) & 1:  # present, not swapped
                                frames.add(entry & ((1 << 55) - 1))
                    if head[0] == "end-end":
                        break
                    start, end = (int(v, 16) for v in head[0].split("-"))
                    span, shared = (start, end), 0
                elif head[0] in ("Shared_Clean:", "Shared_Dirty:"):
                    shared += int(head[1])
                elif head[0] in ("Private_Clean:", "Private_Dirty:"):
                    private_kib += int(head[1])
    return private_kib + len(frames) * PAGE // 1024


def session_x_pids() -> list[int]:
    """The X server and compositing manager of this desktop session (tools/with-desktop.sh)."""
    display = os.environ.get("DISPLAY", "").encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or process_name(int(entry)) != "xcompmgr":
            continue
        try:
            env = Path(f"/proc/{entry}/environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if b"DISPLAY=" + display in env:
            parent = Path(f"/proc/{entry}/stat").read_text().rsplit(")", 1)[1].split()[1]
            siblings = [int(p) for p in os.listdir("/proc") if p.isdigit() and process_name(int(p)) == "Xvfb"
                        and Path(f"/proc/{p}/stat").read_text().rsplit(")", 1)[1].split()[1] == parent]
            return [int(entry), *siblings]
    return []


def share(pids: list[int], seconds: float) -> float:
    before = {p: cpu_ticks([p]) for p in pids}
    t0 = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - t0
    return sum(cpu_ticks([p]) - before[p] for p in pids) / os.sysconf("SC_CLK_TCK") / elapsed * 100


def first_frame(probe: str, title: str) -> subprocess.Popen:
    return subprocess.Popen([probe, "first-frame", title, "120"], stdout=subprocess.PIPE, text=True)


def frame_ms(probe_run: subprocess.Popen) -> int:
    out, _ = probe_run.communicate(timeout=150)
    return int(out.split("first_frame_ms=")[1].split()[0])


def measure(pid: int, seconds: float) -> dict:
    pids = tree_of(pid)
    x_pids = session_x_pids()
    x_before = {p: cpu_ticks([p]) for p in x_pids}
    t0 = time.monotonic()
    cpu = share(pids, seconds)
    x_cpu = sum(cpu_ticks([p]) - x_before[p] for p in x_pids) / os.sysconf("SC_CLK_TCK") / (
        time.monotonic() - t0) * 100
    return {"cpu": cpu, "x": x_cpu, "pss": pss_kib(pids) / 1024, "distinct": distinct_kib(pids) / 1024}


class Start(enum.Enum):
    HATCHING = "the pet hatches, then it idles"
    HATCHED = "the app starts again with the pet already hatched"


def run_app(build: Path, probe: str, seconds: float, start: Start) -> dict:
    clear_credential()
    with tempfile.TemporaryDirectory(prefix="vesk-bench-idle.") as folder:
        work = Path(folder)
        server = GameServer(str(build / "server" / "vesk-game-server"), work / "game.sqlite3", hatch_seconds=2)
        server.start()
        app = App(str(build / "src" / "app" / "vesk-lumo-lumo"), work / "home", server.url)
        app.point_at_server()
        hatched = lambda: (s := app.obs_state()) and s.get("raw_status") != "egg"  # noqa: E731
        try:
            if start == Start.HATCHED:
                app.start()
                wait_for(hatched, 60, "the pet to hatch")
                app.stop()
            watch = first_frame(probe, OVERLAY_TITLE)
            app.start()
            ms = frame_ms(watch)
            wait_for(hatched, 60, "the pet to hatch")
            time.sleep(SETTLE_S)
            return {"first": ms, **measure(app.process.pid, seconds)}
        finally:
            app.stop()
            server.stop()


def run_program(args: list[str], title: str, probe: str, seconds: float) -> dict:
    watch = first_frame(probe, title)
    program = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        ms = frame_ms(watch)
        time.sleep(SETTLE_S)
        return {"first": ms, **measure(program.pid, seconds)}
    finally:
        program.terminate()
        program.wait(timeout=20)


def main() -> None:
    build = Path(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0
    probe = str(build / "tests" / "e2e" / "window_pixels")
    bare = str(build / "bench" / "drawing" / "bench_drawing_bare_webkit")
    floor = str(build / "bench" / "drawing" / "bench_drawing_xrender_floor")
    subjects = {
        "app, hatched pet breathing": lambda: run_app(build, probe, seconds, Start.HATCHING),
        "app, started again, pet breathing": lambda: run_app(build, probe, seconds, Start.HATCHED),
        "bare WebKit, the app's engine setup": lambda: run_program([bare], "bench-bare-webkit", probe, seconds),
        "bare WebKit, as WebKitGTK comes": lambda: run_program(
            [bare, "--engine-defaults"], "bench-bare-webkit", probe, seconds),
        "Xlib/XRender floor, 60 fps": lambda: run_program([floor], "bench-xrender-floor", probe, seconds),
    }
    results: dict[str, list[dict]] = {name: [] for name in subjects}
    for _ in range(runs):
        for name, run in subjects.items():
            results[name].append(run())
    print(f"idle figures: {runs} runs of {seconds:.0f} s each; CPU and first frame the least, memory the median")
    print(f"{'':38} {'CPU % tree':>10} {'X side %':>9} {'first frame':>12} {'PSS MiB':>8} {'distinct MiB':>13}")
    for name, rows in results.items():
        print(f"{name:38} {min(r['cpu'] for r in rows):10.1f} {min(r['x'] for r in rows):9.1f}"
              f" {min(r['first'] for r in rows):9d} ms {statistics.median(r['pss'] for r in rows):8.0f}"
              f" {statistics.median(r['distinct'] for r in rows):13.0f}")


if __name__ == "__main__":
    main()
