"""Journey: the overlay draws what the page shows and nothing else. After each
motion, fade and setting a user goes through (the egg wobbling in ghost mode
from the start, hatching, the hover buttons fading in and out, pats and
their speech bubbles, drags, a walk, ghost mode, opacity 65 %, sleep, upside
down, the top edge and back), once the page says nothing moves any more but
its idle loop and the window has shown two frames after that, the overlay
window's own pixels (ARGB, as the compositing manager takes them) are held
against the boxes of the elements the page shows at that moment, read from
the page: every pixel of some alpha lies inside one of them (nothing left
where content was, however faint). The pet's solid pixels number what its
pack's pictures give at that size (no copy, smear or part-transparent pixels
piled up), ghost mode and opacity show the alpha they ask for, and hover
buttons that show are drawn. Short steps run several times, and a second
round runs with busy loops beside the app.

    drawing_journey.py APP SERVER WINDOW_PIXELS DAMAGE_PROBE
"""
import json
import re
import subprocess
import sys
import time
from pathlib import Path

from desktop import paint_root, pointer_away, window_geometry, xdotool
from inspector import enable_inspector, PageInspector
from journey import (App, clear_credential, GameServer, journey_folder, OVERLAY_TITLE,
                     run_journey)
from overlay_content import page_content, union_box
from overlay_view import open_hub_from_overlay
from page_clicks import click_in_page
from tray import click_tray_entry, tray_entries, tray_layout, tray_layout_at
from waiting import JourneyFailed, wait_for

GHOST_ENTRY = "Ghost-Modus (durchklickbar + transparent)"
WALK_ENTRY = "Taskleiste wandern"
SLEEP_ENTRY = "Schlafmodus"
GHOST_OPACITY = 0.35

VISIBLE_ALPHA = 8  # a pixel of this alpha or more is drawn content
STRAY_PX = 8  # drawn pixels allowed outside every box the page names (edges that round outwards)
ALPHA_SLACK = 16  # the 99th percentile alpha of the pet against the asked opacity
SOLID_RATIO = 0.03  # solid pixels of the pet against the pack's pictures
HOVER_SOLID_SHARE = 0.25  # of the hover buttons' box that must be drawn solid
DOZING_AREA = 1.03 * 0.95  # the sleeping pet's scale, halfway through a breath
# The most visible pixels a frame may hold while the app starts: the egg and its first bubble with
# their shadows (a window-wide block while the engine starts holds some 300,000 to 960,000).
START_VISIBLE_PX = 120_000
FRAMES_PER_CHECK = 2
REPEATS = 2  # rounds of the short steps on a quiet machine
LOADED_REPEATS = 1  # and with busy loops beside the app
BUSY_LOOPS = 4
STARTED = time.monotonic()

PACK = Path(__file__).resolve().parents[2] / "assets" / "packs" / "alpha-chibi"
PET_PICTURES = ["body.png", "head.png", "hair.png", "eyes_open.png", "mouth_closed.png"]
EGG_PICTURES = ["egg.png"]
AVATAR_PX = 192


class BusyLoops:
    """Loops that keep every core busy beside the app while a round of steps runs."""

    def __init__(self, count: int):
        self.loops = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(count)]

    def stop(self) -> None:
        for loop in self.loops:
            loop.kill()
            loop.wait()


