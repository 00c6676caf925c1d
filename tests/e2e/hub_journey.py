"""Journey: the hub opens from the overlay's hub button (a real click on the
pet's hover controls), centred on the monitor that holds the pet; closing it
through the window manager only hides it: the app goes on and the hub opens
again as it was left (same page, same tab), where the user had dragged it by
its title bar; moving the distance slider of the appearance tab with the real pointer moves
the overlay window and the pet on the screen at once, and the store file keeps
the new distance.

    hub_journey.py APP SERVER
"""
import sys
import time
from pathlib import Path

from journey import App, clear_credential, GameServer, journey_folder, run_journey
from waiting import JourneyFailed, wait_for
from desktop import changed_box, close_window_by_wm, paint_root, Screen, window_geometry, work_area, xdotool
from overlay_view import hub_window, open_hub_from_overlay, pet_box
from inspector import ACTIVE_TAB, enable_inspector, open_tab, PageInspector
from page_clicks import click_in_page

PAGE_STARTED_AT = "performance.timeOrigin"


def park_pointer() -> None:
    """The pointer leaves the pet so its hover controls fade."""
    xdotool("mousemove", "5", "5")


def drag_title_bar(window: str, dx: int, dy: int) -> None:
    """A real drag of the window's title bar (just above its client area) by (dx, dy)."""
    x, y, width, _ = window_geometry(window)
    start_x, start_y = x + width // 2, y - 8
    xdotool("mousemove", str(start_x), str(start_y))
    time.sleep(0.3)
    xdotool("mousedown", "1")
    for step in range(1, 13):
        xdotool("mousemove", str(start_x + dx * step // 12), str(start_y + dy * step // 12))
        time.sleep(0.05)
    time.sleep(0.3)
    xdotool("mouseup", "1")


def journey(app_binary: str, server_binary: str, work: Path) -> None:
    clear_credential()
    paint_root()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=2)
    server.start()
    app = App(app_binary, work / "home", server.url)
    app.point_at_server()
    inspector_port = enable_inspector(app)
    hub = overlay_page = None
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

        # The hub button on the pet's hover controls opens the hub, centred on the
        # work area of the pet's monitor (the client area lies below the title bar).
        overlay_page = PageInspector(inspector_port, "index.html")
        window = open_hub_from_overlay(app, pet_before, overlay_page)
        hx, hy, hw, hh = wait_for(lambda: (g := window_geometry(window)) and g[0] > 0 and g, 10,
                                  "the hub window to take its place")
        off_centre = ((hx + hw / 2) - (wx + ww / 2), (hy + hh / 2) - (wy + wh / 2))
        if abs(off_centre[0]) > 4 or not -4 <= off_centre[1] <= 40:
            raise JourneyFailed(f"the hub opened at {hx},{hy} {hw}x{hh}, not centred on the work area "
                                f"{wx},{wy} {ww}x{wh}")
        hub = PageInspector(inspector_port, "hub.html")
        started_at = hub.evaluate(PAGE_STARTED_AT)
        open_tab(window, hub, "appearance")

        # The user drags it elsewhere, then closes it through the window manager: that only hides it.
        drag_title_bar(window, -300, -120)
        moved = wait_for(lambda: (g := window_geometry(window)) and abs(g[0] - (hx - 300)) <= 4 and g, 10,
                         "the hub to follow the drag of its title bar")
        close_window_by_wm(window)
        wait_for(lambda: hub_window(app) is None, 15, "the hub window to hide")
        if not app.running() or not app.overlay_shown():
            raise JourneyFailed(f"closing the hub ended the app or hid the overlay: {app.output()}")

        # The overlay's hub button still answers: the app goes on after the close.
        window = open_hub_from_overlay(app, pet_before, overlay_page)
        again = wait_for(lambda: (g := window_geometry(window)) and g[0] > 0 and g, 10, "the hub window")
        if abs(again[0] - moved[0]) > 2 or abs(again[1] - moved[1]) > 2:
            raise JourneyFailed(f"the hub opened again at {again[:2]}, not where the user left it: {moved[:2]}")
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
        for page in (hub, overlay_page):
            if page:
                page.close()
        app.stop()
        server.stop()


if __name__ == "__main__":
    app_path, server_path = sys.argv[1], sys.argv[2]
    with journey_folder("hub") as folder:
        sys.exit(run_journey("hub", lambda: journey(app_path, server_path, Path(folder))))
