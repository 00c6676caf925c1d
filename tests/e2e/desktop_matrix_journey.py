"""Journey: the pet on one of the desktops Linux streamers run. Started inside
tools/with-desktop.sh with that desktop's window manager, panel and
compositor (or none) on two monitors; the pet lives on the first, taller one
(chosen by its name), whose bottom edge holds a panel. With one start of the app:

- the overlay docks on that monitor along the top of the panel, across the
  monitor's whole width;
- nothing black shows beside the pet (without a compositing manager the
  overlay is shaped to what it draws);
- a click on the pet pats it (the run's experience rises on the game server),
  a click beside it reaches the window below;
- a full-screen window on that monitor hides the overlay, and closing it
  brings the overlay back at its place.

    desktop_matrix_journey.py APP SERVER WINDOW_HELPER

The desktop's facts come from with-desktop.sh (VESK_DESKTOP_WM, ..._PANEL,
..._COMPOSITOR); the monitor the pet lives on is named VESK-0.
"""
import json
import os
import re
import subprocess
import sys
import time
from pathlib import Path

from desktop import HelperWindow, paint_root, Screen, window_geometry, xdotool
from journey import App, clear_credential, OVERLAY_TITLE, GameServer, journey_folder, run_journey, run_token
from waiting import JourneyFailed, wait_for

PET_MONITOR = "VESK-0"
ROOT_COLOUR = (0x20, 0x40, 0x60)


def monitors() -> dict[str, tuple[int, int, int, int]]:
    """The RandR monitors by name: (x, y, width, height)."""
    text = subprocess.run(["xrandr", "--listmonitors"], capture_output=True, text=True).stdout
    found = {}
    for match in re.finditer(r"^\s*\d+: [+*]*(\S+) (\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+)", text, re.M):
        name, w, h, x, y = match.groups()
        found[name] = (int(x), int(y), int(w), int(h))
    return found


def panel_on(monitor: tuple[int, int, int, int]) -> int | None:
    """The top edge of a panel along the monitor's bottom edge, whoever made it (a window of
    the whole tree: a window manager may keep its panel in a frame): a low window at least
    half as wide as the monitor whose bottom is the monitor's."""
    mx, my, mw, mh = monitor
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    tops = []
    for match in re.finditer(r"\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)", tree):
        w, h, x, y = (int(v) for v in match.groups())
        if 8 <= h <= 80 and w >= mw // 2 and mx - 2 <= x <= mx + mw // 2 and abs(y + h - (my + mh)) <= 2:
            tops.append(y)
    return min(tops) if tops else None


def desktop_panel(panel: str, helper: str, monitor: tuple[int, int, int, int]):
    """The panel along the bottom of the pet's monitor: the desktop's own, or (for a
    desktop that comes without one) the helper's dock window with its strut.
    Returns (its top edge on the screen, the helper to close or None)."""
    mx, my, mw, mh = monitor
    if panel != "none":
        return wait_for(lambda: panel_on(monitor), 30, f"the desktop's panel ({panel}) along the monitor's bottom"), None
    height = 36
    panel_window = HelperWindow(helper, "Leiste", mx, my + mh - height, mw, height, panel=True)
    return my + mh - height, panel_window


def overlay_geometry(app: App) -> tuple[int, int, int, int] | None:
    """The overlay's (x, y, width, height) while it is shown. A panel's tray may show the
    app's tray icon as a small window of the same title: the overlay is the largest."""
    found = xdotool("search", "--all", "--onlyvisible", "--pid", str(app.process.pid),
                    "--name", f"^{OVERLAY_TITLE}$").split()
    shown = []
    for window in found:
        try:
            shown.append(window_geometry(window))
        except JourneyFailed:  # hidden or gone between the search and the query
            continue
    shown = [g for g in shown if g[2] >= 100 and g[3] >= 100]
    return max(shown, key=lambda g: g[2] * g[3]) if shown else None


def pet_on_screen(app: App) -> tuple[int, int, int, int] | None:
    """The pet's last hit rectangle on the screen: (x, y, width, height)."""
    lines = re.findall(r"set_hit_rects\(phys\): \[([^\]]*)\]", app.log_text())
    geometry = overlay_geometry(app)
    if not lines or not lines[-1] or not geometry:
        return None
    first = re.match(r"(-?\d+),(-?\d+)\((\d+)x(\d+)\)", lines[-1].split(";")[0].strip())
    if not first:
        return None
    x, y, w, h = (int(v) for v in first.groups())
    return geometry[0] + x, geometry[1] + y, w, h


def docked(app: App, monitor: tuple[int, int, int, int], panel_top: int):
    """The overlay's (x, y, width, height) once it spans the monitor and stands on the panel."""
    geometry = overlay_geometry(app)
    if not geometry:
        return None
    x, y, w, h = geometry
    mx, _, mw, _ = monitor
    # A panel's border may take a pixel or two that its window does not show.
    return (x, y, w, h) if (x, w) == (mx, mw) and abs(y + h - panel_top) <= 2 else None


def last_click_through(app: App) -> str | None:
    """The overlay's click-through as last switched: "true" lets clicks pass, "false" catches them."""
    found = re.findall(r"set_ignore_cursor_events\((true|false)\)", app.log_text())
    return found[-1] if found else None


def point_at(app: App, x: int, y: int, passes: bool) -> None:
    """Moves the pointer there and waits until the overlay lets clicks pass there, or catches them."""
    want = "true" if passes else "false"
    xdotool("mousemove", str(x), str(y))
    wait_for(lambda: last_click_through(app) == want, 20,
             f"the overlay to {'let clicks pass' if passes else 'catch clicks'} at {x},{y}")


