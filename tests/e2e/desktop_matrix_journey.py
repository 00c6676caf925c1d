"""Journey: the pet on one of the desktops Linux streamers run. Started inside
tools/with-desktop.sh with that desktop's window manager, panel and
compositor (or none) on three monitors, each on an output of its own as on a
streamer's desk: the pet lives on the primary one (chosen by its name), whose
bottom edge holds a panel; a second one of another size stands left of it,
and a 320x200 one above the second. With one start of the app:

- the overlay docks on the pet's monitor along the top of the panel, across
  the monitor's whole width; a tiling window manager holds it floating, never
  tiled, and no window manager marks it as asking for attention;
- nothing black shows beside the pet (without a compositing manager the
  overlay is shaped to what it draws), and without a compositing manager no
  black block shows either from the start on, while the overlay is mapped,
  taken in and placed and draws its first frames; no border that the window
  manager draws shows around the overlay;
- a click on the pet pats it (the run's experience rises on the game server),
  a click beside it reaches the window below;
- a full-screen window on that monitor hides the overlay, and closing it
  brings the overlay back at its place; the log does not say at the start
  that other programs' windows cannot be seen;
- moved to the second monitor (as the hub's monitor setting does), the
  overlay goes there in one step, exactly to the rectangle the layout asks
  for: it never shows at the new place with the old size, or the other way
  round;
- moved on to the small monitor, it fills it, where the window manager
  first wanted it or not, and stays shown there: neither it nor the window
  manager's frame around it counts as another program's full-screen window;
  with the pointer off the overlay it lets clicks pass, while the page says
  the pet is dragged it takes the pointer, and lets it pass again after.

Each check that fails is reported and the journey goes on with the next one
where it can, so that one run shows everything a desktop gets wrong.

    desktop_matrix_journey.py APP SERVER WINDOW_HELPER PLACE_PROBE BLACK_BLOCK_PROBE [--late-window-manager]

With --late-window-manager the window manager is stopped while the app starts,
maps its overlay and places it, and goes on only then: it reads the overlay's
type, state and size hints as a busy machine lets it, after the app's first
placement.

The desktop's facts come from with-desktop.sh (VESK_DESKTOP_WM, ..._PANEL,
..._COMPOSITOR, ..._WM_PID); the monitors are named VESK-0, VESK-1 and VESK-2.
"""
import json
import os
import re
import signal
import subprocess
import sys
import time
from contextlib import contextmanager
from pathlib import Path

from desktop import catches_pointer, HelperWindow, paint_root, Screen, window_geometry, xdotool
from inspector import enable_inspector, PageInspector
from journey import App, clear_credential, GameServer, journey_folder, run_journey, run_token
from waiting import JourneyFailed, wait_for

PET_MONITOR = "VESK-0"
OTHER_MONITOR = "VESK-1"
SMALL_MONITOR = "VESK-2"
# What the app says at start where it cannot see other programs' windows.
UNSEEN_LINE = ("overlay: other programs' windows cannot be seen here, so a full-screen program does not hide "
               "the overlay")
# The overlay's height in the page's pixels, and the least it keeps on a low monitor (physical pixels).
OVERLAY_HEIGHT = 500
OVERLAY_MIN_WIDTH, OVERLAY_MIN_HEIGHT = 320, 200
# The highest strip a desktop reserves along the bottom of its whole work area, also on a
# monitor without a panel (fluxbox's toolbar counts only in _NET_WORKAREA).
OVERLAY_STRIP_MAX = 40

Rect = tuple[int, int, int, int]


class Findings:
    """What one desktop passes and fails. A failed check is written down and the journey
    goes on; the journey fails at its end when any check failed."""

    def __init__(self, desktop: str):
        self.desktop = desktop
        self.results: list[tuple[str, str | None]] = []

    def check(self, name: str, probe, timeout_s: float, what: str):
        """Waits for `probe` like wait_for; the value, or None when it never came."""
        try:
            value = wait_for(probe, timeout_s, what)
        except JourneyFailed as err:
            self.fail(name, str(err))
            return None
        self.results.append((name, None))
        return value

    def fail(self, name: str, why: str) -> None:
        print(f"{self.desktop}: FAILED {name}: {why}")
        self.results.append((name, why))

    def report(self) -> None:
        for name, why in self.results:
            print(f"  {'ok  ' if why is None else 'FAIL'} {name}")
        failed = [name for name, why in self.results if why is not None]
        if failed:
            raise JourneyFailed(f"{self.desktop} failed: {', '.join(failed)}")


