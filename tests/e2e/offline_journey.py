"""Journey: the game server goes away and comes back. While it is stopped the
overlay notices (its heartbeat's offline line), a real click on the pet still
makes it react (the browser source replays the pat) and queues the pat in the
page's offline queue with the bubble above the pet; when the server runs again
on the same port and database, the queued pat reaches the run exactly once.

    offline_journey.py APP SERVER
"""
import json
import sys
import time
from pathlib import Path

from journey import App, clear_credential, GameServer, journey_folder, page_storage_item, run_journey, run_token
from waiting import JourneyFailed, wait_for
from desktop import changed_box, click_at, paint_root, pointer_away, Screen, window_geometry
from overlay_view import AVATAR_PX, pet_box

# The least heartbeat period the pages accept; a user's store file may carry it.
HEARTBEAT_MS = 5000
PAT_XP = 10
OFFLINE_QUEUE_KEY = "vesk_offline_queue_v1"
BUBBLE_GAP_PX = 52


def point_at_server_with_fast_heartbeat(app: App) -> None:
    record = {"config": {"apiBaseUrl": app.api_url, "heartbeatIntervalMs": HEARTBEAT_MS,
                         "savedAtMs": int(time.time() * 1000)}}
    app.store_path.write_text(json.dumps(record))


def offline_queue(app: App) -> list:
    queue = page_storage_item(app, OFFLINE_QUEUE_KEY)
    return queue if isinstance(queue, list) else []


def bubble_above(reference: Screen, app: App):
    """The box of a new speech bubble above the pet: what changed against `reference`
    in the band where the bubble stands, 52 px above the pet's box and clear of the
    hover buttons; None without one."""
    x, y, width, height = window_geometry(app.overlay_window())
    dock_top = y + height - AVATAR_PX
    area = (x, dock_top - BUBBLE_GAP_PX - 140, width, 140 - 2)
    box = changed_box(reference, Screen(), area)
    return box if box and box[2] - box[0] >= 80 else None


def journey(app_binary: str, server_binary: str, work: Path) -> None:
    clear_credential()
    paint_root()
    pointer_away()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=2)
    server.start()
    app = App(app_binary, work / "home", server.url)
    point_at_server_with_fast_heartbeat(app)
    try:
        before = Screen()
        app.start()
        wait_for(lambda: (s := app.obs_state()) and s.get("raw_status") != "egg", 60, "the pet to hatch")
        token = run_token()
        pet = pet_box(before, app)
        run = server.run_of(token)
        seq_before = app.obs_state()["trigger_seq"]

        log_mark = len(app.log_text())
        server.stop()
        wait_for(lambda: "runHeartbeat: offline status=net" in app.log_text()[log_mark:], 3 * HEARTBEAT_MS / 1000 + 10,
                 "the overlay to notice the server is gone ('runHeartbeat: offline status=net')")
        if not app.overlay_shown() or not pet_box(before, app):
            raise JourneyFailed("the pet left the screen while the server is gone")

        reference = Screen()
        click_at((pet[0] + pet[2]) // 2, pet[3] - 40, app.overlay_window())
        pointer_away()
        # The bubble shows once the failed pat comes back, and stays 2.6 s: on a busy machine
        # the failure can take seconds to arrive, so the wait is longer than the bubble.
        bubble = wait_for(lambda: bubble_above(reference, app), 8, "the offline bubble above the pet", interval_s=0.1)
        wait_for(lambda: (s := app.obs_state()) and s.get("trigger") == "pat" and s.get("trigger_seq", 0) > seq_before,
                 10, "the browser source to replay the offline pat")
        queued = wait_for(lambda: offline_queue(app), 20, "the pat in the page's offline queue")
        if [entry.get("type") for entry in queued] != ["pat"]:
            raise JourneyFailed(f"the offline queue holds {queued}, not one pat")

        server.start()
        wait_for(lambda: "runHeartbeat: recovered" in app.log_text()[log_mark:], 3 * HEARTBEAT_MS / 1000 + 10,
                 "the overlay to find the server again ('runHeartbeat: recovered')")
        wait_for(lambda: server.run_of(token)["xp"] == run["xp"] + PAT_XP, 20, "the queued pat to reach the server")
        wait_for(lambda: page_storage_item(app, OFFLINE_QUEUE_KEY) == [], 20, "the offline queue to empty")

        # Two more heartbeats: the pat must not be sent a second time.
        settle_mark = len(app.log_text())
        server.heartbeats(run["run_id"], 2, 2 * HEARTBEAT_MS / 1000 + 60)
        after = server.run_of(token)
        if after["xp"] != run["xp"] + PAT_XP or after.get("pats_given") != run.get("pats_given", 0) + 1:
            raise JourneyFailed(f"the run went from xp {run['xp']} / pats {run.get('pats_given')} to "
                                f"xp {after['xp']} / pats {after.get('pats_given')}, not by one pat")
        if "offline" in app.log_text()[settle_mark:]:
            raise JourneyFailed(f"the overlay went offline again: {app.log_text()[settle_mark:]}")
        if not app.running():
            raise JourneyFailed(f"the app ended: {app.output()}")
        print(f"offline bubble at {bubble}; xp {run['xp']} -> {after['xp']}")
    except JourneyFailed:
        print(app.log_text()[-2500:])
        raise
    finally:
        app.stop()
        server.stop()


if __name__ == "__main__":
    app_path, server_path = sys.argv[1], sys.argv[2]
    with journey_folder("offline") as folder:
        sys.exit(run_journey("offline", lambda: journey(app_path, server_path, Path(folder))))
