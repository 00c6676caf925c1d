"""Journey: a tiling window manager without a bar gives an ordinary window the whole
monitor and draws no title bar on it. Such a window (a terminal, say) is no
full-screen program: the pet shows over it and takes the pointer. A borderless
window over the whole monitor (its client turned the decorations off, as games and
video players do) hides the pet, with and without the full-screen state, and closing
it brings the pet back.

    tiled_window_journey.py APP SERVER WINDOW_HELPER

Started inside tools/with-desktop.sh --wm bspwm or --wm i3, without a panel; each
window manager is set up as users without a bar set it up to fill the monitor (bspwm
without gaps and borders, i3 without borders).
"""
import os
import subprocess
import sys
from pathlib import Path

from desktop import HelperWindow, paint_root, point_at, pointer_away, Screen, screen_size, window_geometry, xdotool
from journey import App, clear_credential, GameServer, journey_folder, run_journey
from overlay_view import pet_box
from waiting import JourneyFailed, wait_for

WHITE = (255, 255, 255)  # the helper window's background
# The scan's tolerance: a window that leaves at most this many pixels free at each edge covers the monitor.
COVER_TOLERANCE = 2


def fill_monitor_setting(wm: str) -> None:
    """Before any window: the window manager tiles a lone window over the whole monitor."""
    if wm == "bspwm":
        subprocess.run(["bspc", "config", "window_gap", "0"], check=True)
        subprocess.run(["bspc", "config", "border_width", "0"], check=True)


def fill_monitor(wm: str, window: str) -> None:
    """The window manager's setting for one window that fills the monitor when tiled."""
    if wm == "i3":
        subprocess.run(["i3-msg", f"[id={int(window)}] border none"], capture_output=True, check=True)


def helper_window_id(title: str) -> str | None:
    found = xdotool("search", "--onlyvisible", "--name", f"^{title}$").split()
    return found[0] if found else None


def covers_monitor(window: str, monitor: tuple[int, int, int, int]) -> bool:
    """Whether the window covers the monitor as the full-screen scan asks."""
    try:
        x, y, w, h = window_geometry(window)
    except JourneyFailed:
        return False
    mx, my, mw, mh = monitor
    t = COVER_TOLERANCE
    return x <= mx + t and y <= my + t and x + w >= mx + mw - t and y + h >= my + mh - t


def open_tiled(helper: str, title: str, wm: str, monitor, **mode) -> tuple[HelperWindow, str]:
    """A helper window that the window manager tiles over the whole monitor."""
    window = HelperWindow(helper, title, *monitor, **mode)
    window_id = wait_for(lambda: helper_window_id(title), 30, f"the window '{title}' shown")
    fill_monitor(wm, window_id)
    wait_for(lambda: covers_monitor(window_id, monitor), 30,
             f"the window '{title}' tiled over the whole monitor {monitor}")
    return window, window_id


def hides_and_comes_back(app: App, windows: list[HelperWindow], open_window, what: str) -> None:
    """The overlay hides behind the window that `open_window` shows, and comes back once it
    is closed."""
    hides = app.log_text().count("fullscreen_hide: ")
    shows = app.log_text().count("fullscreen_show")
    window = open_window()
    windows.append(window)
    wait_for(lambda: app.log_text().count("fullscreen_hide: ") > hides and not app.overlay_shown(), 30,
             f"a new log line 'fullscreen_hide: ' and the overlay hidden behind {what}")
    window.close()
    windows.remove(window)
    wait_for(lambda: app.log_text().count("fullscreen_show") > shows and app.overlay_shown(), 30,
             f"the log line 'fullscreen_show' and the overlay back once {what} is closed")


def journey(app_binary: str, server_binary: str, helper: str, work: Path) -> None:
    wm = os.environ.get("VESK_DESKTOP_WM", "?")
    width, height = screen_size()
    monitor = (0, 0, width, height)
    paint_root()
    clear_credential()
    fill_monitor_setting(wm)
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=2)
    server.start()
    app = App(app_binary, work / "home", server.url)
    app.point_at_server()
    windows: list[HelperWindow] = []
    try:
        # An ordinary window over the whole monitor, then the app: the pet shows over it and takes
        # the pointer, which it does only in a watcher tick that found no full-screen window.
        pointer_away()
        terminal, terminal_id = open_tiled(helper, "Terminal", wm, monitor)
        windows.append(terminal)
        terminal_alone = wait_for(lambda: (shot := Screen()).pixel(width // 2, height // 2) == WHITE and shot, 30,
                                  "the tiled window drawn")
        app.start()
        wait_for(lambda: (s := app.obs_state()) and s.get("raw_status") != "egg", 60, "the pet to hatch")
        x0, y0, x1, y1 = pet_box(terminal_alone, app)
        overlay = wait_for(app.overlay_window, 30, "the overlay shown over the tiled window")
        point_at((x0 + x1) // 2, (y0 + y1) // 2, overlay, catches=True)
        if not covers_monitor(terminal_id, monitor):
            raise JourneyFailed(f"the tiled window no longer covers the monitor: {window_geometry(terminal_id)}")
        if "fullscreen_hide: " in app.log_text() or not app.overlay_shown():
            raise JourneyFailed("the tiled ordinary window hid the overlay")
        pointer_away()
        terminal.close()
        windows.remove(terminal)

        # A borderless window over the whole monitor hides the pet, then a borderless one in full-screen state.
        hides_and_comes_back(app, windows, lambda: open_tiled(helper, "Randloses Spiel", wm, monitor,
                                                              borderless=True)[0],
                             "the borderless window")
        hides_and_comes_back(app, windows, lambda: HelperWindow(helper, "Randloses Vollbild", *monitor,
                                                                borderless=True, fullscreen=True),
                             "the borderless full-screen window")
        if not app.running():
            raise JourneyFailed(f"the app ended: {app.output()}")
    except JourneyFailed:
        print(app.log_text()[-2000:])
        raise
    finally:
        for window in windows:
            window.close()
        app.stop()
        server.stop()


if __name__ == "__main__":
    app_path, server_path, helper_path = sys.argv[1], sys.argv[2], sys.argv[3]
    name = f"tiled_window_{os.environ.get('VESK_DESKTOP_WM', 'unknown')}"
    with journey_folder(name) as folder:
        sys.exit(run_journey(name, lambda: journey(app_path, server_path, helper_path, Path(folder))))
