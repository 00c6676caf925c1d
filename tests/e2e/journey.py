"""Parts shared by the end-to-end journeys: the real game server, the real app
in a fresh home folder, and what a user would see of them (windows, the screen,
the browser-source state, the store file, the credential).

    server = GameServer(args.server, work / "game.sqlite3", hatch_seconds=8)
    app = App(args.app, work / "home", server.url)
    app.start()
    state = wait_for(app.obs_state, 60, "the browser source carries the run")

Runs inside the private desktop session of tools/with-desktop.sh; one journey
at a time (the journeys share the screen, the pointer and the keyring).
"""

import base64
import json
import os
import re
import socket
import sqlite3
import struct
import subprocess
import time
import urllib.error
import urllib.request
from pathlib import Path

APP_IDENTIFIER = "com.vesklumolumo.pet"
CREDENTIAL_TARGET = "VeskLumoLumo/RunAuth"
OVERLAY_TITLE = "Vesk Lumo Lumo"


class JourneyFailed(Exception):
    pass


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(probe, timeout_s: float, what: str, interval_s: float = 0.25):
    """Calls `probe` until it returns something truthy; fails naming `what`."""
    deadline = time.monotonic() + timeout_s
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise JourneyFailed(f"timed out after {timeout_s} s waiting for: {what}")
        time.sleep(interval_s)


def http_json(url: str, method: str = "GET", token: str | None = None, body=None, timeout_s: float = 5):
    """Returns (status, parsed body or None); status 0 when nothing answered."""
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(url, data=data, method=method)
    if token:
        request.add_header("Authorization", f"Bearer {token}")
    if data is not None:
        request.add_header("Content-Type", "application/json")
    try:
        with urllib.request.urlopen(request, timeout=timeout_s) as reply:
            text = reply.read().decode()
            return reply.status, (json.loads(text) if text else None)
    except urllib.error.HTTPError as err:
        text = err.read().decode(errors="replace")
        try:
            return err.code, json.loads(text)
        except ValueError:
            return err.code, None
    except (urllib.error.URLError, OSError, ValueError):
        return 0, None


class GameServer:
    """The real game server on a free loopback port with its own database."""

    def __init__(self, binary: str, db_path: Path, hatch_seconds: int):
        self.binary = binary
        self.db_path = db_path
        self.hatch_seconds = hatch_seconds
        self.port = free_port()
        self.url = f"http://127.0.0.1:{self.port}"
        self.process: subprocess.Popen | None = None

    def start(self) -> None:
        self.process = subprocess.Popen(
            [self.binary, "--host", "127.0.0.1", "--port", str(self.port), "--db", str(self.db_path),
             "--hatch-seconds", str(self.hatch_seconds)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: http_json(f"{self.url}/api/texts/visit")[0] != 0, 30, "the game server to answer")

    def stop(self) -> None:
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=20)
        self.process = None

    def run_of(self, token: str) -> dict:
        status, body = http_json(f"{self.url}/api/runs/me", token=token)
        if status != 200 or not isinstance(body, dict):
            raise JourneyFailed(f"GET /api/runs/me answered {status}: {body}")
        return body


def credential() -> dict | None:
    """The sign-in the app keeps in the Secret Service, parsed; None when absent."""
    found = subprocess.run(["secret-tool", "lookup", "target", CREDENTIAL_TARGET],
                           capture_output=True, text=True, timeout=20)
    if found.returncode != 0 or not found.stdout.strip():
        return None
    try:
        return json.loads(found.stdout)
    except ValueError:
        return {"raw": found.stdout}


def clear_credential() -> None:
    subprocess.run(["secret-tool", "clear", "target", CREDENTIAL_TARGET], capture_output=True, timeout=20)


def run_token() -> str:
    cred = credential() or {}
    token = cred.get("runToken") or cred.get("run_token")
    if not token:
        raise JourneyFailed(f"no run token in the credential: {cred}")
    return token


