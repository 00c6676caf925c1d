"""Journey: a second start for the same user finds the app that runs, asks it to show
its hub and ends at once with exit code 0 and one line that says so. It leaves the
running app's files alone: no second start-up line, the instance lock as it was, the
browser source still served by the first app, which keeps running.

    second_start_journey.py APP SERVER
"""
import subprocess
import sys
from pathlib import Path

from journey import App, GameServer, journey_folder, run_journey
from overlay_view import hub_window
from waiting import http_json, JourneyFailed, LEAST_DEADLINE_S, wait_for

# The second start ends at once; the deadline only ends one that keeps running,
# and a busy or two-core machine starts a process late.
SECOND_START_WITHIN_S = LEAST_DEADLINE_S


def lock_state(lock: Path) -> tuple[bytes, int] | None:
    try:
        return lock.read_bytes(), lock.stat().st_mtime_ns
    except OSError:
        return None


def journey(app_binary: str, server_binary: str, work: Path) -> None:
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=600)
    server.start()
    app = App(app_binary, work / "home", server.url)
    app.point_at_server()
    try:
        app.start()
        wait_for(lambda: "JS: rendered egg" in app.log_text(), 30, "the pet drawn on the overlay")
        if hub_window(app):
            raise JourneyFailed("the hub is shown before the second start")
        lock = app.data_dir / "instance.lock"
        lock_before = lock_state(lock)

        second = subprocess.run([app.binary], cwd=str(Path(app.binary).parent), env=app.env,
                                capture_output=True, text=True, timeout=SECOND_START_WITHIN_S)
        lines = second.stdout.splitlines()
        if second.returncode != 0 or len(lines) != 1 or "läuft bereits" not in lines[0] or second.stderr:
            raise JourneyFailed(f"the second start ended with {second.returncode}: "
                                f"out={second.stdout!r} err={second.stderr!r}")
        print(f"second start: {lines[0]}")

        wait_for(lambda: hub_window(app), 10, "the running app's hub")
        if app.log_text().count("STARTUP") != 1:
            raise JourneyFailed(f"the log has more than one start-up line: {app.log_text()[-1500:]}")
        if lock_state(lock) != lock_before:
            raise JourneyFailed("the second start changed the instance lock")
        status, _ = http_json(f"http://127.0.0.1:{app.obs_port}/obs-state.json")
        if status != 200 or not app.running():
            raise JourneyFailed(f"the first app stopped serving ({status}): {app.output()}")
    except subprocess.TimeoutExpired:
        raise JourneyFailed(f"the second start still ran after {SECOND_START_WITHIN_S} s")
    except JourneyFailed:
        print(app.log_text()[-2500:])
        raise
    finally:
        app.stop()
        server.stop()


if __name__ == "__main__":
    app_path, server_path = sys.argv[1], sys.argv[2]
    with journey_folder("second-start") as folder:
        sys.exit(run_journey("second start", lambda: journey(app_path, server_path, Path(folder))))
