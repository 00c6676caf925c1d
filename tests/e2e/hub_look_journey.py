"""Journey: the hub as the real engine draws it. Every select of the hub, closed,
shows its text readably on its field (a WCAG contrast of at least 4.5 between
the text and the field as they stand on the screen); and the open hub follows
the overlay beside it while the game server is stopped: its status line says
the server cannot be reached, its offline-queue line counts a pat queued by a
real click on the pet, and both go back once the server is there again and
the pat was sent.

    hub_look_journey.py APP SERVER
"""
import json
import sys
from collections import Counter
from pathlib import Path

from journey import App, clear_credential, GameServer, journey_folder, run_journey
from waiting import JourneyFailed, wait_for
from desktop import click_at, paint_root, pointer_away, Screen, window_geometry
from overlay_view import open_hub_from_overlay, pet_box
from inspector import enable_inspector, open_tab, PageInspector
from page_clicks import click_in_page

HEARTBEAT_MS = 5000
OFFLINE_LINE = "Server kurz nicht erreichbar – zeige letzten Stand ("
MIN_CONTRAST = 4.5
# Where each select stands, and what shows it (the z-order select only with an item chosen).
SELECTS = {
    "appearance": ["#targetMonitorSelect", "#dockEdgeSelect", "#itemZSelect"],
    "settings": ["#privacyRanking", "#privacyMailbox"],
}


def luminance(rgb: tuple[int, int, int]) -> float:
    def linear(channel: int) -> float:
        c = channel / 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a: tuple[int, int, int], b: tuple[int, int, int]) -> float:
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def text_contrast(screen: Screen, box: tuple[int, int, int, int]) -> tuple[float, tuple, tuple]:
    """The contrast between a closed select's field (its most common colour left of the
    arrow) and its text (the pixel there that stands out most from the field)."""
    x, y, width, height = box
    pixels = [screen.pixel(px, py) for py in range(y + 4, y + height - 4)
              for px in range(x + 6, x + int(width * 0.75))]
    field = Counter(pixels).most_common(1)[0][0]
    text = max(pixels, key=lambda p: contrast(p, field))
    return contrast(text, field), field, text


def check_selects(window: str, hub: PageInspector, tab: str) -> list[str]:
    open_tab(window, hub, tab)
    if tab == "appearance":
        # The z-order select belongs to a chosen item of the item studio.
        click_in_page(window, hub, "#itemCatalogList .item-chip")
        wait_for(lambda: hub.box("#itemZSelect"), 10, "the chosen item's z-order select")
    findings = []
    for selector in SELECTS[tab]:
        left, top, width, height = wait_for(lambda: hub.box(selector), 10, f"{selector} to show")
        readings = []

        def drawn_and_still():
            """The select's reading once its text is on the screen and two screenshots agree."""
            wx, wy, _, _ = window_geometry(window)
            readings.append(text_contrast(Screen(), (wx + int(left), wy + int(top), int(width), int(height))))
            last = readings[-1]
            return last if len(readings) >= 2 and last == readings[-2] and last[1] != last[2] else None

        ratio, field, text = wait_for(drawn_and_still, 10, f"{selector} drawn and still")
        print(f"{selector}: contrast {ratio:.1f} (text {text} on {field})")
        if ratio < MIN_CONTRAST:
            findings.append(f"{selector} shows its text at a contrast of {ratio:.1f} ({text} on {field})")
    return findings


def journey(app_binary: str, server_binary: str, work: Path) -> None:
    clear_credential()
    paint_root()
    pointer_away()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=2)
    server.start()
    app = App(app_binary, work / "home", server.url)
    app.store_path.write_text(json.dumps({"config": {"apiBaseUrl": server.url, "heartbeatIntervalMs": HEARTBEAT_MS}}))
    inspector_port = enable_inspector(app)
    hub = overlay_page = None
    try:
        empty = Screen()
        app.start()
        wait_for(lambda: (s := app.obs_state()) and s.get("raw_status") != "egg", 60, "the pet to hatch")
        pet = pet_box(empty, app)
        overlay_page = PageInspector(inspector_port, "index.html")
        window = open_hub_from_overlay(app, pet, overlay_page)
        hub = PageInspector(inspector_port, "hub.html")

        unreadable = check_selects(window, hub, "appearance") + check_selects(window, hub, "settings")
        if unreadable:
            raise JourneyFailed("; ".join(unreadable))

        def queue_line() -> str:
            return hub.text("offlineQueueInfo")
        if queue_line() != "Offline-Queue: 0 wartende Aktion(en)":
            raise JourneyFailed(f"the settings tab starts with {queue_line()!r}")
        server.stop()
        wait_for(lambda: "runHeartbeat: offline" in app.log_text(), HEARTBEAT_MS / 1000 * 3 + 10,
                 "the overlay to notice the server is gone")
        wait_for(lambda: hub.text("hubToast").startswith(OFFLINE_LINE), 15,
                 f"the hub to say the server cannot be reached (it says {hub.text('hubToast')!r})")
        click_at((pet[0] + pet[2]) // 2, pet[3] - 40, app.overlay_window())
        pointer_away()
        wait_for(lambda: queue_line() == "Offline-Queue: 1 wartende Aktion(en)", 10,
                 f"the hub to count the queued pat (it shows {queue_line()!r})")
        server.start()
        wait_for(lambda: queue_line() == "Offline-Queue: 0 wartende Aktion(en)", HEARTBEAT_MS / 1000 * 3 + 10,
                 f"the hub to count the sent queue (it shows {queue_line()!r})")
        wait_for(lambda: hub.text("hubToast") == "Bereit.", 15,
                 f"the hub's status line to drop the outage (it says {hub.text('hubToast')!r})")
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
    with journey_folder("hub-look") as folder:
        sys.exit(run_journey("hub look", lambda: journey(app_path, server_path, Path(folder))))
