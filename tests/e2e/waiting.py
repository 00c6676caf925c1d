"""Waiting for what a journey expects, and the failure it raises when that never comes.

    state = wait_for(app.obs_state, 60, "the browser source carries the run")
"""

import json
import socket
import time
import urllib.error
import urllib.request


class JourneyFailed(Exception):
    pass


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# No wait gives up sooner: a wait ends as soon as what it waits for happened,
# and a busy or two-core machine starts apps, loads pages and paints late.
LEAST_DEADLINE_S = 60


def wait_for(probe, timeout_s: float, what: str, interval_s: float = 0.25):
    """Calls `probe` until it returns something truthy; fails naming `what` after
    `timeout_s` (at least LEAST_DEADLINE_S)."""
    timeout_s = max(timeout_s, LEAST_DEADLINE_S)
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
