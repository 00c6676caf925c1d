"""Journey: the pet in a Wayland session. Started inside tools/with-desktop.sh
--wm weston, where the app runs as an X program through XWayland under
weston's window manager for X programs, which places windows where it likes,
keeps none above the others and lists none of its windows. With one start:

- the overlay stands where it asks, docked along the monitor's bottom edge
  across its whole width (the session would otherwise place it itself);
- the pet shows on the overlay page;
- the log says once that other programs' windows cannot be seen there, so a
  full-screen program does not hide the overlay.

Clicks cannot be driven here (XWayland refuses synthetic input), so the
pointer's part is left to the desktop matrix.

    wayland_session_journey.py APP SERVER
"""
import os
import sys
from pathlib import Path

from desktop_matrix_journey import expected_place, monitors, overlay_geometry, pet_on_screen, UNSEEN_LINE
from inspector import enable_inspector, PageInspector
from journey import App, clear_credential, GameServer, journey_folder, run_journey
from waiting import JourneyFailed, wait_for


def journey(app_binary: str, server_binary: str, work: Path) -> None:
    if not os.environ.get("WAYLAND_DISPLAY"):
        raise JourneyFailed("no Wayland session: run under tools/with-desktop.sh --wm weston")
    screens = wait_for(lambda: monitors() or None, 10, "XWayland's monitor")
    name, monitor = next(iter(screens.items()))
    clear_credential()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=2)
    server.start()
    app = App(app_binary, work / "home", server.url)
    app.point_at_server()
    app.dock_on(name)
    inspector_port = enable_inspector(app)
    try:
        app.start()
        page = PageInspector(inspector_port, "index.html")
        scale = page.evaluate("window.devicePixelRatio || 1")
        want = expected_place(monitor, scale)
        wait_for(lambda: overlay_geometry(app) == want, 30,
                 f"the overlay docked at {want} on {name} {monitor}, not where the session puts windows")
        wait_for(lambda: pet_on_screen(app, page), 60, "the pet on the overlay page")
        wait_for(lambda: UNSEEN_LINE in app.log_text(), 20, f"the log line '{UNSEEN_LINE}'")
        # Said once, not on every tick: the hub's page load comes well after the first ticks.
        wait_for(lambda: app.log_text().count("apply_overlay_layout:") >= 2, 30, "a later placement in the log")
        said = app.log_text().count(UNSEEN_LINE)
        if said != 1:
            raise JourneyFailed(f"the line came {said} times, not once")
        if not app.running():
            raise JourneyFailed(f"the app stopped: {app.output()}")
    except JourneyFailed:
        print(app.log_text()[-3000:])
        raise
    finally:
        app.stop()
        server.stop()


if __name__ == "__main__":
    app_path, server_path = sys.argv[1:3]
    with journey_folder("wayland_session") as folder:
        sys.exit(run_journey("wayland_session", lambda: journey(app_path, server_path, Path(folder))))