def monitors() -> dict[str, Rect]:
    """The RandR monitors by name: (x, y, width, height)."""
    text = subprocess.run(["xrandr", "--listmonitors"], capture_output=True, text=True).stdout
    found = {}
    for match in re.finditer(r"^\s*\d+: [+*]*(\S+) (\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+)", text, re.M):
        name, w, h, x, y = match.groups()
        found[name] = (int(x), int(y), int(w), int(h))
    return found


def panel_on(monitor: Rect) -> int | None:
    """The top edge of a panel along the monitor's bottom edge, whoever made it (a window of
    the whole tree: a window manager may keep its panel in a frame): a low window at least
    half as wide as the monitor whose bottom is the monitor's."""
    mx, my, mw, mh = monitor
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    tops = []
    for match in re.finditer(r"\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)", tree):
        w, h, x, y = (int(v) for v in match.groups())
        if 8 <= h <= 80 and mw // 2 <= w <= mw + 4 and mx - 2 <= x <= mx + mw // 2 and abs(y + h - (my + mh)) <= 2:
            tops.append(y)
    return min(tops) if tops else None


def desktop_panel(panel: str, helper: str, monitor: Rect):
    """The panel along the bottom of the pet's monitor: the desktop's own, or (for a
    desktop that comes without one) the helper's dock window with its strut.
    Returns (its top edge on the screen, the helper to close or None)."""
    mx, my, mw, mh = monitor
    if panel != "none":
        return wait_for(lambda: panel_on(monitor), 30, f"the desktop's panel ({panel}) along the monitor's bottom"), None
    height = 36
    panel_window = HelperWindow(helper, "Leiste", mx, my + mh - height, mw, height, panel=True)
    return my + mh - height, panel_window


def desktop_size() -> tuple[int, int] | None:
    """The size of the desktop as the window manager sees it (_NET_DESKTOP_GEOMETRY)."""
    text = subprocess.run(["xprop", "-root", "_NET_DESKTOP_GEOMETRY"], capture_output=True, text=True).stdout
    numbers = [int(n) for n in re.findall(r"\d+", text.split("=", 1)[-1])] if "=" in text else []
    return (numbers[0], numbers[1]) if len(numbers) >= 2 else None


def overlay_geometry(app: App) -> Rect | None:
    """The overlay's (x, y, width, height) while it is shown."""
    window = app.overlay_window()
    if not window:
        return None
    try:
        return window_geometry(window)
    except JourneyFailed:  # hidden or gone between the search and the query
        return None


def expected_place(monitor: Rect, scale: float) -> Rect:
    """Where the overlay belongs on a monitor docked to the bottom: across the work area's
    width, standing on a panel along the bottom when there is one, never above the top."""
    mx, my, mw, mh = monitor
    bottom = panel_on(monitor) or my + mh
    height = min(round(OVERLAY_HEIGHT * scale), max(bottom - my, OVERLAY_MIN_HEIGHT))
    return mx, max(bottom - height, my), max(mw, OVERLAY_MIN_WIDTH), height


def asked_place(app: App, name: str) -> Rect | None:
    """The rectangle the app's last placement on the monitor `name` asked for (its log line's
    req=(x,y wxh))."""
    found = re.findall(rf"apply_overlay_layout: .* mon={re.escape(name)} .* req=\((-?\d+),(-?\d+) (\d+)x(\d+)\)",
                       app.log_text())
    return tuple(int(v) for v in found[-1]) if found else None  # type: ignore[return-value]