class App:
    """The real app in a fresh home folder, pointed at `api_url`."""

    def __init__(self, binary: str, home: Path, api_url: str):
        self.binary = os.path.abspath(binary)
        self.home = home
        self.api_url = api_url
        self.data_dir = home / "data" / APP_IDENTIFIER
        self.obs_port = free_port()
        self.process: subprocess.Popen | None = None
        self.env = dict(os.environ)
        self.env["XDG_DATA_HOME"] = str(home / "data")
        self.env["XDG_CONFIG_HOME"] = str(home / "config")
        self.env["VESK_OBS_PORT"] = str(self.obs_port)
        (home / "config").mkdir(parents=True, exist_ok=True)
        self.data_dir.mkdir(parents=True, exist_ok=True)

    @property
    def store_path(self) -> Path:
        return self.data_dir / "run_store.json"

    @property
    def log_path(self) -> Path:
        return self.data_dir / "client.log"

    def point_at_server(self) -> None:
        """Writes the store file a user's earlier settings would leave: only the server address."""
        record = {"config": {"apiBaseUrl": self.api_url, "savedAtMs": int(time.time() * 1000)}}
        self.store_path.write_text(json.dumps(record))

    def start(self) -> None:
        out = open(self.home / "app.out", "ab")
        self.process = subprocess.Popen([self.binary], cwd=os.path.dirname(self.binary), env=self.env,
                                        stdout=out, stderr=subprocess.STDOUT)
        out.close()
        wait_for(self.overlay_window, 60, "the overlay window to show")

    def stop(self) -> int | None:
        if not self.process:
            return None
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        code = self.process.returncode
        self.process = None
        return code

    def running(self) -> bool:
        return self.process is not None and self.process.poll() is None

    def log_text(self) -> str:
        try:
            return self.log_path.read_text(errors="replace")
        except OSError:
            return ""

    def output(self) -> str:
        try:
            return (self.home / "app.out").read_text(errors="replace")[-4000:]
        except OSError:
            return ""

    def store(self) -> dict | None:
        try:
            return json.loads(self.store_path.read_text())
        except (OSError, ValueError):
            return None

    def obs_state(self) -> dict | None:
        """The browser-source state; None while the page has not handed over a run."""
        status, body = http_json(f"http://127.0.0.1:{self.obs_port}/obs-state.json")
        if status == 200 and isinstance(body, dict) and body.get("raw_status"):
            return body
        return None

    def overlay_window(self) -> str | None:
        return self.visible_window(f"^{OVERLAY_TITLE}$")

    def visible_window(self, title_pattern: str) -> str | None:
        """This app's own shown window whose title matches (two apps show windows of the same titles)."""
        owner = ["--pid", str(self.process.pid)] if self.process else []
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", *owner, "--name", title_pattern],
                               capture_output=True, text=True, env=self.env)
        ids = found.stdout.split()
        return ids[0] if ids else None

    def overlay_shown(self) -> bool:
        return self.overlay_window() is not None

    def pet_rect(self) -> tuple[int, int, int, int] | None:
        """The pet's last hit rectangle in screen pixels: (x, y, width, height)."""
        lines = re.findall(r"set_hit_rects\(phys\): \[([^\]]*)\]", self.log_text())
        if not lines or not lines[-1]:
            return None
        first = re.match(r"(-?\d+),(-?\d+)\((\d+)x(\d+)\)", lines[-1].split(";")[0].strip())
        window = self.overlay_window()
        if not first or not window:
            return None
        wx, wy, _, _ = window_geometry(window)
        x, y, w, h = (int(v) for v in first.groups())
        return wx + x, wy + y, w, h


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


