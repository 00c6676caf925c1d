"""The desktop as a user meets it: windows, the screen, the pointer and keyboard,
and what a window repaints.

    box = changed_box(before, Screen(), window_geometry(window))
    click_at(x, y, app.overlay_window())
"""

import ctypes
import os
import re
import select
import subprocess
import time

from waiting import JourneyFailed, wait_for


def window_geometry(window: str) -> tuple[int, int, int, int]:
    """(x, y, width, height) of a window on the screen, as xwininfo reports it."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    def field(name: str) -> int:
        match = re.search(rf"{name}:\s+(-?\d+)", info)
        if not match:
            raise JourneyFailed(f"xwininfo gave no {name}: {info}")
        return int(match.group(1))
    return field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height")


def work_area() -> tuple[int, int, int, int]:
    """The desktop's work area (x, y, width, height) as the window manager publishes it."""
    text = subprocess.run(["xprop", "-root", "_NET_WORKAREA"], capture_output=True, text=True).stdout
    numbers = [int(n) for n in re.findall(r"\d+", text.split("=", 1)[-1])]
    if len(numbers) < 4:
        return 0, 0, 1920, 1080
    return tuple(numbers[:4])  # type: ignore[return-value]


def screen_size() -> tuple[int, int]:
    """(width, height) of the X screen."""
    info = subprocess.run(["xdpyinfo"], capture_output=True, text=True).stdout
    match = re.search(r"dimensions:\s+(\d+)x(\d+)", info)
    return (int(match.group(1)), int(match.group(2))) if match else (1920, 1080)


class Screen:
    """One screenshot of the whole screen as raw RGB."""

    def __init__(self):
        shot = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "rgb:-"],
                              capture_output=True, timeout=60)
        self.width, self.height = screen_size()
        self.pixels = shot.stdout
        if len(self.pixels) < self.width * self.height * 3:
            raise JourneyFailed(f"screenshot too short: {len(self.pixels)} bytes")

    def pixel(self, x: int, y: int) -> tuple[int, int, int]:
        i = (y * self.width + x) * 3
        return self.pixels[i], self.pixels[i + 1], self.pixels[i + 2]