class Overlay:
    """The overlay window, read through window_pixels, against what its page says it shows."""

    def __init__(self, app: App, page: PageInspector, probe: str, damage_probe: str, work: Path):
        self.page = page
        self.probe = probe
        self.damage_probe = damage_probe
        self.work = work
        self.window = wait_for(app.overlay_window, 30, "the overlay window")
        self.grabs = 0
        self.solid_cache: dict[tuple, int] = {}

    def shown(self) -> dict:
        return page_content(self.page)

    def grab(self, name: str) -> str:
        self.grabs += 1
        path = str(self.work / f"{self.grabs:03d}-{name}.pam")
        subprocess.run([self.probe, "grab", self.window, path], check=True, timeout=30)
        return path

    def repainted(self) -> None:
        """Returns once the window has shown a new frame (the idle loop draws several a second)."""
        line = subprocess.run([self.damage_probe, self.window, "20", "1"], capture_output=True, text=True,
                              timeout=60).stdout
        if not re.search(r"events=[1-9]", line):
            raise JourneyFailed(f"the overlay showed no new frame within 20 s: {line.strip()}")

    def settle(self, row: str) -> None:
        """Waits until nothing on the page moves but the idle loop, then for two frames shown after that."""
        wait_for(lambda: self.shown()["settled"], 60, f"{row}: the overlay to come to rest", interval_s=0.1)
        self.repainted()
        self.repainted()

    def solid_px(self, pictures: list[str], opacity: float) -> int:
        key = (tuple(pictures), opacity)
        if key not in self.solid_cache:
            out = subprocess.run([self.probe, "solid", str(AVATAR_PX), str(opacity), *[str(PACK / p) for p in pictures]],
                                 capture_output=True, text=True, timeout=30, check=True).stdout
            self.solid_cache[key] = int(out.split("solid_px=")[1])
        return self.solid_cache[key]

    def hover_share(self, path: str, box: list[int]) -> float:
        """The share of `box` (x0, y0, x1, y1) that the frame at `path` shows solid."""
        header, pixels = Path(path).read_bytes().split(b"ENDHDR\n", 1)
        width = int(re.search(rb"WIDTH (\d+)", header).group(1))
        x0, y0, x1, y1 = box
        solid = sum(1 for row in range(y0, y1) for col in range(x0, x1) if pixels[(row * width + col) * 4 + 3] >= 128)
        return solid / max((x1 - x0) * (y1 - y0), 1)

    def check(self, row: str, opacity: float | None = None, pictures: list[str] = PET_PICTURES,
              area: float = 1.0, hover: bool = False) -> list[str]:
        """What the window shows beyond what the page shows, once the overlay has come to rest;
        empty when nothing."""
        self.settle(row)
        slug = re.sub(r"[^a-z0-9]+", "-", row.lower())
        problems: list[str] = []
        expected = round(self.solid_px(pictures, 1.0 if opacity is None else opacity) * area)
        for _ in range(FRAMES_PER_CHECK):
            before = self.shown()
            path = self.grab(slug)
            after = self.shown()
            pet = union_box(before["pet"], after["pet"]) or [0, 0, 0, 0]
            boxes = [",".join(map(str, b)) for b in [pet, *before["boxes"], *after["boxes"]]]
            out = subprocess.run([self.probe, "content", path, str(VISIBLE_ALPHA), *boxes],
                                 capture_output=True, text=True, timeout=60, check=True).stdout
            result = json.loads(out)
            print(f"{time.monotonic() - STARTED:6.1f} s {row}: {out.strip()} bubble={after['bubble']!r}")
            found = []
            if result["stray"] > STRAY_PX:
                found.append(f"{result['stray']} px drawn where the page shows nothing (within {result['stray_box']})")
            if abs(result["pet_solid"] / expected - 1) > SOLID_RATIO:
                found.append(f"{result['pet_solid']} solid px of the pet where its pack's pictures give {expected}")
            if opacity is not None and abs(result["pet_alpha_p99"] - round(opacity * 255)) > ALPHA_SLACK:
                found.append(f"the pet's alpha {result['pet_alpha_p99']} where opacity {opacity:.0%} gives"
                             f" {round(opacity * 255)}")
            if hover:
                box = after["hover"]
                share = self.hover_share(path, box) if box else 0.0
                if share < HOVER_SOLID_SHARE:
                    found.append(f"hover buttons: {share:.0%} of their box {box} drawn")
            if found:
                problems += [f"{row}: {p} ({Path(path).name})" for p in found]
                break
            self.repainted()
        return problems


def stored(app: App, key: str):
    return ((app.store() or {}).get("config") or {}).get(key)


def flip_tray(app: App, bus_name: str, label: str, key: str, on: bool) -> None:
    entry_id, mark = tray_entries(tray_layout_at(bus_name))[label]
    if mark != int(on):
        click_tray_entry(bus_name, entry_id)
    wait_for(lambda: stored(app, key) is on, 20, f"{key}={on} in the store file")


def app_windows(app: App) -> list[str]:
    """The app's shown windows, its open pop-up lists included."""
    return xdotool("search", "--all", "--onlyvisible", "--pid", str(app.process.pid), "--name", "").split()


def status(app: App) -> str:
    return (app.obs_state() or {}).get("status", "")


def pet_center(overlay: Overlay) -> tuple[int, int]:
    x0, y0, x1, y1 = wait_for(lambda: overlay.shown()["pet"], 20, "the pet's box")
    wx, wy, _, _ = window_geometry(overlay.window)
    return wx + (x0 + x1) // 2, wy + (y0 + y1) // 2


def point_at_pet(overlay: Overlay) -> None:
    """Rests the pointer on the pet until the page says it is over the pet's dock (the window lets
    the pointer through until the native side has taken the pet's rectangle)."""
    x, y = pet_center(overlay)
    nudge = [0]

    def hovered() -> bool:
        nudge[0] ^= 1
        xdotool("mousemove", str(x + nudge[0]), str(y))
        return overlay.shown()["hovered"]

    wait_for(hovered, 30, "the pointer over the pet", interval_s=0.2)


