"""Journey: the overlay draws right. After each motion, move and setting change
a user makes the pet go through (the egg wobbling in ghost mode from the
start, hatching, a pat, a drag, a walk, ghost mode switched on, opacity 65 %,
sleep, upside down, the top edge and back), and one second after it ended,
the overlay window's own pixels (ARGB, as the compositing manager takes them)
must equal a fresh render of the same state: nothing left where the pet was,
no part-transparent pixels piled up, and ghost mode and opacity showing the
alpha they ask for. The fresh render is what the window shows right after it
was unmapped and mapped again, which makes the program draw it whole; and
the pet's solid pixels must number what its pack's pictures give at that
size (a copy, a smear or a second pet adds to them, wherever it lies).

    drawing_journey.py APP SERVER WINDOW_PIXELS
"""
import json
import re
import subprocess
import sys
import time
from pathlib import Path

from desktop import drag_along, paint_root, pointer_away, window_geometry, xdotool
from inspector import click_in_page, enable_inspector, PageInspector
from journey import App, clear_credential, GameServer, journey_folder, run_journey
from overlay_view import open_hub_from_overlay
from tray import click_tray_entry, tray_entries, tray_layout, tray_layout_at
from waiting import JourneyFailed, wait_for

GHOST_ENTRY = "Ghost-Modus (durchklickbar + transparent)"
WALK_ENTRY = "Taskleiste wandern"
SLEEP_ENTRY = "Schlafmodus"
GHOST_OPACITY = 0.35

# What a shown frame may differ from the fresh one (window_pixels compare).
STRAY_PX = 80  # content where the fresh render has none nearby
MISSING_PX = 80  # content of the fresh render the window lacks
MASS_RATIO = 0.08  # summed alpha
DARK_RATIO = 0.15  # dark opaque pixels (outlines)
ALPHA_SLACK = 16  # the 99th percentile alpha against the asked opacity
SOLID_RATIO = 0.03  # solid pixels against the pack's pictures
HOVER_SOLID_SHARE = 0.25  # of the hover buttons' box that must be drawn solid
DOZING_AREA = 1.03 * 0.95  # the sleeping pet's scale, halfway through a breath

PACK = Path(__file__).resolve().parents[2] / "assets" / "packs" / "alpha-chibi"
PET_PICTURES = ["body.png", "head.png", "hair.png", "eyes_open.png", "mouth_closed.png"]
EGG_PICTURES = ["egg.png"]
AVATAR_PX = 192


class Overlay:
    """The overlay window, read through window_pixels."""

    def __init__(self, app: App, probe: str, work: Path):
        self.probe = probe
        self.work = work
        self.window = wait_for(app.overlay_window, 30, "the overlay window")

    def frames(self, name: str, count: int = 6, gap_s: float = 0.2) -> list[str]:
        paths = []
        for i in range(count):
            path = str(self.work / f"{name}-{i}.pam")
            subprocess.run([self.probe, "grab", self.window, path], check=True, timeout=30)
            paths.append(path)
            time.sleep(gap_s)
        return paths

    def solid_share(self, name: str, box: tuple[int, int, int, int]) -> float:
        """The share of `box` (window pixels: x, y, width, height) that the window shows solid."""
        path = self.frames(name, count=1)[0]
        data = Path(path).read_bytes()
        header, pixels = data.split(b"ENDHDR\n", 1)
        width = int(re.search(rb"WIDTH (\d+)", header).group(1))
        x, y, w, h = box
        solid = sum(1 for row in range(y, y + h) for col in range(x, x + w)
                    if pixels[(row * width + col) * 4 + 3] >= 128)
        return solid / max(w * h, 1)

    def redraw_whole(self) -> None:
        xdotool("windowunmap", "--sync", self.window)
        xdotool("windowmap", "--sync", self.window)
        # Unmapping withdraws the window, and the window manager drops its states with it
        # (EWMH): the overlay stays above other windows, as the app keeps it.
        subprocess.run(["wmctrl", "-i", "-r", self.window, "-b", "add,above"], check=False)
        time.sleep(0.6)

    def solid_px(self, pictures: list[str], opacity: float) -> int:
        out = subprocess.run([self.probe, "solid", str(AVATAR_PX), str(opacity), *[str(PACK / p) for p in pictures]],
                             capture_output=True, text=True, timeout=30, check=True).stdout
        return int(out.split("solid_px=")[1])

    def check(self, row: str, opacity: float | None = None, pictures: list[str] = PET_PICTURES,
              area: float = 1.0) -> list[str]:
        """What is wrong with the window against a fresh render of the same state; empty when nothing."""
        slug = row.replace(" ", "-").replace("%", "pct")
        shown = self.frames(f"{slug}-shown")
        self.redraw_whole()
        fresh = self.frames(f"{slug}-fresh")
        out = subprocess.run([self.probe, "compare", *shown, "--", *fresh], capture_output=True, text=True,
                             timeout=120).stdout
        result = json.loads(out)
        print(f"{row}: {out.strip()}")
        problems = []
        if result.get("error"):
            return [f"{row}: {result['error']}"]
        if result["stray"] > STRAY_PX:
            problems.append(f"{result['stray']} px where a fresh render has nothing")
        if result["missing"] > MISSING_PX:
            problems.append(f"{result['missing']} px of a fresh render missing")
        if abs(result["mass"]) > MASS_RATIO:
            problems.append(f"summed alpha {result['mass']:+.0%} against a fresh render")
        if abs(result["dark"]) > DARK_RATIO:
            problems.append(f"dark pixels {result['dark']:+.0%} against a fresh render")
        if opacity is not None and abs(result["alpha_p99"] - round(opacity * 255)) > ALPHA_SLACK:
            problems.append(f"alpha {result['alpha_p99']} where opacity {opacity:.0%} gives {round(opacity * 255)}")
        expected = round(self.solid_px(pictures, 1.0 if opacity is None else opacity) * area)
        for solid in result["solid"]:
            if abs(solid / expected - 1) > SOLID_RATIO:
                problems.append(f"{solid} solid px where the pack's pictures give {expected}")
                break
        return [f"{row}: {p}" for p in problems]


