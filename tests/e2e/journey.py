"""The real game server and the real app in a fresh home folder, as the
end-to-end journeys start them, and what the app keeps: the store file, its
log, the credential, the browser-source state. The screen, the tray and the
pages have modules of their own (desktop, tray, overlay_view, inspector).

    server = GameServer(args.server, work / "game.sqlite3", hatch_seconds=8)
    app = App(args.app, work / "home", server.url)
    app.start()
    state = wait_for(app.obs_state, 60, "the browser source carries the run")

Runs inside the private desktop session of tools/with-desktop.sh; one journey
at a time (the journeys share the screen, the pointer and the keyring).
"""

import json
import os
import re
import sqlite3
import subprocess
import tempfile
import time
from pathlib import Path

from desktop import window_geometry, xdotool
from waiting import free_port, http_json, JourneyFailed, wait_for


APP_IDENTIFIER = "com.vesklumolumo.pet"


CREDENTIAL_TARGET = "VeskLumoLumo/RunAuth"


OVERLAY_TITLE = "Vesk Lumo Lumo"


def process_tree(pid: int) -> list[int]:
    """The process and all its descendants, from /proc."""
    children: dict[int, list[int]] = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                ppid = int(Path(f"/proc/{entry}/stat").read_text().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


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
        wait_for(lambda: http_json(f"{self.url}/api/texts/visit")[0] != 0, 60, "the game server to answer")

    def stop(self) -> None:
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=20)
        self.process = None

    def last_seen(self, run_id: str) -> int | None:
        """When the server last heard the run's heartbeat (its store's own column, read
        beside the running server); None when the run is not stored."""
        try:
            db = sqlite3.connect(f"file:{self.db_path}?mode=ro", uri=True, timeout=5)
            try:
                row = db.execute("SELECT last_seen FROM runs WHERE run_id = ?", (run_id,)).fetchone()
            finally:
                db.close()
        except sqlite3.Error:
            return None
        return row[0] if row else None

    def heartbeats(self, run_id: str, count: int, timeout_s: float) -> None:
        """Waits until the server has heard `count` more heartbeats of the run."""
        seen = [self.last_seen(run_id)]

        def heard():
            now = self.last_seen(run_id)
            if now is not None and now != seen[-1]:
                seen.append(now)
            return len(seen) > count
        wait_for(heard, timeout_s, f"{count} more heartbeats of run {run_id}")

    def run_of(self, token: str) -> dict:
        status, body = http_json(f"{self.url}/api/runs/me", token=token)
        if status != 200 or not isinstance(body, dict):
            raise JourneyFailed(f"GET /api/runs/me answered {status}: {body}")
        return body


def credential(bus_env: dict | None = None) -> dict | None:
    """The sign-in the app keeps in the Secret Service (of the session bus, or of the
    private bus `bus_env` names), parsed; None when absent."""
    found = subprocess.run(["secret-tool", "lookup", "target", CREDENTIAL_TARGET],
                           capture_output=True, text=True, timeout=20,
                           env=dict(os.environ, **(bus_env or {})))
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
        # What the app is started through, e.g. a tool that changes its view of the files; it must
        # end by running the app in its own place (exec), so that the process is the app's.
        self.start_through: list[str] = []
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

    def start(self, wait_for_overlay: bool = True) -> None:
        out = open(self.home / "app.out", "ab")
        self.process = subprocess.Popen([*self.start_through, self.binary], cwd=os.path.dirname(self.binary),
                                        env=self.env, stdout=out, stderr=subprocess.STDOUT)
        out.close()
        if wait_for_overlay:
            wait_for(self.overlay_window, 120, "the overlay window to show")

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

    def dock_on(self, monitor: str) -> None:
        """Before the start: the pet docks at the bottom edge of the named monitor."""
        store = self.store() or {}
        store["config"].update({"targetMonitor": monitor, "dockEdge": "bottom"})
        self.store_path.write_text(json.dumps(store))

    def obs_state(self) -> dict | None:
        """The browser-source state; None while the page has not handed over a run."""
        status, body = http_json(f"http://127.0.0.1:{self.obs_port}/obs-state.json")
        if status == 200 and isinstance(body, dict) and body.get("raw_status"):
            return body
        return None

    def overlay_window(self) -> str | None:
        return self.visible_window(f"^{OVERLAY_TITLE}$")

    def visible_window(self, title_pattern: str) -> str | None:
        """This app's own shown window whose title matches (two apps show windows of the same titles).
        A panel's tray may show the app's tray icon as a small window of the app's name, embedded
        into the tray (it carries _XEMBED_INFO): that one is never the window asked for."""
        owner = ["--pid", str(self.process.pid)] if self.process else []
        found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", *owner, "--name", title_pattern],
                               capture_output=True, text=True, env=self.env)
        for window in found.stdout.split():
            embedded = subprocess.run(["xprop", "-id", window, "_XEMBED_INFO"], capture_output=True, text=True,
                                      env=self.env).stdout
            if "_XEMBED_INFO(" not in embedded:
                return window
        return None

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


def journey_folder(name: str) -> tempfile.TemporaryDirectory:
    """A temporary folder for one journey's homes and stores. The web process can still write
    into it for a moment after the app has ended, so its clean-up never fails a journey."""
    return tempfile.TemporaryDirectory(prefix=f"vesk-e2e-{name}.", ignore_cleanup_errors=True)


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
