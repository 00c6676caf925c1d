"""Reading a page of the app through WebKit's remote inspector: where its controls
are and what they show. The journeys press and type with the real pointer and
keyboard (page_clicks.py clicks the page's elements).

    port = enable_inspector(app)  # before app.start()
    hub = PageInspector(port, "hub.html")
"""

import base64
import json
import os
import re
import socket
import struct
import urllib.request

from journey import App
from page_clicks import click_in_page, element_spot
from waiting import free_port, JourneyFailed, wait_for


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
        """An element's box in the page (left, top, width, height) once its middle shows clear
        of anything drawn over it, scrolled into view first as the mouse wheel would (see
        page_clicks.element_spot); None while it does not."""
        found = element_spot(self, selector)
        return tuple(found["box"]) if found and found["clear"] else None

    def close(self) -> None:
        self.ws.close()


ACTIVE_TAB = "document.querySelector('#tabs .tab.active')?.dataset.tab ?? ''"


def open_tab(window: str, hub: PageInspector, tab: str) -> None:
    """A real click on one of the hub's tab buttons, and the wait until that tab is the open one."""
    click_in_page(window, hub, f'#tabs .tab[data-tab="{tab}"]')
    wait_for(lambda: hub.evaluate(ACTIVE_TAB) == tab, 10, f"the {tab} tab to open")
