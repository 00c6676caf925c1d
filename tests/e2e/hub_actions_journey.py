"""Journey: the hub's actions as a user meets them, with real clicks in the real
app. With the hub open on its status tab, a click on the pet brings the new
figures into the tab without anything done in the hub. A real triple click on
"Like dalassen" leaves one like in the friend's mailbox, and its result shows
in the status line without scrolling the long social tab. With the game server
stopped, the hub's actions say in German that the connection failed, and once
the server is back the next action goes through.

    hub_actions_journey.py APP SERVER
"""
import json
import sys
from pathlib import Path

from journey import App, clear_credential, GameServer, journey_folder, run_journey, run_token
from waiting import http_json, JourneyFailed, wait_for
from desktop import click_at, paint_root, pointer_away, Screen, type_text
from overlay_view import open_hub_from_overlay, pet_box
from inspector import enable_inspector, open_tab, PageInspector
from page_clicks import click_in_page

HEARTBEAT_MS = 5000
NO_CONNECTION = "Keine Verbindung zum Server"
LIKE_LEFT = "Like (+25 XP Boost) in den Briefkasten gelegt!"
# What a user sees before the fix: WebKit's own text for a failed fetch.
ENGINE_TEXTS = ("Load failed", "Failed to fetch")


def friend_run(server: GameServer) -> tuple[str, str]:
    """A hatched run of a friend on another computer: its token and public code."""
    status, created = http_json(f"{server.url}/api/runs", method="POST")
    if status != 200 or not created:
        raise JourneyFailed(f"POST /api/runs answered {status}")
    token = created["run_token"]
    wait_for(lambda: (http_json(f"{server.url}/api/runs/heartbeat", method="POST", token=token)[1] or {})
             .get("status", "egg") != "egg", 30, "the friend's egg to hatch", interval_s=1)
    return token, server.run_of(token)["privacy"]["pub_code"]


def mailbox_kinds(server: GameServer, token: str) -> list[str]:
    status, body = http_json(f"{server.url}/api/mailbox", token=token)
    if status != 200 or not isinstance(body, dict):
        raise JourneyFailed(f"GET /api/mailbox answered {status}")
    return [item["kind"] for item in body["items"]]


def status_counts(hub: PageInspector) -> str:
    for row in hub.evaluate("[...document.querySelectorAll('#statusDetails > div')].map(d => d.textContent)"):
        if row.startswith("Lumos / Likes / Subs: "):
            return row.removeprefix("Lumos / Likes / Subs: ")
    return ""


def toast_in_view(hub: PageInspector) -> bool:
    """Whether the whole status line lies inside the window's view, uncovered."""
    return hub.evaluate(
        "(() => { const t = document.getElementById('hubToast'); const r = t.getBoundingClientRect();"
        " if (r.top < 0 || r.bottom > innerHeight) return false;"
        " const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
        " return hit === t || t.contains(hit); })()")


# Every text the status line takes, in order, recorded in the page (an action's
# result may be followed at once by the offline line of a reload).
RECORD_TOASTS = (
    "(() => { const t = document.getElementById('hubToast'); if (window.__journeyToasts) return true;"
    " window.__journeyToasts = [];"
    " new MutationObserver(() => window.__journeyToasts.push(t.textContent))"
    ".observe(t, {childList: true, characterData: true, subtree: true}); return true; })()")


def toasts(hub: PageInspector) -> list[str]:
    return hub.evaluate("window.__journeyToasts") or []


def expect_toast(hub: PageInspector, since: int, wanted: str, what: str) -> None:
    def said() -> bool:
        lines = toasts(hub)[since:]
        for line in lines:
            if any(engine in line for engine in ENGINE_TEXTS):
                raise JourneyFailed(f"{what}: the status line shows the engine's own text {line!r}")
        return wanted in lines
    wait_for(said, 15, f"{what}: the status line to say {wanted!r} (it said {toasts(hub)[since:]!r})")


def act(window: str, hub: PageInspector, selector: str, wanted: str, what: str, clicks: int = 1) -> None:
    """Presses a control and waits for the status line's answer."""
    since = len(toasts(hub))
    click_in_page(window, hub, selector, clicks=clicks)
    expect_toast(hub, since, wanted, what)


