"""Journey: the pet on desktops set up at every common scale. For each GDK scale
(GDK_SCALE 1 or 2) and font DPI (Xft.dpi 96, 144 or 192), with and without a
41 px panel, the overlay docks at its effective scale, the pet is drawn at
that scale inside its hit rectangle, a real click on it pats it and a click
one pixel beside that rectangle reaches the window below. The overlay then
stays put: no re-dock next to a panel edge that a scale-2 window system can
only miss by a pixel, and a place the window manager refuses is not asked
for again every second.

    scale_journey.py APP SERVER WINDOW_HELPER
"""
import json
import re
import subprocess
import sys
import threading
import time
from dataclasses import dataclass
from pathlib import Path

from journey import App, clear_credential, GameServer, journey_folder, run_journey, run_token
from waiting import JourneyFailed, wait_for
from desktop import (catches_pointer, changed_box, HelperWindow, paint_root, pointer_away, Screen, screen_size,
                     window_geometry, work_area, xdotool)

AVATAR_CSS_PX = 192
WINDOW_CSS_PX = 500
PANEL_PX = 41
PLACE_LINE = "apply_overlay_layout: "


@dataclass
class Desktop:
    gdk_scale: int
    xft_dpi: int
    panel: str | None  # "top", "bottom" or None
    dock: str = "bottom"

    @property
    def scale(self) -> float:
        """The effective scale the placement and the drawing must share."""
        return max(self.gdk_scale, self.xft_dpi / 96)

    def __str__(self) -> str:
        return (f"GDK_SCALE={self.gdk_scale} Xft.dpi={self.xft_dpi} panel={self.panel or 'none'} "
                f"dock={self.dock}")


DESKTOPS = [
    Desktop(1, 96, None),
    Desktop(1, 144, "top"),
    Desktop(1, 192, "bottom"),
    Desktop(2, 96, "bottom"),
    Desktop(2, 144, "top", dock="top"),
    Desktop(2, 192, None),
]


def set_xft_dpi(dpi: int) -> None:
    subprocess.run(["xrdb", "-merge"], input=f"Xft.dpi: {dpi}\n", text=True, check=True)


def restore_resources(saved: str) -> None:
    if saved.strip():
        subprocess.run(["xrdb", "-load"], input=saved, text=True, check=False)
    else:
        subprocess.run(["xrdb", "-remove"], check=False)


def open_panel(helper: str, edge: str) -> HelperWindow:
    """A panel along the edge; returns once the window manager has taken it off the work area."""
    screen_w, screen_h = screen_size()
    y = 0 if edge == "top" else screen_h - PANEL_PX
    panel = HelperWindow(helper, "Leiste", 0, y, screen_w, PANEL_PX, panel=True)
    wait_for(lambda: work_area()[3] == screen_h - PANEL_PX, 10, f"the {edge} panel to leave the work area")
    return panel


class Start:
    """One start of the app, and what its part of client.log says."""

    def __init__(self, app: App):
        self.app = app
        self.log_from = len(app.log_text())

    def log(self) -> str:
        return self.app.log_text()[self.log_from:]

    def re_docks(self) -> int:
        return self.log().count(PLACE_LINE)

    def hit_rects(self) -> list[tuple[int, int, int, int]]:
        """The rectangles of this start's last hit-rectangle line, in screen pixels."""
        lines = re.findall(r"set_hit_rects\(phys\): \[([^\]]*)\]", self.log())
        window = self.app.overlay_window()
        if not lines or not window:
            return []
        wx, wy, _, _ = window_geometry(window)
        return [(wx + int(x), wy + int(y), int(w), int(h))
                for x, y, w, h in re.findall(r"(-?\d+),(-?\d+)\((\d+)x(\d+)\)", lines[-1])]


def expected_window(desktop: Desktop) -> tuple[int, int, int, int]:
    wx, wy, ww, wh = work_area()
    height = min(round(WINDOW_CSS_PX * desktop.scale), max(wh, 200))
    y = wy if desktop.dock == "top" else wy + wh - height
    return wx, y, ww, height


def docked(app: App, desktop: Desktop):
    """The overlay's geometry once it stands where the placement wants it, as closely
    as the window system places (a GDK scale of 2 places on even pixels only)."""
    window = app.overlay_window()
    if not window:
        return None
    actual = window_geometry(window)
    want = expected_window(desktop)
    if all(abs(a - w) < desktop.gdk_scale for a, w in zip(actual, want)):
        return actual
    return None


def press_at(x: int, y: int, overlay: str, catches: bool) -> None:
    """A real click exactly at (x, y), once the overlay's click-through followed the pointer
    there: the overlay takes it (`catches`) or lets it pass to the window below."""
    xdotool("mousemove", str(x), str(y))
    wait_for(lambda: catches_pointer(overlay) == catches, 30,
             f"the overlay to {'take' if catches else 'pass'} the pointer at {x},{y}", interval_s=0.05)
    xdotool("click", "1")


