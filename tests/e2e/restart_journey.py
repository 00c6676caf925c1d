"""Journey: a restart keeps the pet, its place and its settings. The user drags
the hatched pet along the bottom edge, puts it to sleep from the tray, ends the
app with "Beenden" and starts it again in the same home folder: the same run
comes back (credential, game server, browser source), the pet stands where it
was left, and the sleep mode is still on (store file, tray, browser source).

    restart_journey.py APP SERVER
"""
import sys
from pathlib import Path

from journey import App, clear_credential, credential, GameServer, journey_folder, run_journey
from waiting import JourneyFailed, wait_for
from desktop import drag_along, paint_root, pointer_away, Screen, work_area
from tray import click_tray_entry, quit_by_tray, tray_entries, tray_layout, tray_toggle_state
from overlay_view import pet_box

SLEEP_ENTRY = "Schlafmodus"
DRAG_PX = -700
PLACE_TOLERANCE_PX = 16


def store_config(app: App) -> dict:
    return (app.store() or {}).get("config", {})


def same_place(a: tuple[int, int, int, int], b: tuple[int, int, int, int]) -> bool:
    return abs((a[0] + a[2]) - (b[0] + b[2])) // 2 <= PLACE_TOLERANCE_PX and abs(a[3] - b[3]) <= PLACE_TOLERANCE_PX


def drag_pet(app: App, before: Screen) -> tuple[int, int, int, int]:
    """Drags the pet DRAG_PX along the edge; returns its new box on the screen."""
    x0, y0, x1, y1 = pet_box(before, app)
    percent_before = store_config(app).get("posXPercent", 95)
    drag_along((x0 + x1) // 2, y1 - 40, DRAG_PX, overlay=app.overlay_window())
    wait_for(lambda: "drag end posX=" in app.log_text(), 15, "the log line 'drag end posX='")
    wait_for(lambda: store_config(app).get("posXPercent", percent_before) < percent_before - 20, 15,
             "the store file to keep the new place")
    pointer_away()
    moved = pet_box(before, app)
    shift = (moved[0] + moved[2]) // 2 - (x0 + x1) // 2
    if abs(shift - DRAG_PX) > 60:
        raise JourneyFailed(f"the pet moved {shift} px on the screen for a drag of {DRAG_PX} px: "
                            f"{(x0, y0, x1, y1)} -> {moved}")
    return moved


def sleep_from_tray(app: App) -> str:
    """Picks the tray's sleep entry; returns the bus name of the tray menu."""
    bus_name, layout = wait_for(lambda: tray_layout(app.process.pid), 60, "the tray menu on D-Bus")
    item_id, state = tray_entries(layout).get(SLEEP_ENTRY, (None, None))
    if item_id is None or state != 0:
        raise JourneyFailed(f"'{SLEEP_ENTRY}' missing or already checked: {tray_entries(layout)}")
    click_tray_entry(bus_name, item_id)
    wait_for(lambda: tray_toggle_state(bus_name, SLEEP_ENTRY) == 1, 30, f"the check mark of '{SLEEP_ENTRY}'")
    wait_for(lambda: store_config(app).get("sleepMode") is True, 15, "sleepMode in the store file")
    wait_for(lambda: (app.obs_state() or {}).get("status") == "sleep", 15, "the browser source to show a sleeping pet")
    return bus_name


def journey(app_binary: str, server_binary: str, work: Path) -> None:
    clear_credential()
    paint_root()
    pointer_away()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=2)
    server.start()
    app = App(app_binary, work / "home", server.url)
    app.point_at_server()
    try:
        before = Screen()
        app.start()
        wait_for(lambda: (s := app.obs_state()) and s.get("raw_status") != "egg", 60, "the pet to hatch")
        drag_pet(app, before)
        tray_menu = sleep_from_tray(app)
        pointer_away()
        place = pet_box(before, app)
        cred = wait_for(credential, 30, "the sign-in in the credential store")
        run = server.run_of(cred["runToken"])
        state = app.obs_state()
        kept = store_config(app)

        code = quit_by_tray(app, tray_menu)
        if code != 0:
            raise JourneyFailed(f"'Beenden' ended the app with {code}, not 0")
        wait_for(lambda: not app.overlay_shown(), 10, "the overlay to be gone")

        log_mark = len(app.log_text())
        app.start()
        wait_for(lambda: "ensureRun: ok" in app.log_text()[log_mark:], 60, "the restarted overlay to load its run")
        later = app.log_text()[log_mark:]
        if "created new run" in later:
            raise JourneyFailed(f"the restart created a new run: {later[-1500:]}")
        if credential() != cred:
            raise JourneyFailed(f"the credential changed over the restart: {cred.get('runId')} -> "
                                f"{(credential() or {}).get('runId')}")
        again = server.run_of(cred["runToken"])
        if again.get("run_id") != run.get("run_id") or again.get("run_id") != cred.get("runId"):
            raise JourneyFailed(f"the server's run changed: {run.get('run_id')} -> {again.get('run_id')}")
        shown = wait_for(lambda: (s := app.obs_state()) and s.get("status") == "sleep" and s, 30,
                         "the browser source to show the sleeping pet again")
        for key in ("raw_status", "pack_id", "color_variant", "level", "pet_name"):
            if shown.get(key) != state.get(key):
                raise JourneyFailed(f"the browser source shows another pet: {key} {state.get(key)} -> {shown.get(key)}")

        config = store_config(app)
        if config.get("sleepMode") is not True or config.get("posXPercent") != kept.get("posXPercent"):
            raise JourneyFailed(f"the store file lost the settings: {kept} -> {config}")
        bus_name, _ = wait_for(lambda: tray_layout(app.process.pid), 60, "the tray menu on D-Bus")
        if tray_toggle_state(bus_name, SLEEP_ENTRY) != 1:
            raise JourneyFailed(f"the tray's '{SLEEP_ENTRY}' is not checked after the restart")

        pointer_away()
        now = pet_box(before, app)
        if not same_place(now, place):
            raise JourneyFailed(f"the pet stood at {place} before the restart and at {now} after it")
        wx, _, ww, _ = work_area()
        if (now[0] + now[2]) // 2 > wx + ww - 300:
            raise JourneyFailed(f"the pet is back at the right end of the edge: {now}")
        if not app.running():
            raise JourneyFailed(f"the app ended: {app.output()}")
    except JourneyFailed:
        print(app.log_text()[-2500:])
        raise
    finally:
        app.stop()
        server.stop()


if __name__ == "__main__":
    app_path, server_path = sys.argv[1], sys.argv[2]
    with journey_folder("restart") as folder:
        sys.exit(run_journey("restart", lambda: journey(app_path, server_path, Path(folder))))