def hover_fade(overlay: Overlay, label: str) -> list[str]:
    point_at_pet(overlay)
    wait_for(lambda: overlay.shown()["hover"], 20, "the hover buttons to show")
    problems = overlay.check(f"hover buttons shown{label}", hover=True)
    pointer_away()
    return problems + overlay.check(f"hover buttons faded out{label}")


def pat(overlay: Overlay, label: str) -> list[str]:
    click_in_page(overlay.window, overlay.page, "#avatarContainer")
    wait_for(lambda: not overlay.shown()["settled"], 20, "the pat's reaction")
    problems = overlay.check(f"pat{label}")
    pointer_away()
    return problems + overlay.check(f"pat, pointer away{label}")


def feed(overlay: Overlay, button: str, label: str) -> list[str]:
    """A click on one of the hover buttons; the first like and the first subscription bring a
    milestone's speech bubble, which is checked while it shows and after it has gone."""
    point_at_pet(overlay)
    wait_for(lambda: overlay.shown()["hover"], 20, "the hover buttons to show")
    click_in_page(overlay.window, overlay.page, f"#{button}")
    wait_for(lambda: overlay.shown()["bubble"], 20, f"{button}: the milestone's speech bubble")
    pointer_away()
    problems = overlay.check(f"{button} with its bubble{label}")
    wait_for(lambda: not overlay.shown()["bubble"], 30, f"{button}: the speech bubble to go")
    return problems + overlay.check(f"{button}, bubble gone{label}")


