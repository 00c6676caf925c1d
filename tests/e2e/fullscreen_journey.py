"""Journey: a game goes full screen. The overlay, docked at the bottom edge of
the work area, hides while a full-screen window covers the monitor and comes
back at its place when that window closes (it is mapped there, not first
where the window manager would put a new window).

    fullscreen_journey.py APP SERVER WINDOW_HELPER
"""
import re
import sys
from pathlib import Path

from journey import App, clear_credential, GameServer, journey_folder, run_journey
from waiting import JourneyFailed, wait_for
from desktop import HelperWindow, TopLevelMoves, window_geometry, work_area


def check_docked_at_bottom(app: App) -> tuple[int, int, int, int]:
    window = wait_for(app.overlay_window, 60, "the overlay window")
    x, y, width, height = window_geometry(window)
    wx, wy, ww, wh = work_area()
    if (x, width) != (wx, ww) or y + height != wy + wh:
        raise JourneyFailed(f"overlay at {x},{y} {width}x{height}, not along the bottom of the work area "
                            f"{wx},{wy} {ww}x{wh}")
    return x, y, width, height


def journey(app_binary: str, server_binary: str, helper: str, work: Path) -> None:
    clear_credential()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=5)
    server.start()
    app = App(app_binary, work / "home", server.url)
    app.point_at_server()
    game = None
    try:
        app.start()
        docked = check_docked_at_bottom(app)

        game = HelperWindow(helper, "Vollbild-Spiel", 0, 0, 800, 600, fullscreen=True)
        # The quick test (the active window is full screen) may see it before the scan names its class.
        wait_for(lambda: re.search(r"fullscreen_hide: (E2eWindow|quns_fullscreen)", app.log_text()), 30,
                 "the log line 'fullscreen_hide: E2eWindow' (or 'quns_fullscreen')")
        wait_for(lambda: not app.overlay_shown(), 10, "the overlay to hide behind the full-screen window")

        moves = TopLevelMoves()
        game.close()
        game = None
        wait_for(lambda: "fullscreen_show" in app.log_text(), 30, "the log line 'fullscreen_show'")
        wait_for(app.overlay_shown, 10, "the overlay to come back")
        check_docked_at_bottom(app)
        mapped_at, moved_to = moves.stop().placements(app.overlay_window())
        if mapped_at != docked or moved_to:
            raise JourneyFailed(f"the overlay came back at {mapped_at} and then moved to {moved_to}, "
                                f"not at its place {docked}")
        if not app.running():
            raise JourneyFailed(f"the app ended: {app.output()}")
    except JourneyFailed:
        print(app.log_text()[-1500:])
        raise
    finally:
        if game:
            game.close()
        app.stop()
        server.stop()


if __name__ == "__main__":
    app_path, server_path, helper_path = sys.argv[1], sys.argv[2], sys.argv[3]
    with journey_folder("fullscreen") as folder:
        sys.exit(run_journey("fullscreen", lambda: journey(app_path, server_path, helper_path, Path(folder))))
