"""Journey: the tray. The menu the app exports over D-Bus lists the entries a
user sees; each switch, picked from the menu, sets its check mark, reaches the
pages (which store the new value in the store file) and changes what the user
sees: in ghost mode a click on the pet reaches the window below instead of
patting it, sleep mode puts the pet to sleep on the browser source, walking
makes it wander along the edge. Each switch is turned back off before the
next. "Beenden" ends the app with code 0.

    tray_journey.py APP SERVER WINDOW_HELPER
"""
import sys
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

from journey import App, clear_credential, GameServer, journey_folder, run_journey, run_token
from waiting import JourneyFailed, wait_for
from desktop import changed_box, click_at, HelperWindow, pointer_away, Screen, window_geometry, work_area
from tray import click_tray_entry, tray_entries, tray_layout, tray_layout_at

QUIT_ENTRY = "Beenden"
PAT_XP = 10


@dataclass
class Desk:
    """What the checks look at: the app, its server, the window below the overlay, the screen without the app."""
    app: App
    server: GameServer
    below: HelperWindow
    empty: Screen
    overlay: tuple[int, int, int, int]
    xp_before_ghost: int = 0

    def pet_box(self):
        """(x0, y0, x1, y1) of what the app draws on the screen; None while nothing shows."""
        return changed_box(self.empty, Screen(), self.overlay)


def stored(app: App, key: str):
    """The value of `key` in the configuration of the store file; None while it has none."""
    return ((app.store() or {}).get("config") or {}).get(key)


def ghost_seen(desk: Desk, on: bool) -> None:
    """In ghost mode a click on the pet reaches the window below and pats nothing; without it, it
    pats. The pat of the click after ghost mode is the only one since the click in ghost mode:
    a pat of that click would have reached the server before it."""
    token = run_token()
    xp_before = desk.server.run_of(token)["xp"]
    clicks_before = len(desk.below.clicks())
    x0, _, x1, y1 = wait_for(desk.pet_box, 20, "the pet on the screen")
    click_at((x0 + x1) // 2, y1 - 40, desk.app.overlay_window(), catches=not on)
    if on:
        desk.xp_before_ghost = xp_before
        wait_for(lambda: len(desk.below.clicks()) > clicks_before, 10, "a click on the ghost to reach the window below")
    else:
        wait_for(lambda: desk.server.run_of(token)["xp"] > xp_before, 20, "a click on the pet to pat it again")
    pointer_away()
    xp_after = desk.server.run_of(token)["xp"]
    reached_below = len(desk.below.clicks()) > clicks_before
    if not on and xp_after != desk.xp_before_ghost + PAT_XP:
        raise JourneyFailed(f"one pat since the click in ghost mode, but xp went {desk.xp_before_ghost} -> {xp_after}")
    if not on and reached_below:
        raise JourneyFailed(f"a click on the pet without ghost mode went to the window below: {desk.below.clicks()}")


def sleep_seen(desk: Desk, on: bool) -> None:
    wanted = "sleep" if on else "idle"
    wait_for(lambda: (desk.app.obs_state() or {}).get("status") == wanted, 20,
             f"the browser source to show the pet as '{wanted}'")


def walk_seen(desk: Desk, on: bool) -> None:
    if not on:
        return
    place_before = stored(desk.app, "posXPercent")
    x0, _, x1, _ = wait_for(desk.pet_box, 20, "the pet on the screen")

    def moved():
        box = desk.pet_box()
        return box and abs((box[0] + box[2]) // 2 - (x0 + x1) // 2) > 40
    wait_for(moved, 60, "the pet to walk along the edge")
    wait_for(lambda: stored(desk.app, "posXPercent") not in (None, place_before), 60,
             "the place where the walk ended in the store file")


@dataclass
class Switch:
    label: str
    key: str
    value_on: bool  # the stored value once the entry carries its check mark
    seen: Callable[[Desk, bool], None] | None  # what the user sees change; None when nothing shows here


SWITCHES = [
    Switch("Ghost-Modus (durchklickbar + transparent)", "ghostMode", True, ghost_seen),
    Switch("Schlafmodus", "sleepMode", True, sleep_seen),
    Switch("Gäste ausblenden", "hideGuests", True, None),  # no guests visit in this journey
    Switch("Sound aktiv", "muted", False, None),
    Switch("Taskleiste wandern", "walkEnabled", True, walk_seen),
]


def menu(bus_name: str) -> dict[str, tuple[int, int | None]]:
    return tray_entries(tray_layout_at(bus_name))


def flip(desk: Desk, bus_name: str, switch: Switch, on: bool) -> None:
    entry_id, _ = menu(bus_name)[switch.label]
    click_tray_entry(bus_name, entry_id)
    mark = 1 if on else 0
    wait_for(lambda: menu(bus_name).get(switch.label, (0, None))[1] == mark, 20,
             f"the check mark of '{switch.label}' to be {mark}")
    value = switch.value_on if on else not switch.value_on
    wait_for(lambda: stored(desk.app, switch.key) is value, 20,
             f"{switch.key}={value} in the store file")
    if switch.seen:
        switch.seen(desk, on)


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
        pointer_away()
        below.wait_drawn(wx + ww // 2, wy + wh - 10)
        empty = Screen()
        app.start()
        desk = Desk(app, server, below, empty, window_geometry(app.overlay_window()))
        bus_name, layout = wait_for(lambda: tray_layout(app.process.pid), 60, "the tray menu on D-Bus")
        entries = tray_entries(layout)
        for label in [s.label for s in SWITCHES] + [QUIT_ENTRY]:
            if label not in entries:
                raise JourneyFailed(f"tray menu lacks '{label}': {sorted(entries)}")
        marked = [s.label for s in SWITCHES if entries[s.label][1] != 0]
        if marked:
            raise JourneyFailed(f"checked at first start: {marked}")

        wait_for(lambda: (app.obs_state() or {}).get("status") == "idle", 60, "the pet to hatch")

        for switch in SWITCHES:
            flip(desk, bus_name, switch, on=True)
            flip(desk, bus_name, switch, on=False)
            if not app.running():
                raise JourneyFailed(f"the app ended after '{switch.label}': {app.output()}")

        click_tray_entry(bus_name, entries[QUIT_ENTRY][0])
        wait_for(lambda: not app.running(), 60, f"'{QUIT_ENTRY}' to end the app")
        if app.process.returncode != 0:
            raise JourneyFailed(f"'{QUIT_ENTRY}' ended the app with {app.process.returncode}, not 0")
    except JourneyFailed:
        print(app.log_text()[-2000:])
        raise
    finally:
        if below:
            below.close()
        app.stop()
        server.stop()


if __name__ == "__main__":
    app_path, server_path, helper_path = sys.argv[1], sys.argv[2], sys.argv[3]
    with journey_folder("tray") as folder:
        sys.exit(run_journey("tray", lambda: journey(app_path, server_path, helper_path, Path(folder))))
