"""Takes a screenshot of every tab of the hub from the real app, for the README.

Starts the local game server and the app in a fresh home folder inside the
private desktop of tools/with-desktop.sh, gives the pet a name, a friend,
mail and a place in the ranking through the game server's API, opens the hub
from the pet's own hub button and saves one picture per tab.

    tools/hub-screenshots.sh            # writes docs/screenshots/hub-<tab>.png
"""
import json
import subprocess
import sys
import tempfile
import time
from pathlib import Path

root = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(root / "tests" / "e2e"))

from desktop import paint_root, pointer_away, Screen  # noqa: E402
from inspector import enable_inspector, open_tab, PageInspector  # noqa: E402
from journey import App, clear_credential, GameServer, run_token  # noqa: E402
from overlay_view import open_hub_from_overlay, pet_box  # noqa: E402
from waiting import http_json, JourneyFailed, wait_for  # noqa: E402

TABS = ["status", "appearance", "social", "ranking", "settings"]
HATCH_SECONDS = 2


def api(server: GameServer, method: str, path: str, token: str | None = None, body=None) -> dict:
    status, reply = http_json(f"{server.url}{path}", method=method, token=token, body=body)
    if not 200 <= status < 300:
        raise JourneyFailed(f"{method} {path} answered {status}: {reply}")
    return reply or {}


def new_pet(server: GameServer, name: str) -> str:
    """A hatched, named run of another player; its token."""
    token = api(server, "POST", "/api/runs")["run_token"]
    time.sleep(HATCH_SECONDS + 0.5)
    api(server, "POST", "/api/runs/heartbeat", token)
    api(server, "PATCH", "/api/runs/name", token, {"pet_name": name})
    return token


def furnish(server: GameServer, token: str) -> None:
    """A named pet with a few pats, a friend, mail and a finished run in the hall of fame."""
    api(server, "PATCH", "/api/runs/name", token, {"pet_name": "Lumi"})
    for kind in ["pat", "pat", "like"]:
        api(server, "POST", "/api/runs/action", token, {"type": kind})
    own = api(server, "GET", "/api/runs/me", token)["privacy"]
    friend = new_pet(server, "Bo")
    api(server, "POST", "/api/friends/connect", friend, {"friend_code": own["friend_code"]})
    api(server, "POST", f"/api/mailbox/{own['pub_code']}", None,
        {"kind": "greeting", "payload": "Schönen Stream heute!", "sender_label": "Bo"})
    api(server, "POST", f"/api/mailbox/{own['pub_code']}", None, {"kind": "like", "sender_label": "Mia"})
    api(server, "POST", "/api/runs/kill", new_pet(server, "Nova"))


def take(out_dir: Path) -> None:
    build = root / "build" / "linux"
    work = Path(tempfile.mkdtemp(prefix="vesk-screenshots."))
    clear_credential()
    paint_root()
    pointer_away()
    server = GameServer(str(build / "server" / "vesk-game-server"), work / "game.sqlite3", hatch_seconds=HATCH_SECONDS)
    server.start()
    app = App(str(build / "src" / "app" / "vesk-lumo-lumo"), work / "home", server.url)
    app.store_path.write_text(json.dumps({"config": {"apiBaseUrl": server.url}}))
    port = enable_inspector(app)
    hub = overlay_page = None
    try:
        empty = Screen()
        app.start()
        wait_for(lambda: (s := app.obs_state()) and s.get("raw_status") != "egg", 60, "the pet to hatch")
        furnish(server, run_token())
        overlay_page = PageInspector(port, "index.html")
        window = open_hub_from_overlay(app, pet_box(empty, app), overlay_page)
        hub = PageInspector(port, "hub.html")
        out_dir.mkdir(parents=True, exist_ok=True)
        for tab in TABS:
            open_tab(window, hub, tab)
            pointer_away()
            time.sleep(1.5)  # the tab's loads answer and the pointer's hover fades
            target = out_dir / f"hub-{tab}.png"
            subprocess.run(["import", "-silent", "-window", window, str(target)], check=True)
            print(f"wrote {target.relative_to(root) if target.is_relative_to(root) else target}")
    finally:
        for page in (hub, overlay_page):
            if page:
                page.close()
        app.stop()
        server.stop()


if __name__ == "__main__":
    take(Path(sys.argv[1]) if len(sys.argv) > 1 else root / "docs" / "screenshots")