class Screen:
    """One screenshot of the whole screen as raw RGB."""

    def __init__(self):
        shot = subprocess.run(["import", "-silent", "-window", "root", "-depth", "8", "rgb:-"],
                              capture_output=True, timeout=60)
        size = subprocess.run(["xdpyinfo"], capture_output=True, text=True).stdout
        match = re.search(r"dimensions:\s+(\d+)x(\d+)", size)
        self.width, self.height = (int(match.group(1)), int(match.group(2))) if match else (1920, 1080)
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
    """A plain root colour so that the transparent overlay shows only the pet."""
    subprocess.run(["xsetroot", "-solid", "#204060"], check=False)


def xdotool(*args: str) -> str:
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout


def click_at(x: int, y: int) -> None:
    """A real pointer click: move, let the overlay's click-through follow the pointer, press."""
    xdotool("mousemove", str(x), str(y))
    time.sleep(0.6)
    xdotool("mousemove", str(x + 1), str(y))
    time.sleep(0.6)
    xdotool("click", "1")


class HelperWindow:
    """The e2e_window program: a plain window that reports its clicks."""

    def __init__(self, binary: str, title: str, x: int, y: int, w: int, h: int, fullscreen: bool = False):
        args = [binary, title, str(x), str(y), str(w), str(h)] + (["fullscreen"] if fullscreen else [])
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        self.lines: list[str] = []
        line = self.process.stdout.readline()  # "mapped"
        if line.strip() != "mapped":
            raise JourneyFailed(f"helper window did not map: {line!r}")
        os.set_blocking(self.process.stdout.fileno(), False)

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


def run_journey(name: str, body) -> int:
    """Runs one journey, prints its result and the app's log on failure; the exit code for ctest."""
    try:
        body()
    except JourneyFailed as err:
        print(f"FAIL {name}: {err}")
        for window in xdotool("search", "--onlyvisible", "--name", ".").split():
            print("window:", window_geometry(window), xdotool("getwindowname", window).strip())
        return 1
    print(f"{name}: ok")
    return 0


TRAY_MENU_PATH = "/org/ayatana/NotificationItem/com_vesklumolumo_pet/Menu"


def bus_names_of(pid: int) -> list[str]:
    """The session-bus connections the process `pid` holds."""
    listed = subprocess.run(["busctl", "--user", "--no-pager", "list"], capture_output=True, text=True).stdout
    names = []
    for line in listed.splitlines()[1:]:
        parts = line.split()
        if len(parts) > 1 and parts[1] == str(pid) and parts[0].startswith(":"):
            names.append(parts[0])
    return names