def stored(app: App, key: str):
    return ((app.store() or {}).get("config") or {}).get(key)


def hover_buttons_box(app: App) -> tuple[int, int, int, int] | None:
    """The hover buttons' box in window pixels, from the page's last hit rectangles (pet first)."""
    lines = re.findall(r"set_hit_rects\(phys\): \[([^\]]*)\]", app.log_text())
    boxes = lines[-1].split(";") if lines else []
    if len(boxes) < 2:
        return None
    x, y, w, h = (int(v) for v in re.match(r"\s*(-?\d+),(-?\d+)\((\d+)x(\d+)\)", boxes[1]).groups())
    return x, y, w, h


def pet_center(app: App) -> tuple[int, int]:
    x, y, w, h = wait_for(app.pet_rect, 20, "the pet's hit rectangle")
    return x + w // 2, y + h // 2


def flip_tray(app: App, bus_name: str, label: str, key: str, on: bool) -> None:
    entry_id, mark = tray_entries(tray_layout_at(bus_name))[label]
    if mark != int(on):
        click_tray_entry(bus_name, entry_id)
    wait_for(lambda: stored(app, key) is on, 20, f"{key}={on} in the store file")


def status(app: App) -> str:
    return (app.obs_state() or {}).get("status", "")


def bubble_hidden(page: PageInspector) -> bool:
    """No speech bubble over the pet (one may come with any reply that names a milestone, the heartbeat's too)."""
    return page.evaluate("document.getElementById('speechBubble').classList.contains('hidden')")