def docked(app: App, monitor: Rect, scale: float, exact_on: str | None = None) -> Rect | None:
    """The overlay's place once it is where it belongs on `monitor`. With `exact_on` (the
    monitor's name): exactly the rectangle the app asked for there, which lies across the
    monitor's width at its bottom edge (or above a strip the desktop reserves along the
    bottom of its work area). Else standing on a panel, whose border may take a pixel or two
    that its window does not show."""
    place = overlay_geometry(app)
    if not place:
        return None
    x, y, w, h = expected_place(monitor, scale)
    if exact_on:
        asked = asked_place(app, exact_on)
        mx, my, mw, mh = monitor
        on_monitor = asked and (asked[0], asked[2]) == (x, w) and my <= asked[1] and \
            y + h - OVERLAY_STRIP_MAX <= asked[1] + asked[3] <= my + mh
        return place if on_monitor and place == asked else None
    return place if (place[0], place[2]) == (x, w) and abs(place[1] + place[3] - (y + h)) <= 2 else None


class PlaceRecord:
    """Every place the overlay (or the window manager's frame around it) takes from now
    on, from the X server's configure events (place_probe)."""

    def __init__(self, probe: str, window: str):
        self.process = subprocess.Popen([probe, window], stdout=subprocess.PIPE, text=True)
        first = self.process.stdout.readline().split()
        if not first or first[0] != "ready":
            raise JourneyFailed(f"place_probe did not start: {first}")
        self.start: Rect = tuple(int(v) for v in first[1:5])  # type: ignore[assignment]

    def stop(self) -> list[tuple[int, int, int, int, int]]:
        """Each place with the milliseconds since the record started when it was taken."""
        self.process.terminate()
        text = self.process.communicate(timeout=10)[0]
        return [tuple(int(v) for v in line.split()[1:6]) for line in text.splitlines()  # type: ignore[misc]
                if line.startswith("place ")]