def tray_layout(pid: int) -> tuple[str, str] | None:
    """(bus name, layout text) of the tray menu the process exports over com.canonical.dbusmenu."""
    for name in bus_names_of(pid):
        reply = subprocess.run(
            ["gdbus", "call", "--session", "--timeout", "5", "--dest", name, "--object-path", TRAY_MENU_PATH,
             "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "['label', 'toggle-state']"],
            capture_output=True, text=True)
        if reply.returncode == 0 and "label" in reply.stdout:
            return name, reply.stdout
    return None


def tray_layout_at(bus_name: str) -> str:
    """The layout text of the tray menu that `bus_name` exports; empty when it does not answer."""
    reply = subprocess.run(
        ["gdbus", "call", "--session", "--timeout", "5", "--dest", bus_name, "--object-path", TRAY_MENU_PATH,
         "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "['label', 'toggle-state']"],
        capture_output=True, text=True)
    return reply.stdout if reply.returncode == 0 else ""


def tray_entries(layout: str) -> dict[str, tuple[int, int | None]]:
    """label -> (item id, toggle state or None) from a GetLayout reply."""
    entries = {}
    for match in re.finditer(r"\((\d+), \{([^{}]*)\}", layout):
        props = match.group(2)
        label = re.search(r"'label': <'((?:[^'\\]|\\.)*)'>", props)
        if not label:
            continue
        toggle = re.search(r"'toggle-state': <(\d+)>", props)
        entries[label.group(1)] = (int(match.group(1)), int(toggle.group(1)) if toggle else None)
    return entries


def click_tray_entry(bus_name: str, item_id: int) -> None:
    """What a tray host sends when the user picks a menu entry."""
    subprocess.run(
        ["gdbus", "call", "--session", "--timeout", "5", "--dest", bus_name, "--object-path", TRAY_MENU_PATH,
         "--method", "com.canonical.dbusmenu.Event", "--", str(item_id), "clicked", "<0>", "0"],
        capture_output=True, text=True)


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


def hit_rects(app: App) -> list[tuple[int, int, int, int]]:
    """Every rectangle of the overlay's last hit-rectangle line, in screen pixels (x, y, width, height).

    The pet's avatar box comes first; while the pointer is over the pet the
    hover controls (badge above the action bar) come last."""
    lines = re.findall(r"set_hit_rects\(phys\): \[([^\]]*)\]", app.log_text())
    window = app.overlay_window()
    if not lines or not lines[-1] or not window:
        return []
    wx, wy, _, _ = window_geometry(window)
    rects = []
    for part in lines[-1].split(";"):
        match = re.match(r"(-?\d+),(-?\d+)\((\d+)x(\d+)\)", part.strip())
        if match:
            x, y, w, h = (int(v) for v in match.groups())
            rects.append((wx + x, wy + y, w, h))
    return rects


def hub_window(app: App) -> str | None:
    """The app's hub window ("Vesk Lumo Lumo · Hub") while it is shown."""
    return app.visible_window(f"^{OVERLAY_TITLE} .+ Hub$")


def open_hub_from_overlay(app: App, pet_box: tuple[int, int, int, int]) -> str:
    """Points at the pet (its drawing's box x0, y0, x1, y1 on the screen) so that its hover
    controls show, then clicks their hub button (⚙); returns the hub window.

    The hover controls are a badge row above the action bar; the hub button
    is the bar's last button: its right edge sits 4 px (bar padding and
    border) inside the controls' right edge, its bottom 14 px above the
    rectangle's bottom (6 px hit margin, 4 px padding, 4 px bar padding and
    border), and it is about 25 by 19 px. The hit-rectangle line that names
    the controls is always logged, as the number of rectangles changes."""
    x0, _, x1, y1 = pet_box
    xdotool("mousemove", str((x0 + x1) // 2), str(y1 - 40))
    time.sleep(0.6)
    xdotool("mousemove", str((x0 + x1) // 2 + 1), str(y1 - 40))
    controls = wait_for(lambda: (r := hit_rects(app)) and len(r) >= 2 and r[-1], 15,
                        "the pet's hover controls to catch the mouse")
    cx, cy, cw, ch = controls
    xdotool("mousemove", str(cx + cw - 4 - 12), str(cy + ch - 14 - 9))
    time.sleep(0.6)
    xdotool("click", "1")
    return wait_for(lambda: hub_window(app), 20, "the hub window to show")


def close_window_by_wm(window: str) -> None:
    """What the window's close button does: the window manager sends _NET_CLOSE_WINDOW."""
    subprocess.run(["wmctrl", "-i", "-c", window], check=False)


class _WebSocket:
    """A minimal WebSocket client (text frames only) for the inspector connection."""

    def __init__(self, port: int, path: str):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=15)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += self._exact(1)
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise JourneyFailed(f"the inspector refused the WebSocket: {head[:200]!r}")

    def _exact(self, count: int) -> bytes:
        data = b""
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise JourneyFailed("the inspector closed the connection")
            data += chunk
        return data

    def send(self, text: str) -> None:
        payload = text.encode()
        head = bytearray([0x81])
        if len(payload) < 126:
            head.append(0x80 | len(payload))
        elif len(payload) < 65536:
            head += bytes([0x80 | 126]) + struct.pack(">H", len(payload))
        else:
            head += bytes([0x80 | 127]) + struct.pack(">Q", len(payload))
        mask = os.urandom(4)
        head += mask
        self.sock.sendall(bytes(head) + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def receive(self) -> str:
        message = b""
        while True:
            first, second = self._exact(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._exact(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._exact(8))[0]
            mask = self._exact(4) if second & 0x80 else None
            data = self._exact(length)
            if mask:
                data = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
            opcode = first & 0x0F
            if opcode == 8:
                raise JourneyFailed("the inspector closed the connection")
            if opcode in (9, 10):
                continue
            message += data
            if first & 0x80:
                return message.decode(errors="replace")

    def close(self) -> None:
        self.sock.close()


def enable_inspector(app: App) -> int:
    """Lets WebKit's remote inspector serve the app's pages on a free loopback port (this
    environment only); returns the port. Call before app.start()."""
    port = free_port()
    app.env["WEBKIT_INSPECTOR_HTTP_SERVER"] = f"127.0.0.1:{port}"
    return port


class PageInspector:
    """Reads one page of the app through WebKit's remote inspector: the app must run with
    enable_inspector(). Used to find where the hub's controls are and what they show;
    the journeys press and type with the real pointer and keyboard.

        hub = PageInspector(port, "hub.html")
        code = hub.evaluate("document.getElementById('friendCodeVal').textContent")
    """

    def __init__(self, port: int, page: str):
        def socket_path() -> str | None:
            try:
                html = urllib.request.urlopen(f"http://127.0.0.1:{port}/", timeout=5).read().decode()
            except (OSError, ValueError):
                return None
            for url, path in re.findall(r'class="targeturl">([^<]*)</div>.*?\'(/socket/[^\']*)\'', html):
                if url.endswith("/" + page):
                    return path
            return None
        path = wait_for(socket_path, 30, f"the inspector to offer {page}")
        self.ws = _WebSocket(port, path)
        self.target: str | None = None
        self.next_id = 1

    def _handle(self, text: str, wanted_id: int):
        message = json.loads(text)
        if message.get("method") == "Target.targetCreated":
            info = message["params"]["targetInfo"]
            if info.get("type") == "page":
                self.target = info["targetId"]
        elif message.get("method") == "Target.dispatchMessageFromTarget":
            inner = json.loads(message["params"]["message"])
            if inner.get("id") == wanted_id:
                return inner
        return None

    def evaluate(self, expression: str):
        """The value of a page expression (JSON-able), or JourneyFailed when it threw."""
        while self.target is None:
            self._handle(self.ws.receive(), -1)
        inner_id, self.next_id = self.next_id, self.next_id + 2
        inner = {"id": inner_id, "method": "Runtime.evaluate",
                 "params": {"expression": expression, "returnByValue": True}}
        self.ws.send(json.dumps({"id": inner_id + 1, "method": "Target.sendMessageToTarget",
                                 "params": {"targetId": self.target, "message": json.dumps(inner)}}))
        while True:
            reply = self._handle(self.ws.receive(), inner_id)
            if reply is None:
                continue
            result = reply.get("result", {})
            if "error" in reply or result.get("wasThrown"):
                raise JourneyFailed(f"page expression failed: {expression[:80]}: {reply}")
            return result.get("result", {}).get("value")

    def text(self, element_id: str) -> str:
        return self.evaluate(f"document.getElementById({json.dumps(element_id)})?.textContent ?? ''") or ""

    def box(self, selector: str) -> tuple[float, float, float, float] | None:
        """An element's box in the page (left, top, width, height), scrolled into view first as
        the mouse wheel would; None when it is not shown."""
        found = self.evaluate(
            f"(() => {{ const el = document.querySelector({json.dumps(selector)}); if (!el) return null;"
            " let r = el.getBoundingClientRect();"
            " if (r.top < 0 || r.bottom > innerHeight) { el.scrollIntoView({block: 'center'});"
            " r = el.getBoundingClientRect(); }"
            " return r.width > 0 && r.height > 0 ? [r.left, r.top, r.width, r.height] : null; })()")
        return tuple(found) if found else None

    def close(self) -> None:
        self.ws.close()


def click_in_page(window: str, page: PageInspector, selector: str, at_x: float = 0.5) -> None:
    """A real click on a page element: its box from the inspector, the press from xdotool.
    `at_x` is where along the element's width to press (0.5 = its middle)."""
    box = wait_for(lambda: page.box(selector), 15, f"{selector} to show")
    wx, wy, _, _ = window_geometry(window)
    left, top, width, height = box
    x, y = wx + int(left + width * at_x), wy + int(top + height / 2)
    xdotool("mousemove", str(x), str(y))
    time.sleep(0.2)
    xdotool("click", "1")


def type_text(text: str) -> None:
    """Real key presses into the focused control."""
    xdotool("type", "--delay", "40", text)


class PrivateSessionBus:
    """A D-Bus session bus of its own with an unlocked gnome-keyring on it: a second app
    on the same desktop gets its own credential store (the credential's name is fixed).

        bus = PrivateSessionBus(work / "bus-b")
        app_b.env.update(bus.env)
        ...
        bus.stop()
    """

    def __init__(self, folder: Path):
        folder.mkdir(parents=True, exist_ok=True)
        runtime = folder / "runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        self.env = {"XDG_RUNTIME_DIR": str(runtime)}
        self.processes: list[subprocess.Popen] = []
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(bus)
        address = bus.stdout.readline().strip()
        if not address:
            self.stop()
            raise JourneyFailed("the private session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        keyring_env = dict(os.environ, **self.env, XDG_DATA_HOME=str(folder / "data"))
        keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                   stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=keyring_env)
        self.processes.append(keyring)
        keyring.stdin.write(b"vesk-private-bus")
        keyring.stdin.close()
        wait_for(self._secrets_served, 20, "the private keyring on its bus")

    def _secrets_served(self) -> bool:
        listed = subprocess.run(["busctl", "--user", "--no-pager", "list"], capture_output=True, text=True,
                                env=dict(os.environ, **self.env))
        return "org.freedesktop.secrets" in listed.stdout

    def stop(self) -> None:
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.processes = []


class ObsViewer:
    """The browser-source page open in headless Chromium (obs_viewer.mjs), as a
    viewer of the stream sees it: what was drawn, which symbols floated up,
    which animations played on the pet.

        viewer = ObsViewer(f"http://127.0.0.1:{app.obs_port}/obs?profile=chat")
        wait_for(lambda: viewer.seen("pet"), 30, "the pet on the browser source")
    """

    SCRIPT = Path(__file__).with_name("obs_viewer.mjs")

    def __init__(self, url: str):
        self.process = subprocess.Popen(["node", str(self.SCRIPT), url], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.SCRIPT.parent)
        os.set_blocking(self.process.stdout.fileno(), False)
        self.pending = b""
        self.records: list[dict] = []

    def seen(self, kind: str) -> list[dict]:
        """Every record of `kind` ("pet", "symbol", "animation", "error") seen so far."""
        while True:
            try:
                chunk = os.read(self.process.stdout.fileno(), 65536)
            except BlockingIOError:
                break
            if not chunk:
                break
            self.pending += chunk
        *lines, self.pending = self.pending.split(b"\n")
        for line in lines:
            try:
                self.records.append(json.loads(line))
            except ValueError:
                self.records.append({"seen": "noise", "text": line.decode(errors="replace")})
        if self.process.poll() is not None:
            raise JourneyFailed(f"the browser-source viewer ended: {self.process.stderr.read()[-2000:]!r}")
        return [r for r in self.records if r.get("seen") == kind]

    def close(self) -> None:
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def drag_along(x: int, y: int, dx: int, steps: int = 16) -> None:
    """A real pointer drag: rest on (x, y) until the click-through lets the overlay
    take the pointer, press, move `dx` pixels sideways in steps, release."""
    xdotool("mousemove", str(x), str(y))
    time.sleep(0.6)
    xdotool("mousemove", str(x + 1), str(y))
    time.sleep(0.6)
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


AVATAR_PX = 192  # the pet's drawing box at the default scale


def pet_box(before: Screen, app: App, timeout_s: float = 45) -> tuple[int, int, int, int]:
    """Where the pet stands on the screen: the changed pixels in the overlay's bottom
    band (the pet's own box, below bubble and buttons) against the empty desktop
    `before`, once three screenshots in a row agree on one pet-sized place. Waits
    out what an effect leaves behind for a while (the hatch glow, a dragged pet's
    old place)."""
    x, y, width, height = window_geometry(wait_for(app.overlay_window, 30, "the overlay window"))
    band = (x, y + height - AVATAR_PX, width, AVATAR_PX)
    boxes: list = []

    def settled():
        boxes.append(changed_box(before, Screen(), band))
        recent = boxes[-3:]
        if len(recent) < 3 or not all(recent):
            return None
        same = all(abs(a - b) <= 12 for box in recent[1:] for a, b in zip(box, recent[0]))
        one_pet = recent[-1][2] - recent[-1][0] <= AVATAR_PX + 40
        return recent[-1] if same and one_pet else None

    try:
        return wait_for(settled, timeout_s, "one pet standing still on the screen", interval_s=0.5)
    except JourneyFailed as err:
        raise JourneyFailed(f"{err}; last boxes {boxes[-3:]}") from None


def tray_menu_layout(bus_name: str) -> str:
    """The layout text of the tray menu at a bus name `tray_layout` found; empty when it does not answer."""
    reply = subprocess.run(
        ["gdbus", "call", "--session", "--timeout", "5", "--dest", bus_name, "--object-path", TRAY_MENU_PATH,
         "--method", "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "['label', 'toggle-state']"],
        capture_output=True, text=True)
    return reply.stdout if reply.returncode == 0 else ""


def tray_toggle_state(bus_name: str, label: str) -> int | None:
    """The check mark of a tray entry as the tray host shows it: 1, 0 or None."""
    return tray_entries(tray_menu_layout(bus_name)).get(label, (0, None))[1]


def quit_by_tray(app: App, bus_name: str, timeout_s: float = 30) -> int:
    """Ends the app the normal way, through the "Beenden" of its tray menu at
    `bus_name` (from `tray_layout`); returns its exit code."""
    entries = tray_entries(tray_menu_layout(bus_name))
    if "Beenden" not in entries:
        raise JourneyFailed(f"tray menu lacks 'Beenden': {sorted(entries)}")
    click_tray_entry(bus_name, entries["Beenden"][0])
    deadline = time.monotonic() + timeout_s
    while app.running() and time.monotonic() < deadline:
        time.sleep(0.2)
    if app.running():
        raise JourneyFailed("'Beenden' did not end the app")
    code = app.process.returncode
    app.process = None
    return code


def page_storage_item(app: App, key: str):
    """A value the app's pages keep in their local storage, parsed from JSON, read
    from the web engine's own storage file; None when absent or not yet written."""
    folder = app.data_dir / "webview"
    for path in sorted([*folder.rglob("*.localstorage"), *folder.rglob("localstorage.sqlite3")]):
        try:
            db = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=2)
            try:
                row = db.execute("SELECT value FROM ItemTable WHERE key = ?", (key,)).fetchone()
            finally:
                db.close()
        except sqlite3.Error:
            continue
        if row is None:
            continue
        value = row[0]
        text = value.decode("utf-16-le", errors="replace") if isinstance(value, bytes) else str(value)
        try:
            return json.loads(text)
        except ValueError:
            return text
    return None