def journey(app_binary: str, server_binary: str, probe: str, work: Path) -> None:
    clear_credential()
    paint_root()
    pointer_away()
    server = GameServer(server_binary, work / "game.sqlite3", hatch_seconds=22)
    server.start()
    app = App(app_binary, work / "home", server.url)
    app.store_path.write_text(json.dumps({"config": {
        "apiBaseUrl": server.url, "savedAtMs": int(time.time() * 1000),
        "ghostMode": True, "ghostOpacity": GHOST_OPACITY}}))
    inspector_port = enable_inspector(app)
    problems: list[str] = []
    try:
        app.start()
        overlay = Overlay(app, probe, work)
        bus_name, _ = wait_for(lambda: tray_layout(app.process.pid), 60, "the tray menu on D-Bus")

        # The egg wobbles every 3.8 s; after two wobbles, in ghost mode since the start.
        wait_for(lambda: status(app) == "egg", 60, "the egg")
        time.sleep(8)
        problems += overlay.check("egg wobble in ghost mode", opacity=GHOST_OPACITY, pictures=EGG_PICTURES)
        flip_tray(app, bus_name, GHOST_ENTRY, "ghostMode", False)

        wait_for(lambda: status(app) == "idle", 60, "the pet to hatch")
        time.sleep(3.6 + 1)  # the hatch and its greeting bubble
        problems += overlay.check("hatch")

        x, y = pet_center(app)
        xdotool("mousemove", str(x), str(y))
        time.sleep(0.6)
        xdotool("mousemove", str(x + 1), str(y))
        time.sleep(0.6)
        # The buttons the page shows over the hovered pet are drawn, not only the pet's own layer.
        buttons = wait_for(lambda: hover_buttons_box(app), 10, "the hover buttons' hit rectangle")
        if (shown := overlay.solid_share("hover-buttons", buttons)) < HOVER_SOLID_SHARE:
            problems.append(f"hover buttons: {shown:.0%} of their box {buttons} drawn")
        xdotool("click", "1")
        time.sleep(0.65)
        pointer_away()
        time.sleep(2.6 + 1)  # the pat and a milestone's bubble
        # A bubble is page content, not a remnant: the row is checked once none shows.
        page = PageInspector(inspector_port, "index.html")
        wait_for(lambda: bubble_hidden(page), 15, "the speech bubble to go")
        time.sleep(1)
        problems += overlay.check("pat")

        x, y = pet_center(app)
        drag_along(x, y, -360)
        pointer_away()
        wait_for(lambda: stored(app, "posXPercent") not in (None, 95), 20, "the dragged place in the store file")
        time.sleep(1)
        problems += overlay.check("drag")

        flip_tray(app, bus_name, WALK_ENTRY, "walkEnabled", True)
        wait_for(lambda: status(app) == "walk", 60, "the pet to set off on a walk")
        wait_for(lambda: status(app) == "idle", 60, "the walk to end")
        flip_tray(app, bus_name, WALK_ENTRY, "walkEnabled", False)
        time.sleep(1)
        problems += overlay.check("walk")

        flip_tray(app, bus_name, GHOST_ENTRY, "ghostMode", True)
        time.sleep(1)
        problems += overlay.check("ghost mode switched on", opacity=GHOST_OPACITY)
        flip_tray(app, bus_name, GHOST_ENTRY, "ghostMode", False)

        flip_tray(app, bus_name, SLEEP_ENTRY, "sleepMode", True)
        time.sleep(1 + 4.5)  # one whole breath of the sleeping pet
        problems += overlay.check("sleep", area=DOZING_AREA)
        flip_tray(app, bus_name, SLEEP_ENTRY, "sleepMode", False)

        px, py, pw, ph = wait_for(app.pet_rect, 20, "the pet's hit rectangle")
        window = open_hub_from_overlay(app, (px, py, px + pw, py + ph))
        hub = PageInspector(inspector_port, "hub.html")
        click_in_page(window, hub, '#tabs .tab[data-tab="appearance"]')
        settings = [
            ("opacity 65 %", '.opacity-preset[data-opacity="0.65"]', "opacity", 0.65, 0.65),
            ("opacity back to 100 %", '.opacity-preset[data-opacity="1.0"]', "opacity", 1.0, None),
            ("upside down", "#upsideDownCheck", "upsideDown", True, None),
            ("upright again", "#upsideDownCheck", "upsideDown", False, None),
        ]
        for row, selector, key, value, opacity in settings:
            click_in_page(window, hub, selector)
            wait_for(lambda: stored(app, key) == value, 20, f"{key}={value} in the store file")
            pointer_away()
            time.sleep(1)
            problems += overlay.check(row, opacity=opacity)

        for row, edge, keys in [("top edge", "top", ["Down", "Return"]), ("bottom edge again", "bottom",
                                                                             ["Up", "Return"])]:
            click_in_page(window, hub, "#dockEdgeSelect")
            time.sleep(0.5)
            for key in keys:
                xdotool("key", key)
                time.sleep(0.2)
            wait_for(lambda: stored(app, "dockEdge") == edge, 20, f"dockEdge={edge} in the store file")
            pointer_away()
            wait_for(lambda: (g := window_geometry(overlay.window)) and (g[1] == 0) == (edge == "top"), 20,
                     f"the overlay on the {edge} edge")
            time.sleep(1)
            problems += overlay.check(row)
        hub.close()
    finally:
        app.stop()
        server.stop()
    if problems:
        raise JourneyFailed("the overlay does not show what a fresh render shows:\n  " + "\n  ".join(problems))


if __name__ == "__main__":
    app_path, server_path, probe_path = sys.argv[1], sys.argv[2], sys.argv[3]
    with journey_folder("drawing") as folder:
        sys.exit(run_journey("drawing", lambda: journey(app_path, server_path, probe_path, Path(folder))))