class BlackBlockRecord:
    """Every frame of an area of the screen from now on, read for a black block
    (black_block_probe)."""

    def __init__(self, probe: str, area: Rect):
        self.process = subprocess.Popen([probe, *(str(v) for v in area)], stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.end()
            raise JourneyFailed("black_block_probe did not start")

    def stop(self) -> dict:
        """What the frames held: block_frames (frames with a black block), first_block_ms, ..."""
        self.process.terminate()
        text = self.process.communicate(timeout=30)[0]
        summary = [line for line in text.splitlines() if line.startswith("summary ")]
        if not summary:
            raise JourneyFailed(f"black_block_probe gave no summary: {text[-500:]}")
        return json.loads(summary[0].split(" ", 1)[1])

    def end(self) -> None:
        """Ends the probe where the journey stops before it is read."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate(timeout=30)


def mixed_places(start: Rect, places: list[tuple[int, int, int, int, int]]) -> list[tuple[Rect, int]]:
    """The places on the way from `start` to the last one that show the window with the new
    position and the old size, or the old position and the new size, each with how long
    (milliseconds) it stood until the next place."""
    if not places:
        return []
    end = places[-1][:4]
    mixed = []
    for i, (x, y, w, h, at_ms) in enumerate(places[:-1]):
        p = (x, y, w, h)
        if ((p[:2] == end[:2] and p[2:] == start[2:]) or (p[:2] == start[:2] and p[2:] == end[2:])) \
                and p not in (start, end):
            mixed.append((p, places[i + 1][4] - at_ms))
    return mixed


def process_state(pid: int) -> str:
    """The one-letter state of a process (R, S, T for stopped, ...), "" when it is gone."""
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return ""


@contextmanager
def window_manager_stopped(pid: int):
    """The window manager stopped (SIGSTOP) inside the block: it reads nothing of the windows
    meanwhile, and what it reads when it goes on is their state of then."""
    os.kill(pid, signal.SIGSTOP)
    try:
        wait_for(lambda: process_state(pid) == "T", 10, f"the window manager ({pid}) to stop")
        yield
    finally:
        os.kill(pid, signal.SIGCONT)


def start_with_late_window_manager(app: App) -> None:
    """Starts the app while the window manager is stopped, and lets it go on once the app has
    shown (for the X server: asked to map) and placed its overlay."""
    pid_text = os.environ.get("VESK_DESKTOP_WM_PID", "")
    if not pid_text:
        raise JourneyFailed("--late-window-manager needs a window manager started by with-desktop.sh")
    with window_manager_stopped(int(pid_text)):
        app.start(wait_for_overlay=False)
        # The overlay never reaches its place meanwhile, so the app places it again (its watcher
        # checks the place every second or so): by the second placement the first one's requests
        # have reached the X server.
        wait_for(lambda: app.log_text().count("apply_overlay_layout: ") >= 2, 120,
                 "the app to place its overlay twice")
    wait_for(app.overlay_window, 120, "the overlay window to show")


def attention_asked(window: str) -> bool:
    """Whether the window manager marks the window as asking for attention."""
    state = subprocess.run(["xprop", "-id", window, "_NET_WM_STATE"], capture_output=True, text=True).stdout
    return "_NET_WM_STATE_DEMANDS_ATTENTION" in state


# Window managers that keep a window on the monitor it belongs to whatever place it asks for.
KEEPS_WINDOWS_ON_THEIR_MONITOR = {
    "herbstluftwm": "it keeps a floating window on the monitor that shows its tag (24 pixels of it at least)",
}

# How each tiling window manager says that it holds a window floating.
FLOATING = {
    "i3": lambda window: "= 1" in subprocess.run(["xprop", "-id", window, "I3_FLOATING_WINDOW"],
                                                 capture_output=True, text=True).stdout,
    "bspwm": lambda window: subprocess.run(["bspc", "query", "-N", "-n", f"{int(window):#x}.floating"],
                                           capture_output=True).returncode == 0,
    "herbstluftwm": lambda window: subprocess.run(
        ["herbstclient", "attr", f"clients.{int(window):#x}.floating"],
        capture_output=True, text=True).stdout.strip() == "true",
}


def check_held_as_asked(findings: Findings, app: App, wm: str, when: str) -> None:
    """A tiling window manager holds the overlay floating (it decides so when it maps the
    window, for as long as the window is shown); no window manager marks it as asking for
    attention (a mark that kwin sets when it maps the window, and the app withdraws once it
    has seen the map: it may take the busy app a moment, and a mark left stays)."""
    window = app.overlay_window()
    if not window:
        findings.fail(f"held as asked {when}", "the overlay is not shown")
        return
    if wm in FLOATING:
        findings.check(f"{wm} holds the overlay floating {when}", lambda: FLOATING[wm](window), 20,
                       f"{wm} to hold the overlay {window} floating, not tiled")
    findings.check(f"no attention asked {when}", lambda: not attention_asked(window), 20,
                   f"_NET_WM_STATE of {window} without _NET_WM_STATE_DEMANDS_ATTENTION")


def pet_on_screen(app: App, page: PageInspector) -> Rect | None:
    """The pet's avatar box on the screen, as the overlay page has it now."""
    geometry = overlay_geometry(app)
    box = page.evaluate("(() => { const r = document.getElementById('avatarContainer').getBoundingClientRect();"
                        " return [r.left, r.top, r.width, r.height, window.devicePixelRatio || 1]; })()")
    if not geometry or not box or box[2] <= 0:
        return None
    left, top, width, height, ratio = box
    return (geometry[0] + int(left * ratio), geometry[1] + int(top * ratio),
            int(width * ratio), int(height * ratio))


def last_click_through(app: App) -> str | None:
    """The overlay's click-through as last switched: "true" lets clicks pass, "false" catches them."""
    found = re.findall(r"set_ignore_cursor_events\((true|false)\)", app.log_text())
    return found[-1] if found else None


def pointer_makes(app: App, x: int, y: int, passes: bool) -> bool:
    """Moves the pointer there; true once the overlay lets clicks pass there, or catches them."""
    want = "true" if passes else "false"
    xdotool("mousemove", str(x), str(y))
    return last_click_through(app) == want


def black_beside(before: Screen, shot: Screen, area: Rect, pet: Rect) -> int:
    """How many pixels of `area` outside the pet's rectangle (with a margin) turned black
    since `before` (a compositing manager may show the desktop itself black)."""
    ax, ay, aw, ah = area
    px, py, pw, ph = pet
    margin = 24
    count = 0
    for y in range(max(ay, 0), min(ay + ah, shot.height), 4):
        for x in range(max(ax, 0), min(ax + aw, shot.width), 4):
            if px - margin <= x < px + pw + margin and py - margin <= y < py + ph + margin:
                continue
            if sum(shot.pixel(x, y)) < 30 and sum(before.pixel(x, y)) >= 30:
                count += 1
    return count


def border_along(before: Screen, shot: Screen, place: Rect, color: str) -> int:
    """How many pixels along the window's top, left and right edges, a few pixels to either
    side (a compositing manager may draw a border shifted into the window), have turned to a
    border colour (#rrggbb) since `before` (other windows have borders of their own). The
    bottom edge stands on the panel, along which the window below has its own."""
    want = tuple(int(color[i:i + 2], 16) for i in (1, 3, 5))

    def bordered(screen: Screen, sx: int, sy: int) -> bool:
        return all(abs(a - b) <= 40 for a, b in zip(screen.pixel(sx, sy), want))

    x, y, w, h = place
    reach = 4
    spots = [(sx, sy) for sy in range(y - reach, y + reach) for sx in range(x, x + w, 2)]
    spots += [(sx, sy) for sx in (*range(x - reach, x + reach), *range(x + w - reach, x + w + reach))
              for sy in range(y, y + h - reach, 2)]
    return sum(1 for sx, sy in spots if 0 <= sx < shot.width and 0 <= sy < shot.height
               and bordered(shot, sx, sy) and not bordered(before, sx, sy))


def move_to_monitor(app: App, page: PageInspector, probe: str, findings: Findings, name: str,
                    monitor: Rect, scale: float, check_one_step: bool, exact: bool) -> bool:
    """Moves the pet to another monitor as the hub's setting does (a `config-updated`
    event with the new target) and checks where the overlay goes and how (with `exact`,
    to the very rectangle asked for); true once it stands there."""
    size = desktop_size()
    mx, my, mw, mh = monitor
    if findings.desktop in KEEPS_WINDOWS_ON_THEIR_MONITOR:
        print(f"{findings.desktop}: skipped the move to {name}: "
              f"{KEEPS_WINDOWS_ON_THEIR_MONITOR[findings.desktop]}")
        return False
    if size and (mx + mw > size[0] or my + mh > size[1]):
        # Xvfb gives the monitors beside the first one no output of their own, and toolkits that
        # count only monitors with an output (GDK, and so xfwm4) see a smaller desktop without them.
        print(f"{findings.desktop}: skipped the move to {name}: the window manager's desktop is {size}")
        return False
    window = app.overlay_window()
    if not window:
        findings.fail(f"overlay on {name}", "the overlay is not shown")
        return False
    record = PlaceRecord(probe, window)
    page.evaluate(f"window.__vesk.emit('config-updated', {{targetMonitor: {json.dumps(name)}}})")
    place = findings.check(f"docked on {name}{' exactly' if exact else ''}",
                           lambda: docked(app, monitor, scale, name if exact else None), 30,
                           f"the overlay across {name} {monitor} at its bottom: {expected_place(monitor, scale)}"
                           f"{', where the app asked' if exact else ''}")
    places = record.stop()
    print(f"{name}: from {record.start} by way of {places}")
    if place is None:
        print("overlay at", overlay_geometry(app), "after", places, "asked for", asked_place(app, name))
    elif check_one_step:
        wrong = mixed_places(record.start, places)
        if wrong:
            findings.fail(f"one step to {name}", f"from {record.start} by way of {wrong} (place, ms)")
        else:
            findings.results.append((f"one step to {name}", None))
    return place is not None


def stays_shown(app: App, page: PageInspector, findings: Findings, name: str, hides_before: int,
                park: tuple[int, int]) -> None:
    """The overlay, filling a monitor exactly, is never taken (nor the window manager's frame
    around it) for another program's full-screen window: from the move on, the log has no
    'fullscreen_hide'. The watcher's ticks since show in what the overlay does with the
    pointer, from its input shape: with the pointer parked at `park`, off the overlay, clicks
    pass through it; while the page says the pet is dragged, the overlay takes the pointer
    (to follow the drag wherever the pointer is), and once the drag ends it lets it pass
    again."""
    window = app.overlay_window()
    if not window:
        findings.fail(f"stays shown on {name}", "the overlay is not shown")
        return
    xdotool("mousemove", str(park[0]), str(park[1]))
    for what, active, catches in (("the pointer off it", None, False), ("dragging", "true", True),
                                  ("the drag ended", "false", False)):
        if active:
            page.evaluate(f"window.__vesk.invoke('set_dragging', {{active: {active}}}).then(() => true)")
        verb = "takes" if catches else "lets pass"
        if not findings.check(f"the overlay on {name} {verb} the pointer ({what})",
                              lambda: catches_pointer(window) == catches, 30,
                              f"the overlay's input shape {'not ' if catches else ''}empty ({what})"):
            return
    hides = [line for line in app.log_text().splitlines() if "fullscreen_hide" in line][hides_before:]
    if hides:
        findings.fail(f"stays shown on {name}",
                      f"{len(hides)} 'fullscreen_hide' lines since the move: {' | '.join(hides)[:600]}")
    else:
        findings.results.append((f"stays shown on {name}", None))


def journey(app_binary: str, server_binary: str, helper: str, probe: str, black_probe: str, work: Path,
            late_window_manager: bool) -> None:
    wm = os.environ.get("VESK_DESKTOP_WM", "?")
    panel = os.environ.get("VESK_DESKTOP_PANEL", "none")
    compositor = os.environ.get("VESK_DESKTOP_COMPOSITOR", "?")
    print(f"desktop: {wm}, panel {panel}, compositor {compositor}"
          f"{', window manager late' if late_window_manager else ''}")
    findings = Findings(wm)
    screens = wait_for(lambda: (m := monitors()) and SMALL_MONITOR in m and m, 10, "the three monitors")
    monitor = screens[PET_MONITOR]
    mx, my, mw, mh = monitor
    paint_root()
    clear_credential()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=2)
    server.start()
    app = App(app_binary, work / "home", server.url)
    app.point_at_server()
    app.dock_on(PET_MONITOR)
    inspector_port = enable_inspector(app)
    helpers: list[HelperWindow] = []
    first_frames: BlackBlockRecord | None = None
    started = time.monotonic()
    try:
        panel_top, panel_window = desktop_panel(panel, helper, monitor)
        if panel_window:
            helpers.append(panel_window)
        below = HelperWindow(helper, "Fenster darunter", mx + 40, my + mh // 3, mw - 80, panel_top - my - mh // 3)
        helpers.append(below)
        xdotool("mousemove", str(mx + 5), str(my + 5))
        # The desktop as it shows before the app: the window below drawn white.
        below_x, below_y = mx + mw // 2, (my + mh // 3 + panel_top) // 2
        before = wait_for(lambda: (shot := Screen()) and sum(shot.pixel(below_x, below_y)) > 700 and shot,
                          20, "the window below on the screen")

        # Without a compositing manager a see-through window shows black wherever its shape
        # does not cut it away: watched from before the start through the first frames.
        first_frames = BlackBlockRecord(black_probe, (mx, my, mw, panel_top - my)) if compositor == "none" else None
        if late_window_manager:
            start_with_late_window_manager(app)
        else:
            app.start()
        page = PageInspector(inspector_port, "index.html")
        scale = page.evaluate("window.devicePixelRatio || 1")
        place = findings.check("docked above the panel", lambda: docked(app, monitor, scale), 30,
                               f"the overlay across {PET_MONITOR} {monitor} standing on the panel at y={panel_top}")
        if place is None:
            print("overlay at", overlay_geometry(app))
        check_held_as_asked(findings, app, wm, "after the start")
        wait_for(lambda: (s := app.obs_state()) and s.get("raw_status") != "egg", 60, "the pet to hatch")
        ox, oy, ow, oh = wait_for(lambda: overlay_geometry(app), 10, "the overlay shown")
        pet = wait_for(lambda: pet_on_screen(app, page), 30, "the pet on the overlay page")
        if first_frames:
            frames = first_frames.stop()
            if frames["block_frames"]:
                findings.fail("no black block in the first frames",
                              f"{frames['block_frames']} of {frames['frames']} frames from "
                              f"{frames['first_block_ms']} to {frames['last_block_ms']} ms after the start "
                              f"held a black block (at most {frames['most_black_px']} black pixels "
                              f"of {frames['area_px']})")
            else:
                findings.results.append(("no black block in the first frames", None))
        token = run_token()
        xp_before = server.run_of(token)["xp"]

        # What the screen shows beside the pet: the window below and the desktop, nothing black.
        def nothing_black():
            return black_beside(before, Screen(), (ox, oy, ow, oh), pet_on_screen(app, page) or pet) == 0
        if not findings.check("nothing black beside the pet", nothing_black, 20,
                              "the overlay to show nothing black beside the pet"):
            subprocess.run(["import", "-window", "root", f"/tmp/vesk-black-{wm}.png"], check=False)
        border_color = os.environ.get("VESK_DESKTOP_BORDER_COLOR", "")
        if border_color:
            findings.check("no border around the overlay",
                           lambda: border_along(before, Screen(), (ox, oy, ow, oh), border_color) == 0, 20,
                           f"no pixel of {wm}'s border colour {border_color} along the overlay's edges")

        px, py, pw, ph = pet_on_screen(app, page) or pet
        print(f"overlay {(ox, oy, ow, oh)}, pet {px},{py} {pw}x{ph}")
        if findings.check("pointer over the pet catches clicks",
                          lambda: pointer_makes(app, px + pw // 2, py + ph * 2 // 3, passes=False), 20,
                          f"the overlay to catch clicks at {px + pw // 2},{py + ph * 2 // 3}"):
            xdotool("click", "1")
            findings.check("a click pats the pet", lambda: server.run_of(token)["xp"] > xp_before, 20,
                           "the pat to raise the run's experience")

        beside_x = ox + 60 if px - ox > 200 else ox + ow - 60
        beside_y = min(oy + oh, panel_top) - 60
        if findings.check("pointer beside the pet lets clicks pass",
                          lambda: pointer_makes(app, beside_x, beside_y, passes=True), 20,
                          f"the overlay to let clicks pass at {beside_x},{beside_y}"):
            xdotool("click", "1")
            findings.check("a click beside the pet reaches the window below",
                           lambda: any(c.startswith("click ") for c in below.clicks()), 20,
                           f"the click at {beside_x},{beside_y} to reach the window below")

        game = HelperWindow(helper, "Vollbild-Spiel", mx + 100, my + 100, 800, 600, fullscreen=True)
        helpers.append(game)
        hidden = findings.check("a full-screen window hides the overlay",
                                lambda: "fullscreen_hide: " in app.log_text() and overlay_geometry(app) is None, 30,
                                "the log line 'fullscreen_hide: ' and the overlay hidden")
        game.close()
        helpers.remove(game)
        if hidden:
            # Said at the start, and wrong wherever a full-screen window hides the overlay.
            if UNSEEN_LINE in app.log_text():
                findings.fail("the log does not say other windows go unseen", f"the log says '{UNSEEN_LINE}'")
            else:
                findings.results.append(("the log does not say other windows go unseen", None))
            if findings.check("closing it brings the overlay back",
                              lambda: "fullscreen_show" in app.log_text() and docked(app, monitor, scale), 30,
                              "the log line 'fullscreen_show' and the overlay back at its place"):
                check_held_as_asked(findings, app, wm, "shown again")

        move_to_monitor(app, page, probe, findings, OTHER_MONITOR, screens[OTHER_MONITOR], scale,
                        check_one_step=True, exact=True)
        hides_before = app.log_text().count("fullscreen_hide")
        if move_to_monitor(app, page, probe, findings, SMALL_MONITOR, screens[SMALL_MONITOR], scale,
                           check_one_step=False, exact=False):
            stays_shown(app, page, findings, SMALL_MONITOR, hides_before, (mx + mw // 2, my + 5))
        if not app.running():
            findings.fail("the app runs on", app.output())
        print(f"{wm}: {time.monotonic() - started:.1f} s")
        findings.report()
    except JourneyFailed:
        print(app.log_text()[-3000:])
        raise
    finally:
        if first_frames:
            first_frames.end()
        for window in reversed(helpers):
            window.close()
        app.stop()
        server.stop()


if __name__ == "__main__":
    app_path, server_path, helper_path, probe_path, black_probe_path = sys.argv[1:6]
    late = "--late-window-manager" in sys.argv[6:]
    name = f"desktop_{os.environ.get('VESK_DESKTOP_WM', 'unknown')}"
    with journey_folder(name) as folder:
        sys.exit(run_journey(name, lambda: journey(app_path, server_path, helper_path, probe_path,
                                                   black_probe_path, Path(folder), late)))
