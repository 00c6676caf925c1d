"""Journey: two apps on one desktop, each with its own home folder, browser
source and credential store (the second on a session bus of its own), become
friends through their hubs: the friend code shown in one hub is typed into the
other. A visit sent from that hub ("Kurz", the shortest the hub offers) arrives
on the other overlay as a second figure and in its browser source as a guest;
the sender's pet walks off its overlay (its browser source says it is away)
and comes back to its place when the visit is over, and the guest leaves
nothing behind on the host's overlay.

    visit_journey.py APP SERVER
"""
import json
import subprocess
import sys
import time
from pathlib import Path

from journey import App, clear_credential, credential, CREDENTIAL_TARGET, GameServer, journey_folder, run_journey
from waiting import JourneyFailed, wait_for
from desktop import changed_box, close_window_by_wm, paint_root, Screen, type_text, window_geometry, xdotool
from overlay_view import hub_window, open_hub_from_overlay
from inspector import enable_inspector, open_tab, PageInspector
from page_clicks import click_in_page
from session_bus import PrivateSessionBus

# The host's pet stands at 30 % of its overlay; with walking off its guests line
# up from the overlay's left edge, so the left 450 px show only the guest.
HOST_POSITION_PERCENT = 30
GUEST_STRIP_WIDTH = 450


def credential_on(env: dict) -> dict | None:
    """The sign-in in the credential store reached through `env`'s session bus."""
    found = subprocess.run(["secret-tool", "lookup", "target", CREDENTIAL_TARGET], capture_output=True,
                           text=True, timeout=20, env=env)
    if found.returncode != 0 or not found.stdout.strip():
        return None
    return json.loads(found.stdout)


def centre(box: tuple[int, int, int, int]) -> int:
    return (box[0] + box[2]) // 2


def steady_box(empty: Screen, area: tuple[int, int, int, int]):
    """The drawing in `area` when two screenshots a second apart agree on it (no particle or
    walk under way); None otherwise."""
    first = changed_box(empty, Screen(), area)
    time.sleep(1)
    second = changed_box(empty, Screen(), area)
    if first and second and all(abs(a - b) <= 4 for a, b in zip(first, second)):
        return second
    return None


def hatched(app: App):
    state = app.obs_state()
    return state if state and state.get("raw_status") != "egg" else None


def open_social_tab(app: App, pet_box, inspector_port: int, pages: list[PageInspector]) -> tuple[str, PageInspector]:
    """Opens the app's hub from its pet's hub button and its social tab; the inspectors of the
    overlay and the hub join `pages`."""
    overlay_page = PageInspector(inspector_port, "index.html")
    pages.append(overlay_page)
    window = open_hub_from_overlay(app, pet_box, overlay_page)
    page = PageInspector(inspector_port, "hub.html")
    pages.append(page)
    open_tab(window, page, "social")
    return window, page


def close_hub(app: App, window: str) -> None:
    close_window_by_wm(window)
    wait_for(lambda: hub_window(app) is None, 15, "the hub window to hide")
    xdotool("mousemove", "960", "5")


