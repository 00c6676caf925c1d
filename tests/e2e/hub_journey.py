"""Journey: the hub opens from the overlay's hub button (a real click on the
pet's hover controls); closing it through the window manager only hides it:
the app goes on and the hub opens again as it was left (same page, same tab);
moving the distance slider of the appearance tab with the real pointer moves
the overlay window and the pet on the screen at once, and the store file keeps
the new distance.

    hub_journey.py APP SERVER
"""
import sys
from pathlib import Path

from journey import App, clear_credential, GameServer, journey_folder, run_journey
from waiting import JourneyFailed, wait_for
from desktop import changed_box, close_window_by_wm, paint_root, Screen, window_geometry, work_area, xdotool
from overlay_view import hub_window, open_hub_from_overlay, pet_box
from inspector import ACTIVE_TAB, click_in_page, enable_inspector, open_tab, PageInspector

PAGE_STARTED_AT = "performance.timeOrigin"


def park_pointer() -> None:
    """The pointer leaves the pet so its hover controls fade."""
    xdotool("mousemove", "5", "5")


def journey(app_binary: str, server_binary: str, work: Path) -> None:
    clear_credential()
    paint_root()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=2)
    server.start()
    app = App(app_binary, work / "home", server.url)
    app.point_at_server()
    inspector_port = enable_inspector(app)
    hub = None
    try:
        empty = Screen()
        app.start()
        wait_for(lambda: (s := app.obs_state()) and s.get("raw_status") != "egg", 60, "the pet to hatch")
        x, y, width, height = window_geometry(app.overlay_window())
        wx, wy, ww, wh = work_area()
        if y + height != wy + wh:
            raise JourneyFailed(f"overlay at {x},{y} {width}x{height}, not on the bottom edge of the work area")
        # The baseline is the pet at rest, not caught mid-jump in its hatch reaction.
        pet_before = pet_box(empty, app)
        column = (pet_before[0] - 40, wy, pet_before[2] - pet_before[0] + 80, wh)

        # The hub button on the pet's hover controls opens the hub.
        window = open_hub_from_overlay(app, pet_before)
        hub = PageInspector(inspector_port, "hub.html")
        started_at = hub.evaluate(PAGE_STARTED_AT)
        open_tab(window, hub, "appearance")

        # Closing it through the window manager only hides it.
        close_window_by_wm(window)
        wait_for(lambda: hub_window(app) is None, 15, "the hub window to hide")
        if not app.running() or not app.overlay_shown():
            raise JourneyFailed(f"closing the hub ended the app or hid the overlay: {app.output()}")

        # The overlay's hub button still answers: the app goes on after the close.
        window = open_hub_from_overlay(app, pet_before)
        if hub.evaluate(PAGE_STARTED_AT) != started_at:
            raise JourneyFailed("the hub page was loaded anew when it opened again")
        if hub.evaluate(ACTIVE_TAB) != "appearance":
            raise JourneyFailed(f"the hub lost its open tab: {hub.evaluate(ACTIVE_TAB)}")

        # A real click in the middle of the distance slider (0 .. 320 px).
        before_store = (app.store() or {}).get("config", {}).get("offsetY", 0)
        if before_store:
            raise JourneyFailed(f"a fresh home already has a distance: {before_store}")
        click_in_page(window, hub, "#offsetYSlider", at_x=0.5)
        offset = wait_for(lambda: int(hub.evaluate("Number(document.getElementById('offsetYSlider').value)")),
                          10, "the slider to take a distance")
        label = hub.text("offsetYLabel")
        if label != f"{offset} px" or not 100 <= offset <= 220:
            raise JourneyFailed(f"the slider shows {label!r} for the value {offset}")

        # The overlay follows at once: its window and the pet on the screen rise by the distance.
        moved = wait_for(lambda: (g := window_geometry(app.overlay_window())) and g[1] != y and g, 5,
                         "the overlay window to move")
        if moved[1] + moved[3] != wy + wh - offset or (moved[0], moved[2]) != (x, width):
            raise JourneyFailed(f"overlay moved to {moved}, wanted its bottom {offset} px above {wy + wh}")
        close_window_by_wm(window)
        wait_for(lambda: hub_window(app) is None, 15, "the hub window to hide")
        park_pointer()

        def pet_raised():
            box = changed_box(empty, Screen(), column)
            return box and abs((pet_before[3] - box[3]) - offset) <= 4 and box
        pet_after = wait_for(pet_raised, 10, f"the pet {offset} px higher on the screen than at {pet_before}")
        stored = wait_for(lambda: (app.store() or {}).get("config", {}).get("offsetY") == offset, 10,
                          "the store file to keep the distance")
        if not stored or not app.running():
            raise JourneyFailed(f"the app ended: {app.output()}")
        print(f"hub button opened the hub; distance {offset} px moved the pet from {pet_before} to {pet_after}")
    finally:
        if hub:
            hub.close()
        app.stop()
        server.stop()


if __name__ == "__main__":
    app_path, server_path = sys.argv[1], sys.argv[2]
    with journey_folder("hub") as folder:
        sys.exit(run_journey("hub", lambda: journey(app_path, server_path, Path(folder))))