def black_beside(before: Screen, shot: Screen, area: tuple[int, int, int, int],
                 pet: tuple[int, int, int, int]) -> int:
    """How many pixels of `area` outside the pet's rectangle (with a margin) turned black
    since `before` (a compositing manager may show the desktop itself black)."""
    ax, ay, aw, ah = area
    px, py, pw, ph = pet
    margin = 24
    count = 0
    for y in range(max(ay, 0), min(ay + ah, shot.height), 4):
        for x in range(max(ax, 0), min(ax + aw, shot.width), 4):
            if px - margin <= x < px + pw + margin and py - margin <= y < py + ph + margin:
                continue
            if sum(shot.pixel(x, y)) < 30 and sum(before.pixel(x, y)) >= 30:
                count += 1
    return count


def journey(app_binary: str, server_binary: str, helper: str, work: Path) -> None:
    wm = os.environ.get("VESK_DESKTOP_WM", "?")
    panel = os.environ.get("VESK_DESKTOP_PANEL", "none")
    compositor = os.environ.get("VESK_DESKTOP_COMPOSITOR", "?")
    print(f"desktop: {wm}, panel {panel}, compositor {compositor}")
    screens = wait_for(lambda: (m := monitors()) and PET_MONITOR in m and m, 10, f"the monitor {PET_MONITOR}")
    monitor = screens[PET_MONITOR]
    mx, my, mw, mh = monitor
    paint_root()
    clear_credential()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=2)
    server.start()
    app = App(app_binary, work / "home", server.url)
    app.point_at_server()
    store = app.store() or {}
    store["config"].update({"targetMonitor": PET_MONITOR, "dockEdge": "bottom"})
    app.store_path.write_text(json.dumps(store))
    helpers: list[HelperWindow] = []
    started = time.monotonic()
    try:
        panel_top, panel_window = desktop_panel(panel, helper, monitor)
        if panel_window:
            helpers.append(panel_window)
        below = HelperWindow(helper, "Fenster darunter", mx + 40, my + mh // 3, mw - 80, panel_top - my - mh // 3)
        helpers.append(below)
        xdotool("mousemove", str(mx + 5), str(my + 5))
        # The desktop as it shows before the app: the window below drawn white.
        below_x, below_y = mx + mw // 2, (my + mh // 3 + panel_top) // 2
        before = wait_for(lambda: (shot := Screen()) and sum(shot.pixel(below_x, below_y)) > 700 and shot,
                          20, "the window below on the screen")

        app.start()
        try:
            place = wait_for(lambda: docked(app, monitor, panel_top), 30,
                             f"the overlay across {PET_MONITOR} {monitor} standing on the panel at y={panel_top}")
        except JourneyFailed:
            print("overlay at", overlay_geometry(app))
            raise
        ox, oy, ow, oh = place
        wait_for(lambda: (s := app.obs_state()) and s.get("raw_status") != "egg", 60, "the pet to hatch")
        pet = wait_for(lambda: pet_on_screen(app), 30, "the pet's hit rectangle")
        token = run_token()
        xp_before = server.run_of(token)["xp"]

        # What the screen shows beside the pet: the window below and the desktop, nothing black.
        def nothing_black():
            shot = Screen()
            return black_beside(before, shot, (ox, oy, ow, oh), pet_on_screen(app) or pet) == 0
        try:
            wait_for(nothing_black, 20, "the overlay to show nothing black beside the pet")
        except JourneyFailed:
            subprocess.run(["import", "-window", "root", f"/tmp/vesk-black-{wm}.png"], check=False)
            raise

        px, py, pw, ph = pet_on_screen(app) or pet
        print(f"overlay {place}, pet {px},{py} {pw}x{ph}")
        point_at(app, px + pw // 2, py + ph - 40, passes=False)
        xdotool("click", "1")
        wait_for(lambda: server.run_of(token)["xp"] > xp_before, 20, "the pat to raise the run's experience")

        beside_x = ox + 60 if px - ox > 200 else ox + ow - 60
        beside_y = oy + oh - 60
        point_at(app, beside_x, beside_y, passes=True)
        xdotool("click", "1")
        wait_for(lambda: any(c.startswith("click ") for c in below.clicks()), 20,
                 "the click beside the pet to reach the window below")

        game = HelperWindow(helper, "Vollbild-Spiel", mx + 100, my + 100, 800, 600, fullscreen=True)
        helpers.append(game)
        wait_for(lambda: "fullscreen_hide: " in app.log_text(), 30, "the log line 'fullscreen_hide: '")
        wait_for(lambda: overlay_geometry(app) is None, 10, "the overlay to hide behind the full-screen window")
        game.close()
        wait_for(lambda: "fullscreen_show" in app.log_text(), 30, "the log line 'fullscreen_show'")
        wait_for(lambda: docked(app, monitor, panel_top), 30, "the overlay back at its place")
        if not app.running():
            raise JourneyFailed(f"the app ended: {app.output()}")
        print(f"{wm}: docked at {place}, pet at {pet}, {time.monotonic() - started:.1f} s")
    except JourneyFailed:
        print(app.log_text()[-3000:])
        raise
    finally:
        for window in reversed(helpers):
            window.close()
        app.stop()
        server.stop()


if __name__ == "__main__":
    app_path, server_path, helper_path = sys.argv[1], sys.argv[2], sys.argv[3]
    name = f"desktop_{os.environ.get('VESK_DESKTOP_WM', 'unknown')}"
    with journey_folder(name) as folder:
        sys.exit(run_journey(name, lambda: journey(app_path, server_path, helper_path, Path(folder))))