def drag(overlay: Overlay, app: App, label: str) -> list[str]:
    """A real drag by 300 px towards the middle of the window: press on the pet, move sideways in
    steps, each once the dock has followed the one before, release."""
    before = stored(app, "posXPercent")
    point_at_pet(overlay)
    x, y = pet_center(overlay)
    wx, _, ww, _ = window_geometry(overlay.window)
    dx = 300 if x < wx + ww // 2 else -300
    dock_left = "document.getElementById('petDock').style.left"
    xdotool("mousedown", "1")
    wait_for(lambda: overlay.page.evaluate("document.getElementById('avatarContainer').matches(':active')"), 10,
             "the press on the pet")
    steps = 8
    for step in range(1, steps + 1):
        left = overlay.page.evaluate(dock_left)
        xdotool("mousemove", str(x + dx * step // steps), str(y))
        wait_for(lambda: overlay.page.evaluate(dock_left) != left, 10, "the dock to follow the pointer",
                 interval_s=0.05)
    xdotool("mouseup", "1")
    pointer_away()
    wait_for(lambda: stored(app, "posXPercent") not in (None, before), 20, "the dragged place in the store file")
    return overlay.check(f"drag by {dx} px{label}")


def ghost(overlay: Overlay, app: App, bus_name: str, label: str) -> list[str]:
    flip_tray(app, bus_name, GHOST_ENTRY, "ghostMode", True)
    problems = overlay.check(f"ghost mode switched on{label}", opacity=GHOST_OPACITY)
    flip_tray(app, bus_name, GHOST_ENTRY, "ghostMode", False)
    return problems + overlay.check(f"ghost mode switched off{label}", opacity=1.0)


def walk(overlay: Overlay, app: App, bus_name: str, label: str) -> list[str]:
    flip_tray(app, bus_name, WALK_ENTRY, "walkEnabled", True)
    wait_for(lambda: status(app) == "walk", 60, "the pet to set off on a walk")
    wait_for(lambda: status(app) == "idle", 60, "the walk to end")
    flip_tray(app, bus_name, WALK_ENTRY, "walkEnabled", False)
    return overlay.check(f"walk{label}")


def short_steps(overlay: Overlay, app: App, bus_name: str, repeats: int, label: str) -> list[str]:
    problems: list[str] = []
    for i in range(repeats):
        problems += hover_fade(overlay, label)
        problems += pat(overlay, label)
        problems += drag(overlay, app, label)
        problems += ghost(overlay, app, bus_name, label)
    return problems


def journey(app_binary: str, server_binary: str, probe: str, damage_probe: str, work: Path) -> None:
    clear_credential()
    paint_root()
    pointer_away()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=30)
    server.start()
    app = App(app_binary, work / "home", server.url)
    app.env["XDG_CACHE_HOME"] = str(work / "home" / "cache")  # a new install: the engine's caches are empty
    app.store_path.write_text(json.dumps({"config": {
        "apiBaseUrl": server.url, "savedAtMs": int(time.time() * 1000),
        "ghostMode": True, "ghostOpacity": GHOST_OPACITY}}))
    inspector_port = enable_inspector(app)
    problems: list[str] = []
    busy: BusyLoops | None = None
    started = time.monotonic()
    try:
        start_frames = subprocess.Popen([probe, "start-frames", OVERLAY_TITLE, "10"], stdout=subprocess.PIPE, text=True)
        app.start()
        started_with = json.loads(start_frames.communicate(timeout=120)[0])
        print(f"start: {started_with}")
        if started_with["most_visible_px"] > START_VISIBLE_PX:
            problems.append(f"start: a frame {started_with['at_ms']} ms after the window showed held"
                            f" {started_with['most_visible_px']} visible px")
        page = PageInspector(inspector_port, "index.html")
        overlay = Overlay(app, page, probe, damage_probe, work)
        bus_name, _ = wait_for(lambda: tray_layout(app.process.pid), 60, "the tray menu on D-Bus")

        wait_for(lambda: status(app) == "egg", 60, "the egg")
        problems += overlay.check("egg wobble in ghost mode", opacity=GHOST_OPACITY, pictures=EGG_PICTURES)
        flip_tray(app, bus_name, GHOST_ENTRY, "ghostMode", False)

        wait_for(lambda: status(app) == "idle", 60, "the pet to hatch")
        wait_for(lambda: not overlay.shown()["bubble"], 60, "the hatch greeting to go")
        problems += overlay.check("hatch")

        # The first pat, like and subscription each bring a milestone's bubble.
        problems += feed(overlay, "btnPat", "")
        problems += feed(overlay, "btnLike", "")
        problems += feed(overlay, "btnSub", "")
        problems += short_steps(overlay, app, bus_name, REPEATS, "")
        problems += walk(overlay, app, bus_name, "")

        flip_tray(app, bus_name, SLEEP_ENTRY, "sleepMode", True)
        problems += overlay.check("sleep", area=DOZING_AREA)
        flip_tray(app, bus_name, SLEEP_ENTRY, "sleepMode", False)

        x0, y0, x1, y1 = overlay.shown()["pet"]
        wx, wy, _, _ = window_geometry(overlay.window)
        window = open_hub_from_overlay(app, (wx + x0, wy + y0, wx + x1, wy + y1), page)
        hub = PageInspector(inspector_port, "hub.html")
        click_in_page(window, hub, '#tabs .tab[data-tab="appearance"]')
        settings = [
            ("opacity 65 %", '.opacity-preset[data-opacity="0.65"]', "opacity", 0.65, 0.65),
            ("opacity back to 100 %", '.opacity-preset[data-opacity="1.0"]', "opacity", 1.0, 1.0),
            ("upside down", "#upsideDownCheck", "upsideDown", True, None),
            ("upright again", "#upsideDownCheck", "upsideDown", False, None),
        ]
        for row, selector, key, value, opacity in settings:
            click_in_page(window, hub, selector)
            wait_for(lambda: stored(app, key) == value, 20, f"{key}={value} in the store file")
            pointer_away()
            problems += overlay.check(row, opacity=opacity)

        for row, edge, keys in [("top edge", "top", ["Down", "Return"]),
                                ("bottom edge again", "bottom", ["Up", "Return"])]:
            shown_before = app_windows(app)
            click_in_page(window, hub, "#dockEdgeSelect")
            wait_for(lambda: len(app_windows(app)) > len(shown_before), 10, "the dock edge list to open")
            for key in keys:
                xdotool("key", key)
            wait_for(lambda: stored(app, "dockEdge") == edge, 20, f"dockEdge={edge} in the store file")
            pointer_away()
            wait_for(lambda: (g := window_geometry(overlay.window)) and (g[1] == 0) == (edge == "top"), 20,
                     f"the overlay on the {edge} edge")
            problems += overlay.check(row)

        # The same with every core busy: frames come late and fewer, and the engine's lost
        # changes with them.
        busy = BusyLoops(BUSY_LOOPS)
        for row, selector, key, value, opacity in settings[:2]:
            click_in_page(window, hub, selector)
            wait_for(lambda: stored(app, key) == value, 20, f"{key}={value} in the store file")
            pointer_away()
            problems += overlay.check(f"{row}, busy", opacity=opacity)
        hub.close()
        problems += short_steps(overlay, app, bus_name, LOADED_REPEATS, ", busy")
        problems += walk(overlay, app, bus_name, ", busy")
    finally:
        if busy:
            busy.stop()
        app.stop()
        server.stop()
        print(f"drawing journey: {time.monotonic() - started:.0f} s")
    if problems:
        raise JourneyFailed("the overlay shows more than its page does:\n  " + "\n  ".join(problems))


if __name__ == "__main__":
    app_path, server_path, probe_path, damage_path = sys.argv[1:5]
    with journey_folder("drawing") as folder:
        sys.exit(run_journey("drawing", lambda: journey(app_path, server_path, probe_path, damage_path,
                                                        Path(folder))))
