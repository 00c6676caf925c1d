"""The browser-source page in headless Chromium, as a viewer of the stream sees it.
"""

import json
import os
import subprocess
from pathlib import Path

from waiting import JourneyFailed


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
