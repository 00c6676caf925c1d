"""Whole-app figures on this machine: start to the first overlay frame (the
page's "rendered" log line), PSS of the app's process tree idle with both pages
loaded, its CPU share while the pet idles (per process, too), and what the
overlay repaints meanwhile. Run by hand:

    tools/with-desktop.sh /usr/bin/python3 bench/app_figures.py \
        build/linux/src/app/vesk-lumo-lumo build/linux/server/vesk-game-server \
        build/linux/tests/e2e/damage_probe [idle_seconds=60]
"""
import os
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
from journey import App, clear_credential, GameServer, process_tree  # noqa: E402
from waiting import wait_for  # noqa: E402
from desktop import repaints  # noqa: E402


def pss_kib(pids: list[int]) -> int:
    total = 0
    for p in pids:
        try:
            for line in Path(f"/proc/{p}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def cpu_ticks(pids: list[int]) -> int:
    total = 0
    for p in pids:
        try:
            fields = Path(f"/proc/{p}/stat").read_text().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total


def process_name(pid: int) -> str:
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return str(pid)


def main() -> None:
    app_binary, server_binary, probe_binary = sys.argv[1], sys.argv[2], sys.argv[3]
    idle_s = float(sys.argv[4]) if len(sys.argv) > 4 else 60.0
    clear_credential()
    with tempfile.TemporaryDirectory(prefix="vesk-bench-app.") as folder:
        work = Path(folder)
        server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=2)
        server.start()
        app = App(app_binary, work / "home", server.url)
        app.point_at_server()
        start = time.monotonic()
        try:
            app.start()
            shown_s = time.monotonic() - start
            wait_for(lambda: "JS: rendered" in app.log_text(), 120, "the first overlay frame", interval_s=0.02)
            frame_s = time.monotonic() - start
            wait_for(lambda: (s := app.obs_state()) and s.get("raw_status") != "egg", 60, "the pet to hatch")
            time.sleep(5)
            pids = process_tree(app.process.pid)
            pss = pss_kib(pids)
            ticks_before = {p: cpu_ticks([p]) for p in pids}
            t0 = time.monotonic()
            seen = repaints(probe_binary, app.overlay_window(), idle_s)
            elapsed_s = time.monotonic() - t0
            per_process = {p: (cpu_ticks([p]) - ticks_before[p]) / os.sysconf("SC_CLK_TCK") / elapsed_s * 100
                           for p in pids}
            share = sum(per_process.values())
            print(f"start to overlay window shown: {shown_s * 1000:.0f} ms")
            print(f"start to first overlay frame:  {frame_s * 1000:.0f} ms")
            print(f"PSS of the process tree ({len(pids)} processes), idle: {pss / 1024:.1f} MiB")
            print(f"CPU share over {idle_s:.0f} s idling (one core = 100 %): {share:.2f} %")
            for p, part in per_process.items():
                print(f"  {process_name(p)}: {part:.2f} %")
            width, height = seen["window"]
            print(f"overlay repaints: {seen['events'] / elapsed_s:.1f} per second, "
                  f"{seen['area'] / max(seen['events'], 1):.0f} px each on average "
                  f"(the overlay is {width}x{height} = {width * height} px)")
        finally:
            app.stop()
            server.stop()


if __name__ == "__main__":
    main()
