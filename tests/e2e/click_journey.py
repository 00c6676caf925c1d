"""Journey: a real click on the pet pats it (the run's experience rises on the
game server); a click on the overlay's empty part passes through to the window
below it.

    click_journey.py APP SERVER WINDOW_HELPER
"""
import sys
import tempfile
import time
from pathlib import Path

from journey import App, GameServer, HelperWindow, JourneyFailed, Screen, changed_box, clear_credential, click_at, \
    run_journey, run_token, wait_for, window_geometry, work_area


def journey(app_binary: str, server_binary: str, helper: str, work: Path) -> None:
    clear_credential()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=2)
    server.start()
    app = App(app_binary, work / "home", server.url)
    app.point_at_server()
    below = None
    try:
        wx, wy, ww, wh = work_area()
        below = HelperWindow(helper, "Fenster darunter", wx, wy + wh // 2, ww, wh - wh // 2)
        time.sleep(1)
        before = Screen()
        app.start()
        x, y, width, height = window_geometry(app.overlay_window())
        wait_for(lambda: (s := app.obs_state()) and s.get("raw_status") != "egg", 60, "the pet to hatch")
        token = run_token()
        xp_before = server.run_of(token)["xp"]

        box = wait_for(lambda: changed_box(before, Screen(), (x, y, width, height)), 30, "the pet on the screen")
        x0, y0, x1, y1 = box
        click_at((x0 + x1) // 2, y1 - 40)
        wait_for(lambda: server.run_of(token)["xp"] > xp_before, 20, "the pat to raise the run's experience")

        beside_x, beside_y = x + 100, y + height - 60
        if x0 - 10 <= beside_x <= x1 + 10:
            raise JourneyFailed(f"no empty place beside the pet at {box}")
        click_at(beside_x, beside_y)
        wait_for(lambda: any(c.startswith("click ") for c in below.clicks()), 10,
                 "the click beside the pet to reach the window below")
        xp_after = server.run_of(token)["xp"]
        click_count = len(below.clicks())
        if click_count != 1:
            raise JourneyFailed(f"the window below got {click_count} clicks: {below.clicks()}")
        if not app.running():
            raise JourneyFailed(f"the app ended: {app.output()}")
        print(f"xp {xp_before} -> {xp_after}")
    finally:
        if below:
            below.close()
        app.stop()
        server.stop()


if __name__ == "__main__":
    app_path, server_path, helper_path = sys.argv[1], sys.argv[2], sys.argv[3]
    with tempfile.TemporaryDirectory(prefix="vesk-e2e-click.") as folder:
        sys.exit(run_journey("click", lambda: journey(app_path, server_path, helper_path, Path(folder))))