def check_drawn_and_hit_in_one_place(start: Start, desktop: Desktop, before: Screen, below: HelperWindow,
                                     server: GameServer) -> None:
    app = start.app
    overlay = app.overlay_window()
    window = window_geometry(overlay)
    pointer_away()
    # The pet's controls are gone once its hit rectangles name the pet alone.
    wait_for(lambda: len(start.hit_rects()) == 1, 30, "the pet's controls to fade")
    drawn = wait_for(lambda: changed_box(before, Screen(), window), 30, "the pet drawn on the screen")
    x0, y0, x1, y1 = drawn
    # Resting on the pet brings up its controls: the line that names them is
    # logged at once and carries the pet's rectangle as it is now.
    xdotool("mousemove", str((x0 + x1) // 2), str((y0 + y1) // 2))
    rects = wait_for(lambda: len(r := start.hit_rects()) == 2 and r, 10,
                     "the hit rectangles of the pet and its controls")
    ax, ay, aw, ah = rects[0]
    size = round(AVATAR_CSS_PX * desktop.scale)
    if abs(aw - size) > 1 or abs(ah - size) > 1:
        raise JourneyFailed(f"the pet's hit rectangle is {aw}x{ah}, not {size}x{size} at scale {desktop.scale}")
    # changed_box looks at every second pixel: allow that much.
    inside = ax - 2 <= x0 and x1 <= ax + aw + 2 and ay - 2 <= y0 and y1 <= ay + ah + 2
    if not inside or (x1 - x0) < aw // 2:
        raise JourneyFailed(f"the pet is drawn at {drawn}, its hit rectangle is {rects[0]}")

    token = run_token()
    xp_before = server.run_of(token)["xp"]
    press_at((x0 + x1) // 2, (y0 + y1) // 2, overlay, catches=True)
    wait_for(lambda: server.run_of(token)["xp"] > xp_before, 20, "the click on the pet to pat it")

    middle = ay + ah // 2
    for x in (ax - 1, ax + aw + 1):
        press_at(x, middle, overlay, catches=False)
        wait_for(lambda: f"click {x} {middle}" in below.clicks(), 10,
                 f"the click at {x},{middle}, one pixel beside the pet's rectangle, to reach the window below")
    pointer_away()


def keep_window_at(window: str, x: int, y: int, stop: threading.Event) -> None:
    """Stands in for a window manager that refuses the overlay's place: moves it back
    to (x, y) whenever it went elsewhere."""
    while not stop.is_set():
        try:
            gx, gy, _, _ = window_geometry(window)
        except JourneyFailed:
            return
        if (gx, gy) != (x, y):
            xdotool("windowmove", window, str(x), str(y))
        time.sleep(0.05)


def check_refused_place_is_left_alone(start: Start) -> None:
    window = start.app.overlay_window()
    x, y, _, _ = window_geometry(window)
    stop = threading.Event()
    keeper = threading.Thread(target=keep_window_at, args=(window, x, y - 100, stop))
    re_docks_before = start.re_docks()
    keeper.start()
    try:
        time.sleep(6)  # about six placement checks
    finally:
        stop.set()
        keeper.join()
    tries = start.re_docks() - re_docks_before
    if tries > 2:
        raise JourneyFailed(f"the overlay asked for a refused place {tries} times in 6 s")


def journey(app_binary: str, server_binary: str, helper: str, work: Path) -> None:
    saved_resources = subprocess.run(["xrdb", "-query"], capture_output=True, text=True).stdout
    clear_credential()
    paint_root()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=2)
    server.start()
    app = App(app_binary, work / "home", server.url)
    try:
        # The run is created and hatched once, so that no egg, hatching or
        # greeting is on the screen while the pet is measured.
        app.point_at_server()
        app.start()
        wait_for(lambda: (s := app.obs_state()) and s.get("raw_status") != "egg", 60, "the pet to hatch")
        app.stop()
        for desktop in DESKTOPS:
            panel = below = None
            try:
                set_xft_dpi(desktop.xft_dpi)
                if desktop.panel:
                    panel = open_panel(helper, desktop.panel)
                wx, wy, ww, wh = work_area()
                below_y = wy if desktop.dock == "top" else wy + wh // 2
                below = HelperWindow(helper, "Fenster darunter", wx, below_y, ww, wh // 2)
                below.wait_drawn(wx + ww // 2, below_y + wh // 4)
                before = Screen()
                config = {"apiBaseUrl": server.url, "dockEdge": desktop.dock,
                          "savedAtMs": int(time.time() * 1000)}
                app.store_path.write_text(json.dumps({"config": config}))
                app.env.pop("GDK_SCALE", None)
                if desktop.gdk_scale != 1:
                    app.env["GDK_SCALE"] = str(desktop.gdk_scale)
                start = Start(app)
                app.start()
                wait_for(lambda: "dpr=Some(" in start.log(), 30, "the page's layout")
                wait_for(lambda: docked(app, desktop), 30,
                         f"the overlay at {expected_window(desktop)} (x, y, width, height)")
                settled_at, re_docks = time.monotonic(), start.re_docks()
                check_drawn_and_hit_in_one_place(start, desktop, before, below, server)
                time.sleep(max(0.0, settled_at + 3 - time.monotonic()))
                if start.re_docks() != re_docks or not docked(app, desktop):
                    raise JourneyFailed(f"the overlay did not stay docked: {start.log()[-2500:]}")
                if desktop.gdk_scale == 2 and desktop.panel == "bottom":
                    check_refused_place_is_left_alone(start)
                if not app.running():
                    raise JourneyFailed(f"the app ended: {app.output()}")
            except JourneyFailed as err:
                raise JourneyFailed(f"{desktop}: {err}") from err
            finally:
                app.stop()
                for window in (below, panel):
                    if window:
                        window.close()
    finally:
        app.stop()
        server.stop()
        restore_resources(saved_resources)


if __name__ == "__main__":
    app_path, server_path, helper_path = sys.argv[1], sys.argv[2], sys.argv[3]
    with journey_folder("scale") as folder:
        sys.exit(run_journey("scale", lambda: journey(app_path, server_path, helper_path, Path(folder))))
