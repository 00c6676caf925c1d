"""Journey: the tray right after the start, on a disk that answers late. The
user picks "Nach Updates suchen" as soon as the tray menu is there; the
store file's disk takes seconds for each of the pages' reads, so the hidden
hub's page is still starting and listens to nothing yet: the hub opens on its
settings tab and shows the outcome of the update check all the same.

    early_tray_journey.py APP SERVER STORE_OPENS_LIBRARY
"""
import os
import sys
import time
from pathlib import Path

from journey import App, clear_credential, GameServer, journey_folder, run_journey
from waiting import JourneyFailed, wait_for
from inspector import ACTIVE_TAB, enable_inspector, PageInspector
from overlay_view import hub_window
from tray import bus_names_of, click_tray_entry, quit_by_tray, tray_entries, tray_layout_at

UPDATE_ENTRY = "Nach Updates suchen"
SLOW_READ_MS = 6000
# What the check ends with: no newer release, one, or a failure it names.
OUTCOMES = ("Du hast bereits die neueste Version.", "Update v", "Update-Prüfung fehlgeschlagen: ")


def early_tray_menu(pid: int) -> tuple[str, str] | None:
    """(bus name, layout text) of the app's tray menu as soon as it is exported: its newest
    connections first, each given a short look, so that a connection which is busy while the
    app starts does not hold up the pick."""
    names = sorted(bus_names_of(pid), key=lambda name: int(name.rsplit(".", 1)[-1]), reverse=True)
    for name in names:
        layout = tray_layout_at(name, call_timeout_s=1)
        if "label" in layout:
            return name, layout
    return None


def journey(app_binary: str, server_binary: str, store_opens: str, work: Path) -> None:
    clear_credential()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=8)
    server.start()
    app = App(app_binary, work / "home", server.url)
    app.point_at_server()
    inspector_port = enable_inspector(app)
    # The start's read is quick (the tray comes at once); each page's read of
    # the store takes SLOW_READ_MS, and the hub starts listening only after
    # both have been answered one after the other.
    app.env["LD_PRELOAD"] = os.path.abspath(store_opens)
    app.env["VESK_STORE_OPENS"] = f",{SLOW_READ_MS},{SLOW_READ_MS}"
    opens_log = work / "store-opens.log"
    app.env["VESK_STORE_OPENS_LOG"] = str(opens_log)
    hub = None
    try:
        # The pick must not wait for the overlay to show.
        app.start(wait_for_overlay=False)
        bus_name, layout = wait_for(lambda: early_tray_menu(app.process.pid), 60, "the tray menu on D-Bus",
                                    interval_s=0.02)
        item_id, _ = tray_entries(layout).get(UPDATE_ENTRY, (None, None))
        if item_id is None:
            raise JourneyFailed(f"'{UPDATE_ENTRY}' missing: {tray_entries(layout)}")
        click_tray_entry(bus_name, item_id)
        picked_at = time.monotonic()
        # The hub listens only once its read of the store (the third open)
        # has been answered.
        answered = opens_log.read_text().count("opened") if opens_log.exists() else 0
        if answered >= 3:
            raise JourneyFailed(f"{answered} reads of the store were answered before the pick; "
                                "the hub may have listened already")

        wait_for(lambda: hub_window(app), 30, "the hub window to show")
        hub = PageInspector(inspector_port, "hub.html")
        status = wait_for(lambda: (t := hub.text("updateStatusText")).startswith(OUTCOMES) and t, 60,
                          "the hub to show the outcome of the update check")
        tab = hub.evaluate(ACTIVE_TAB)
        if tab != "settings":
            raise JourneyFailed(f"the hub shows the {tab!r} tab, not the settings with the update check")
        print(f"update check after the early pick ({time.monotonic() - picked_at:.1f} s): {status}")
        print(f"picked at {picked_at * 1000:.0f} ms; store reads: {opens_log.read_text().split()}")
        if quit_by_tray(app, bus_name) != 0:
            raise JourneyFailed("'Beenden' did not end the app with code 0")
    finally:
        if hub:
            hub.close()
        app.stop()
        server.stop()


def main() -> int:
    app_binary, server_binary, store_opens = sys.argv[1], sys.argv[2], sys.argv[3]
    with journey_folder("early-tray") as tmp:
        return run_journey("early tray update check",
                           lambda: journey(app_binary, server_binary, store_opens, Path(tmp)))


if __name__ == "__main__":
    sys.exit(main())
