"""Journey: a passing read error keeps the settings. The user's store file
says the pet docks at the top; the first read of it at start fails with an
input/output error. The app starts with defaults but leaves the file as it
is; once the pages can read it, the pet goes to the top, and the next start
docks it there from the first moment.

    passing_error_journey.py APP SERVER STORE_OPENS_LIBRARY
"""
import json
import os
import sys
import time
from pathlib import Path

from journey import App, clear_credential, GameServer, journey_folder, run_journey
from waiting import JourneyFailed, wait_for
from desktop import window_geometry, work_area
from tray import quit_by_tray, tray_layout

READ_ERROR_LINE = "STORE run_store.json cannot be read (Input/output error (os error 5)), left as it is"


def docked_at_top(app: App) -> bool:
    window = app.overlay_window()
    if not window:
        return False
    _, y, _, _ = window_geometry(window)
    return y == work_area()[1]


def kept_aside(app: App) -> list[str]:
    return sorted(p.name for p in app.data_dir.iterdir() if p.name.startswith("run_store.json.bad-"))


def journey(app_binary: str, server_binary: str, store_opens: str, work: Path) -> None:
    clear_credential()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=8)
    server.start()
    app = App(app_binary, work / "home", server.url)
    settings = {"config": {"apiBaseUrl": server.url, "dockEdge": "top", "savedAtMs": int(time.time() * 1000)}}
    app.store_path.write_text(json.dumps(settings))
    try:
        # The first open of the store file, the start's, fails; the next ones work.
        app.env["LD_PRELOAD"] = os.path.abspath(store_opens)
        app.env["VESK_STORE_OPENS"] = "eio"
        app.start()
        wait_for(lambda: READ_ERROR_LINE in app.log_text(), 30, f"the log line {READ_ERROR_LINE!r}")
        wait_for(lambda: docked_at_top(app), 60, "the pet to go to the top edge once the pages read the file")
        if kept_aside(app):
            raise JourneyFailed(f"the readable store file was moved aside: {kept_aside(app)}")
        stored = (app.store() or {}).get("config", {})
        if stored.get("dockEdge") != "top":
            raise JourneyFailed(f"the store file lost the top edge: {stored}")
        bus_name, _ = wait_for(lambda: tray_layout(app.process.pid), 60, "the tray menu on D-Bus")
        if quit_by_tray(app, bus_name) != 0:
            raise JourneyFailed("'Beenden' did not end the app with code 0")

        del app.env["LD_PRELOAD"]
        lines_before = app.log_text().count("STARTUP v=")
        app.start()
        startup = wait_for(lambda: [l for l in app.log_text().splitlines() if "STARTUP v=" in l][lines_before:],
                           30, "the start-up line of the next start")
        if " dock=top " not in startup[0]:
            raise JourneyFailed(f"the next start did not read the kept settings: {startup[0]}")
        wait_for(lambda: docked_at_top(app), 30, "the pet at the top edge from the start")
    finally:
        app.stop()
        server.stop()


def main() -> int:
    app_binary, server_binary, store_opens = sys.argv[1], sys.argv[2], sys.argv[3]
    with journey_folder("passing-error") as tmp:
        return run_journey("settings kept after a passing read error",
                           lambda: journey(app_binary, server_binary, store_opens, Path(tmp)))


if __name__ == "__main__":
    sys.exit(main())
