"""Journey: the tray. The menu the app exports over D-Bus lists the entries a
user sees; picking "Schlafmodus" sets its check mark; "Beenden" ends the app.

    tray_journey.py APP SERVER WORK_DIR
"""
import sys
import tempfile
import time
from pathlib import Path

from journey import App, GameServer, JourneyFailed, clear_credential, click_tray_entry, run_journey, tray_entries, \
    tray_layout, wait_for

SLEEP_ENTRY = "Schlafmodus"
QUIT_ENTRY = "Beenden"


def journey(app_binary: str, server_binary: str, work: Path) -> None:
    clear_credential()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=5)
    server.start()
    app = App(app_binary, work / "home", server.url)
    app.point_at_server()
    try:
        app.start()
        bus_name, layout = wait_for(lambda: tray_layout(app.process.pid), 60, "the tray menu on D-Bus")
        entries = tray_entries(layout)
        for label in (SLEEP_ENTRY, QUIT_ENTRY):
            if label not in entries:
                raise JourneyFailed(f"tray menu lacks '{label}': {sorted(entries)}")
        sleep_id, sleep_state = entries[SLEEP_ENTRY]
        if sleep_state != 0:
            raise JourneyFailed(f"'{SLEEP_ENTRY}' checked at first start: {sleep_state}")

        click_tray_entry(bus_name, sleep_id)
        wait_for(lambda: tray_entries((tray_layout(app.process.pid) or ("", ""))[1]).get(SLEEP_ENTRY, (0, 0))[1] == 1,
                 30, f"the check mark of '{SLEEP_ENTRY}'")

        click_tray_entry(bus_name, entries[QUIT_ENTRY][0])
        deadline = time.monotonic() + 30
        while app.running() and time.monotonic() < deadline:
            time.sleep(0.2)
        if app.running():
            raise JourneyFailed(f"'{QUIT_ENTRY}' did not end the app")
        if app.process.returncode != 0:
            raise JourneyFailed(f"'{QUIT_ENTRY}' ended the app with {app.process.returncode}, not 0")
    finally:
        app.stop()
        server.stop()


if __name__ == "__main__":
    app_path, server_path = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="vesk-e2e-tray.") as folder:
        sys.exit(run_journey("tray", lambda: journey(app_path, server_path, Path(folder))))