def journey(app_binary: str, server_binary: str, work: Path) -> None:
    clear_credential()
    paint_root()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=2)
    server.start()
    sender = App(app_binary, work / "home-sender", server.url)
    host = App(app_binary, work / "home-host", server.url)
    for app in (sender, host):
        app.env["XDG_CACHE_HOME"] = str(app.home / "cache")
    sender.point_at_server()
    host.store_path.write_text(
        '{"config": {"apiBaseUrl": "%s", "posXPercent": %d, "savedAtMs": %d}}'
        % (server.url, HOST_POSITION_PERCENT, int(time.time() * 1000)))
    bus = PrivateSessionBus(work / "host-bus")
    host.env.update(bus.env)
    sender_port, host_port = enable_inspector(sender), enable_inspector(host)
    pages: list[PageInspector] = []
    try:
        empty = Screen()
        sender.start()
        host.start()
        wait_for(lambda: hatched(sender) and hatched(host), 60, "both pets to hatch")
        sender_run = wait_for(credential, 20, "the sender's sign-in")["runId"]
        host_run = wait_for(lambda: credential_on(host.env), 20, "the host's sign-in in its own store")["runId"]
        if sender_run == host_run:
            raise JourneyFailed("both apps share one run: their credential stores are not apart")

        x, y, width, height = window_geometry(sender.overlay_window())
        sender_area = (x + width // 2, y, width - width // 2, height)
        host_area = (x + GUEST_STRIP_WIDTH, y, width // 2 - GUEST_STRIP_WIDTH, height)
        guest_strip = (x, y, GUEST_STRIP_WIDTH, height)
        sender_pet = wait_for(lambda: changed_box(empty, Screen(), sender_area), 30, "the sender's pet")
        # Where the pet stands: its lowest 80 px, below any speech bubble.
        sender_feet = (sender_area[0], y + height - 80, sender_area[2], 80)
        sender_home = wait_for(lambda: steady_box(empty, sender_feet), 20, "the sender's pet standing still")
        host_pet = wait_for(lambda: changed_box(empty, Screen(), host_area), 30, "the host's pet")
        if changed_box(empty, Screen(), guest_strip):
            raise JourneyFailed("something is drawn where the guest will stand before any visit")

        # The host's hub shows its friend code.
        window, page = open_social_tab(host, host_pet, host_port, pages)
        code = wait_for(lambda: (t := page.text("friendCodeVal")).startswith("FRD-") and t, 20,
                        "the host's friend code in its hub")
        close_hub(host, window)

        # The sender types it into its own hub and becomes the host's friend.
        window, page = open_social_tab(sender, sender_pet, sender_port, pages)
        click_in_page(window, page, "#friendCodeInput")
        type_text(code)
        # The page takes the keys a little after xdotool sent them.
        wait_for(lambda: page.evaluate("document.getElementById('friendCodeInput').value") == code, 10,
                 f"the field to hold the typed code {code}")
        click_in_page(window, page, "#btnAddFriend")
        try:
            wait_for(lambda: page.evaluate("document.getElementById('friendTargetSelect').value") == host_run, 20,
                     "the host to show up as the sender's friend")
        except JourneyFailed as err:
            raise JourneyFailed(f"{err}; the hub says {page.text('hubToast')!r}")
        if page.evaluate("document.getElementById('friendDurationSelect').value") != "quick":
            raise JourneyFailed("the visit length does not start at the shortest one")
        wait_for(lambda: not page.evaluate("document.getElementById('btnTriggerVisit').disabled"), 10,
                 "the visit button to be ready")
        click_in_page(window, page, "#btnTriggerVisit")
        toast = wait_for(lambda: (t := page.text("hubToast")).startswith("Pet bricht zu") and t, 20,
                         "the hub to report the departure")
        close_hub(sender, window)

        # The sender's pet walks off: gone from the screen, away in its browser source.
        wait_for(lambda: (s := sender.obs_state()) and s.get("away") is True, 20,
                 "the sender's browser source to show the pet away")
        wait_for(lambda: changed_box(empty, Screen(), sender_area) is None, 10, "the sender's pet to leave the screen")

        # The guest arrives on the host's overlay and in its browser source.
        arrived = wait_for(lambda: (s := host.obs_state()) and s.get("guests") and s, 30,
                           "the guest in the host's browser source")
        guest_ids = [g.get("run_id") for g in arrived["guests"]]
        state_ids = [g.get("run_id") for g in arrived.get("guest_states", [])]
        if guest_ids != [sender_run] or state_ids != [sender_run]:
            raise JourneyFailed(f"the host's guests are {guest_ids} / {state_ids}, not the sender {sender_run}")
        guest = wait_for(lambda: changed_box(empty, Screen(), guest_strip), 15, "a second figure on the host's overlay")
        still_host = changed_box(empty, Screen(), host_area)
        if not still_host or abs(still_host[3] - host_pet[3]) > 4:
            raise JourneyFailed(f"the host's own pet left its place: {host_pet} -> {still_host}")

        # When the visit is over the sender's pet walks back to its place.
        wait_for(lambda: (s := sender.obs_state()) and s.get("away") is False, 90,
                 "the sender's pet to come back in its browser source")
        seen = []

        def pet_home():
            box = changed_box(empty, Screen(), sender_feet)
            seen.append(box)
            return box and abs(centre(box) - centre(sender_home)) <= 20 and box
        try:
            # Walking back in from the edge takes a while, and what the walk drew can
            # linger on the overlay for some seconds after it.
            back = wait_for(pet_home, 45, f"the sender's pet back at {sender_home}", interval_s=0.5)
        except JourneyFailed as err:
            raise JourneyFailed(f"{err}; last seen at {seen[-1]}")
        wait_for(lambda: (s := host.obs_state()) and s.get("guests") == [], 30, "the guest to go home")
        # Gone from the page, gone from the screen: nothing of the guest stays on the host's overlay.
        wait_for(lambda: changed_box(empty, Screen(), guest_strip) is None, 5, "the guest's place to be empty again")
        for app in (sender, host):
            if not app.running():
                raise JourneyFailed(f"an app ended: {app.output()}")
        print(f"{toast}\nguest drawn at {guest}; sender's pet {sender_pet} came back to {back}")
    finally:
        for page in pages:
            page.close()
        sender.stop()
        host.stop()
        bus.stop()
        server.stop()


if __name__ == "__main__":
    app_path, server_path = sys.argv[1], sys.argv[2]
    with journey_folder("visit") as folder:
        sys.exit(run_journey("visit", lambda: journey(app_path, server_path, Path(folder))))
