"""Journey: a real click on the pet pats it (the run's experience rises on the
game server) and the browser-source page, open in Chromium with the chat
profile, replays the pat to the stream's viewers; a click on the overlay's
empty part passes through to the window below it.

    click_journey.py APP SERVER WINDOW_HELPER
"""
import sys
from pathlib import Path

from journey import App, clear_credential, GameServer, journey_folder, run_journey, run_token
from waiting import JourneyFailed, wait_for
from desktop import changed_box, click_at, HelperWindow, Screen, window_geometry, work_area
from obs_viewer import ObsViewer

PAT_SYMBOL = "✨ +10"
PAT_ANIMATION = "chibi-pat"


def journey(app_binary: str, server_binary: str, helper: str, work: Path) -> None:
    clear_credential()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=2)
    server.start()
    app = App(app_binary, work / "home", server.url)
    app.point_at_server()
    below = None
    viewer = None
    try:
        wx, wy, ww, wh = work_area()
        below = HelperWindow(helper, "Fenster darunter", wx, wy + wh // 2, ww, wh - wh // 2)
        below.wait_drawn(wx + ww // 2, wy + wh - 10)
        before = Screen()
        app.start()
        x, y, width, height = window_geometry(app.overlay_window())
        wait_for(lambda: (s := app.obs_state()) and s.get("raw_status") != "egg", 60, "the pet to hatch")
        token = run_token()
        run_before = server.run_of(token)
        xp_before = run_before["xp"]

        viewer = ObsViewer(f"http://127.0.0.1:{app.obs_port}/obs?profile=chat")
        pet = wait_for(lambda: viewer.seen("pet"), 60, "the pet drawn on the browser source")[0]
        if pet["pill"] != f"Lv.{run_before['level']}" and not pet["pill"].endswith(f" · Lv.{run_before['level']}"):
            raise JourneyFailed(f"the chat profile shows '{pet['pill']}', not level {run_before['level']}")

        box = wait_for(lambda: changed_box(before, Screen(), (x, y, width, height)), 30, "the pet on the screen")
        x0, y0, x1, y1 = box
        if any(s["text"] == PAT_SYMBOL for s in viewer.seen("symbol")):
            raise JourneyFailed(f"the browser source showed '{PAT_SYMBOL}' before any pat: {viewer.records}")
        overlay = app.overlay_window()
        click_at((x0 + x1) // 2, y1 - 40, overlay)
        wait_for(lambda: server.run_of(token)["xp"] > xp_before, 20, "the pat to raise the run's experience")

        replayed = wait_for(lambda: [s for s in viewer.seen("symbol") if s["text"] == PAT_SYMBOL], 10,
                            f"'{PAT_SYMBOL}' floating up on the browser source")
        if not replayed[0]["shown"]:
            raise JourneyFailed(f"'{PAT_SYMBOL}' appeared outside the browser source's view: {replayed}")
        wait_for(lambda: any(a["name"] == PAT_ANIMATION for a in viewer.seen("animation")), 10,
                 "the pat animation on the browser source's pet")

        beside_x, beside_y = x + 100, y + height - 60
        if x0 - 10 <= beside_x <= x1 + 10:
            raise JourneyFailed(f"no empty place beside the pet at {box}")
        click_at(beside_x, beside_y, overlay, catches=False)
        wait_for(lambda: any(c.startswith("click ") for c in below.clicks()), 10,
                 "the click beside the pet to reach the window below")
        xp_after = server.run_of(token)["xp"]
        replays = [s for s in viewer.seen("symbol") if s["text"] == PAT_SYMBOL]
        if len(replays) != 1:
            raise JourneyFailed(f"one pat, replayed {len(replays)} times on the browser source: {viewer.records}")
        if viewer.seen("error"):
            raise JourneyFailed(f"the browser-source page failed: {viewer.seen('error')}")
        click_count = len(below.clicks())
        if click_count != 1:
            raise JourneyFailed(f"the window below got {click_count} clicks: {below.clicks()}")
        if not app.running():
            raise JourneyFailed(f"the app ended: {app.output()}")
        print(f"xp {xp_before} -> {xp_after}")
    finally:
        if viewer:
            viewer.close()
        if below:
            below.close()
        app.stop()
        server.stop()


if __name__ == "__main__":
    app_path, server_path, helper_path = sys.argv[1], sys.argv[2], sys.argv[3]
    with journey_folder("click") as folder:
        sys.exit(run_journey("click", lambda: journey(app_path, server_path, helper_path, Path(folder))))