def journey(app_binary: str, server_binary: str, work: Path) -> None:
    clear_credential()
    paint_root()
    pointer_away()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=2)
    server.start()
    friend_token, friend_pub = friend_run(server)
    app = App(app_binary, work / "home", server.url)
    app.store_path.write_text(json.dumps({"config": {"apiBaseUrl": server.url, "heartbeatIntervalMs": HEARTBEAT_MS}}))
    inspector_port = enable_inspector(app)
    hub = overlay_page = None
    try:
        empty = Screen()
        app.start()
        wait_for(lambda: (s := app.obs_state()) and s.get("raw_status") != "egg", 60, "the pet to hatch")
        # Greetings from viewers fill the own mailbox list: the social tab is longer than the window.
        own_pub = server.run_of(run_token())["privacy"]["pub_code"]
        for n in range(8):
            http_json(f"{server.url}/api/mailbox/{own_pub}", method="POST",
                      body={"kind": "greeting", "payload": f"Grüße aus dem Chat #{n}", "sender_label": "Zuschauer"})
        pet = pet_box(empty, app)
        overlay_page = PageInspector(inspector_port, "index.html")
        window = open_hub_from_overlay(app, pet, overlay_page)
        hub = PageInspector(inspector_port, "hub.html")
        hub.evaluate(RECORD_TOASTS)

        # The status tab follows a pat on the pet; nothing is done in the hub.
        wait_for(lambda: status_counts(hub) == "0 / 0 / 0", 20, "the status tab to show the run")
        click_at((pet[0] + pet[2]) // 2, pet[3] - 40, app.overlay_window())
        pointer_away()
        wait_for(lambda: server.run_of(run_token())["pats_given"] == 1, 15, "the pat to reach the server")
        wait_for(lambda: status_counts(hub) == "1 / 0 / 0", 15,
                 f"the status tab to show the pat (it shows {status_counts(hub)!r})")

        # A triple click on "Like dalassen" leaves one like, and says so in view.
        open_tab(window, hub, "social")
        wait_for(lambda: hub.evaluate("document.querySelectorAll('#mailboxList li').length") == 8, 15,
                 "the mailbox list")
        click_in_page(window, hub, "#visitCodeInput")
        type_text(friend_pub)
        click_in_page(window, hub, "#btnVisitPub")
        wait_for(lambda: hub.box("#btnSendLike"), 15, "the mailbox buttons of the visited pet")
        act(window, hub, "#btnSendLike", LIKE_LEFT, "the like", clicks=3)
        if not toast_in_view(hub):
            raise JourneyFailed("the result of the like is out of view: the status line lies below the fold")
        # A greeting sent afterwards comes after every request of the triple click.
        act(window, hub, "#btnSendGreeting", "Gruß gesendet!", "the greeting")
        kinds = mailbox_kinds(server, friend_token)
        if kinds.count("like") != 1 or kinds.count("greeting") != 1:
            raise JourneyFailed(f"a triple click and one more click left {kinds} in the friend's mailbox")

        # Offline: German wherever the hub says that the connection failed.
        server.stop()
        act(window, hub, "#btnSendLike", NO_CONNECTION, "a like while the server is stopped")
        click_in_page(window, hub, "#friendCodeInput")
        type_text("FRD-ABCD-EFGH")
        act(window, hub, "#btnAddFriend", NO_CONNECTION, "adding a friend while the server is stopped")
        open_tab(window, hub, "status")
        act(window, hub, "#btnSavePetName", NO_CONNECTION, "saving the name while the server is stopped")
        open_tab(window, hub, "settings")
        act(window, hub, "#btnSaveSettings", f"Lokal gespeichert, Server-Sync fehlgeschlagen: {NO_CONNECTION}",
            "saving the settings while the server is stopped")

        # Back online, the next action goes through.
        server.start()
        open_tab(window, hub, "status")
        wait_for(lambda: hub.evaluate("!document.getElementById('hubPatBtn').disabled"), 10, "the pat button")
        act(window, hub, "#hubPatBtn", "Aktion 'pat' verbucht!", "a pat in the hub once the server is back")
        wait_for(lambda: status_counts(hub) == "2 / 0 / 0", 15,
                 f"the status tab to count both pats (it shows {status_counts(hub)!r})")
        if not app.running():
            raise JourneyFailed(f"the app ended: {app.output()}")
    except JourneyFailed:
        print(app.log_text()[-2000:])
        raise
    finally:
        for page in (hub, overlay_page):
            if page:
                page.close()
        app.stop()
        server.stop()


if __name__ == "__main__":
    app_path, server_path = sys.argv[1], sys.argv[2]
    with journey_folder("hub-actions") as folder:
        sys.exit(run_journey("hub_actions", lambda: journey(app_path, server_path, Path(folder))))
