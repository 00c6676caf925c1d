"""Idle figures of the overlay side by side: the app with its hatched pet
breathing (right after the hatch, and started again with the pet already
hatched, as on every later evening), a bare WebKitGTK overlay with the app's
engine setup and a plain Xlib/XRender floor drawing the same pet. For each:
the CPU share of its process tree while idling (one core = 100 %), the time
from start to the window's first visible pixel, the memory of the tree as
PSS of the session alone (session_memory.py: pages shared only among the
processes of this desktop session, the process tree of its
tools/with-desktop.sh, so other WebKit programs on the machine do not shrink
it), and what the session's own X server and compositing manager spend on it
meanwhile.

Rounds take turns, so that a busy machine weighs on all subjects alike; each
figure is given as the least, the median and the most of the rounds, with
the load average while they ran. `--busy N` runs N busy loops beside the
whole bench.

    tools/with-desktop.sh /usr/bin/python3 bench/drawing/idle.py build/linux [--rounds 3] [--seconds 30] [--busy 4]
"""
import argparse
import enum
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

root = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(root / "tests" / "e2e"))
sys.path.insert(0, str(root / "bench"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
from journey import App, clear_credential, GameServer, OVERLAY_TITLE, process_tree  # noqa: E402
from waiting import wait_for  # noqa: E402
from app_figures import cpu_ticks  # noqa: E402
from session_memory import session_pids, session_pss_kib  # noqa: E402

SETTLE_S = 5


def session_x_pids() -> list[int]:
    """The X server and compositing manager of this desktop session (tools/with-desktop.sh),
    not those of other sessions on the machine."""
    names = {"Xvfb", "xcompmgr"}
    out = []
    for pid in session_pids():
        try:
            if Path(f"/proc/{pid}/comm").read_text().strip() in names:
                out.append(pid)
        except OSError:
            pass
    return out


def first_frame(probe: str, title: str) -> subprocess.Popen:
    return subprocess.Popen([probe, "first-frame", title, "120"], stdout=subprocess.PIPE, text=True)


def frame_ms(probe_run: subprocess.Popen) -> int:
    out, _ = probe_run.communicate(timeout=150)
    return int(out.split("first_frame_ms=")[1].split()[0])


def measure(pid: int, seconds: float) -> dict:
    pids = process_tree(pid)
    x_pids = session_x_pids()
    before = {p: cpu_ticks([p]) for p in pids + x_pids}
    load = os.getloadavg()[0]
    t0 = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - t0
    tick_s = os.sysconf("SC_CLK_TCK")

    def share(group: list[int]) -> float:
        # A process that ended meanwhile has no count left to read: it adds
        # nothing, rather than taking its earlier count off the others'.
        return sum(max(cpu_ticks([p]) - before[p], 0) for p in group) / tick_s / elapsed * 100

    session = session_pids()
    return {"cpu": share(pids), "x": share(x_pids), "pss": session_pss_kib(pids, session) / 1024,
            "load": max(load, os.getloadavg()[0]), "session": len(session)}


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


def spread(values: list[float], form: str) -> str:
    return " / ".join(form.format(v) for v in (min(values), statistics.median(values), max(values)))


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", type=Path)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=30.0)
    parser.add_argument("--busy", type=int, default=0, help="busy loops to run beside the bench")
    args = parser.parse_args()
    build = args.build
    probe = str(build / "tests" / "e2e" / "window_pixels")
    bare = str(build / "bench" / "drawing" / "bench_drawing_bare_webkit")
    floor = str(build / "bench" / "drawing" / "bench_drawing_xrender_floor")
    subjects = {
        "app, hatched pet breathing": lambda: run_app(build, probe, args.seconds, Start.HATCHING),
        "app, started again, pet breathing": lambda: run_app(build, probe, args.seconds, Start.HATCHED),
        "bare WebKit, the app's engine setup": lambda: run_program([bare], "bench-bare-webkit", probe,
                                                                   args.seconds),
        "Xlib/XRender floor, 60 fps": lambda: run_program([floor], "bench-xrender-floor", probe, args.seconds),
    }
    busy = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(args.busy)]
    load_start = os.getloadavg()[0]
    results: dict[str, list[dict]] = {name: [] for name in subjects}
    try:
        for _ in range(args.rounds):
            for name, run in subjects.items():
                results[name].append(run())
    finally:
        for loop in busy:
            loop.kill()
            loop.wait()
    loads = [r["load"] for rows in results.values() for r in rows]
    sessions = [r["session"] for rows in results.values() for r in rows]
    print(f"idle figures: {args.rounds} rounds of {args.seconds:.0f} s taking turns, {args.busy} busy loops beside;"
          f" 1-minute load average {load_start:.1f} at the start, {min(loads):.1f} to {max(loads):.1f} while"
          f" measuring ({os.cpu_count()} cores); {min(sessions)} to {max(sessions)} processes in the desktop"
          f" session")
    print("figures as least / median / most of the rounds")
    print(f"{'':37} {'CPU % of a core':>20} {'first frame ms':>20} {'PSS of the session alone MiB':>29}"
          f" {'X side %':>9}")
    for name, rows in results.items():
        print(f"{name:37} {spread([r['cpu'] for r in rows], '{:.1f}'):>20}"
              f" {spread([r['first'] for r in rows], '{:.0f}'):>20}"
              f" {spread([r['pss'] for r in rows], '{:.0f}'):>29}"
              f" {statistics.median(r['x'] for r in rows):9.1f}")
    bare_rows = results["bare WebKit, the app's engine setup"]
    for name in ("app, hatched pet breathing", "app, started again, pet breathing"):
        cpu = statistics.median(r["cpu"] for r in results[name]) / statistics.median(r["cpu"] for r in bare_rows)
        pss = statistics.median(r["pss"] for r in results[name]) / statistics.median(r["pss"] for r in bare_rows)
        print(f"{name} against bare WebKit (medians): CPU {cpu:.2f}x, PSS {pss:.2f}x")


if __name__ == "__main__":
    main()