def changed_box(before: Screen, after: Screen, area: tuple[int, int, int, int], step: int = 2):
    """Bounding box (x0, y0, x1, y1) of the pixels that differ inside `area`; None when none do."""
    ax, ay, aw, ah = area
    xs, ys = [], []
    for y in range(max(ay, 0), min(ay + ah, after.height), step):
        for x in range(max(ax, 0), min(ax + aw, after.width), step):
            a, b = before.pixel(x, y), after.pixel(x, y)
            if abs(a[0] - b[0]) + abs(a[1] - b[1]) + abs(a[2] - b[2]) > 24:
                xs.append(x)
                ys.append(y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def paint_root() -> None:
    """A plain root colour so that the transparent overlay shows only the pet. (A
    compositing manager may draw its own background over it.)"""
    subprocess.run(["xsetroot", "-solid", "#204060"], check=False)


def xdotool(*args: str) -> str:
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout


_xlib = ctypes.CDLL("libX11.so.6")
_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XFree.argtypes = [ctypes.c_void_p]
_xext = ctypes.CDLL("libXext.so.6")
_xext.XShapeGetRectangles.restype = ctypes.c_void_p
_xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
_SHAPE_INPUT = 2
_xlib.XDefaultRootWindow.restype = ctypes.c_ulong
_xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
_xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
_xlib.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xlib.XFlush.argtypes = [ctypes.c_void_p]


def catches_pointer(window: str) -> bool:
    """Whether `window` takes the pointer: its input shape is not empty (the overlay's
    click-through empties it while the pointer is not over the pet)."""
    display = _xlib.XOpenDisplay(None)
    if not display:
        raise JourneyFailed("cannot open the X display")
    count, ordering = ctypes.c_int(0), ctypes.c_int(0)
    rects = _xext.XShapeGetRectangles(display, int(window), _SHAPE_INPUT, ctypes.byref(count), ctypes.byref(ordering))
    if rects:
        _xlib.XFree(rects)
    _xlib.XCloseDisplay(display)
    return count.value > 0


def point_at(x: int, y: int, overlay: str, catches: bool = True) -> None:
    """Moves the pointer to (x, y), nudging it once so that the overlay's watcher sees it
    move, and waits until the `overlay` window takes the pointer there (`catches`) or lets
    it pass through to the window below."""
    xdotool("mousemove", str(x), str(y))
    xdotool("mousemove", str(x + 1), str(y))
    what = "take" if catches else "pass"
    wait_for(lambda: catches_pointer(overlay) == catches, 30, f"the overlay to {what} the pointer at {x},{y}",
             interval_s=0.05)


def click_at(x: int, y: int, overlay: str, catches: bool = True) -> None:
    """A real pointer click: move, let the overlay's click-through follow the pointer
    (see point_at), press."""
    point_at(x, y, overlay, catches)
    xdotool("click", "1")


class HelperWindow:
    """The e2e_window program: a plain window that reports its clicks; with `fullscreen`
    a window that asks to fill its monitor, with `borderless` one that turns the window
    manager's decorations off, with `panel` a panel that reserves its strip along the top
    or bottom screen edge."""

    def __init__(self, binary: str, title: str, x: int, y: int, w: int, h: int, fullscreen: bool = False,
                 panel: bool = False, borderless: bool = False):
        mode = (["fullscreen"] if fullscreen else []) + (["borderless"] if borderless else []) + \
            (["panel"] if panel else [])
        args = [binary, title, str(x), str(y), str(w), str(h)] + mode
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        self.lines: list[str] = []
        line = self.process.stdout.readline()  # "mapped"
        if line.strip() != "mapped":
            raise JourneyFailed(f"helper window did not map: {line!r}")
        os.set_blocking(self.process.stdout.fileno(), False)

    def wait_drawn(self, x: int, y: int) -> None:
        """Waits until the screen shows this window's white at (x, y)."""
        wait_for(lambda: Screen().pixel(x, y) == (255, 255, 255), 30, "the helper window on the screen")

    def clicks(self) -> list[str]:
        while True:
            line = self.process.stdout.readline()
            if not line:
                break
            self.lines.append(line.strip())
        return [l for l in self.lines if l.startswith("click")]

    def close(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)


def repaints(probe_binary: str, window: str, seconds: float) -> dict:
    """What `window` repaints over `seconds`, from the X damage it reports:
    {"events", "area", "box", "window"} (area in pixels, box as x0,y0,x1,y1 or None)."""
    line = subprocess.run([probe_binary, window, str(seconds)], capture_output=True, text=True,
                          timeout=seconds + 30).stdout
    match = re.search(r"events=(\d+) area=(\d+) box=(\S+) window=(\d+)x(\d+)", line)
    if not match:
        raise JourneyFailed(f"damage_probe printed: {line!r}")
    box = None if match.group(3) == "none" else tuple(int(v) for v in match.group(3).split(","))
    return {"events": int(match.group(1)), "area": int(match.group(2)), "box": box,
            "window": (int(match.group(4)), int(match.group(5)))}


class TopLevelMoves:
    """Where the screen's top-level windows are mapped and moved while this records,
    from the root window's substructure events (as xev prints them).

        moves = TopLevelMoves()
        ...
        mapped_at, moved_to = moves.stop().placements(window)
    """

    def __init__(self):
        self.process = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"],
                                        stdout=subprocess.PIPE, text=True)
        self.blocks: list[str] = []
        self.seen = ""
        self._wait_listening()

    def _wait_listening(self) -> None:
        """Returns once xev reports a window created after it started: from then on it
        sees every change of the screen's top-level windows."""
        display = _xlib.XOpenDisplay(None)
        if not display:
            raise JourneyFailed("cannot open the X display")
        out = self.process.stdout.fileno()
        try:
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                probe = _xlib.XCreateSimpleWindow(display, _xlib.XDefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0)
                _xlib.XFlush(display)
                marker = f"window {probe:#x},"
                probe_deadline = time.monotonic() + 1
                while time.monotonic() < probe_deadline and marker not in self.seen:
                    if select.select([out], [], [], 0.1)[0]:
                        self.seen += os.read(out, 65536).decode(errors="replace")
                _xlib.XDestroyWindow(display, probe)
                _xlib.XFlush(display)
                if marker in self.seen:
                    return
            raise JourneyFailed("xev did not start listening")
        finally:
            _xlib.XCloseDisplay(display)

    def stop(self) -> "TopLevelMoves":
        self.process.terminate()
        text = self.seen + self.process.communicate(timeout=10)[0]
        self.blocks = [b for b in text.split("\n\n") if b.strip()]
        return self

    def placements(self, window: str) -> tuple[tuple[int, int, int, int] | None, list[tuple[int, int, int, int]]]:
        """For `window` (an xdotool id) or the window manager's frame around it: its
        (x, y, width, height) when it was mapped, and every place it was moved to after."""
        ours = {int(window)}
        geometry: dict[int, tuple[int, int, int, int]] = {}
        mapped_at = None
        moved_to: list[tuple[int, int, int, int]] = []
        for block in self.blocks:
            kind = block.split(" ", 1)[0]
            target = re.search(r"(?:event|parent) 0x[0-9a-f]+, window (0x[0-9a-f]+)", block)
            if not target:
                continue
            subject = int(target.group(1), 16)
            if kind == "ReparentNotify":
                parent = re.search(r"window 0x[0-9a-f]+, parent (0x[0-9a-f]+)", block)
                if subject in ours and parent:
                    ours.add(int(parent.group(1), 16))
                continue
            place = re.search(r"\((-?\d+),(-?\d+)\), width (\d+), height (\d+)", block)
            if place and kind in ("CreateNotify", "ConfigureNotify"):
                geometry[subject] = tuple(int(v) for v in place.groups())  # type: ignore[assignment]
                if subject in ours and mapped_at and geometry[subject] != mapped_at:
                    moved_to.append(geometry[subject])
            elif kind == "MapNotify" and subject in ours and mapped_at is None:
                mapped_at = geometry.get(subject)
        return mapped_at, moved_to


def close_window_by_wm(window: str) -> None:
    """What the window's close button does: the window manager sends _NET_CLOSE_WINDOW."""
    subprocess.run(["wmctrl", "-i", "-c", window], check=False)


def type_text(text: str) -> None:
    """Real key presses into the focused control."""
    xdotool("type", "--delay", "40", text)


def drag_along(x: int, y: int, dx: int, overlay: str, steps: int = 16) -> None:
    """A real pointer drag: rest on (x, y) until the click-through lets the overlay
    take the pointer (see point_at), press, move `dx` pixels sideways in steps, release.
    The steps keep a pointer's pace, as the page follows the motion by its events."""
    point_at(x, y, overlay)
    xdotool("mousedown", "1")
    time.sleep(0.3)
    for step in range(1, steps + 1):
        xdotool("mousemove", str(x + 1 + dx * step // steps), str(y))
        time.sleep(0.05)
    time.sleep(0.3)
    xdotool("mouseup", "1")


def pointer_away() -> None:
    """Parks the pointer in the screen's top-left corner, away from the overlay."""
    xdotool("mousemove", "2", "2")
