"""A second D-Bus session with its own unlocked keyring, for a second app on the
same desktop.
"""

import os
import signal
import subprocess
from pathlib import Path

from waiting import JourneyFailed, wait_for


# A session bus as the standard one, but without the system's service files.
BUS_WITHOUT_SERVICE_FILES = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class PrivateSessionBus:
    """A D-Bus session bus of its own with an unlocked gnome-keyring on it: a second app
    on the same desktop gets its own credential store (the credential's name is fixed).
    Without the keyring the bus has no Secret Service at all: it knows no service
    files, so it starts none on demand either.

        bus = PrivateSessionBus(work / "bus-b")
        app_b.env.update(bus.env)
        ...
        bus.stop()
    """

    def __init__(self, folder: Path, with_keyring: bool = True):
        folder.mkdir(parents=True, exist_ok=True)
        runtime = folder / "runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        self.env = {"XDG_RUNTIME_DIR": str(runtime)}
        self.processes: list[subprocess.Popen] = []
        config = ["--session"]
        if not with_keyring:
            (folder / "bus.conf").write_text(BUS_WITHOUT_SERVICE_FILES)
            config = [f"--config-file={folder / 'bus.conf'}"]
        bus = subprocess.Popen(["dbus-daemon", *config, "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(bus)
        address = bus.stdout.readline().strip()
        if not address:
            self.stop()
            raise JourneyFailed("the private session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.keyring: subprocess.Popen | None = None
        if not with_keyring:
            return
        keyring_env = dict(os.environ, **self.env, XDG_DATA_HOME=str(folder / "data"))
        keyring = subprocess.Popen(["gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"],
                                   stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, env=keyring_env)
        self.processes.append(keyring)
        self.keyring = keyring
        keyring.stdin.write(b"vesk-private-bus")
        keyring.stdin.close()
        wait_for(self._secrets_served, 20, "the private keyring on its bus")

    def _secrets_served(self) -> bool:
        listed = subprocess.run(["busctl", "--user", "--no-pager", "list"], capture_output=True, text=True,
                                env=dict(os.environ, **self.env))
        return "org.freedesktop.secrets" in listed.stdout

    def stop(self) -> None:
        if self.keyring and self.keyring.poll() is None:
            self.keyring.send_signal(signal.SIGCONT)
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.processes = []
