#!/usr/bin/env python3
"""A local HTTPS release server for the updater tests under Wine.

Serves the files below a folder: GET /a/b answers the file <folder>/a/b (200,
with its length). Beside a file, <name>.status holds another status code,
<name>.stall makes the server send the length and the first bytes only and
then nothing, and <name>.drip holding a number sends the body at that many
bytes per second. Every request path goes to <folder>/../requests.log.

Ends when a file "stop" appears in the state folder. Makes its own certificate for 127.0.0.1 with openssl at start and writes
cert.pem and then port (the chosen port) into the state folder.

    release_server.py <state-folder>
"""
import http.server
import os
import ssl
import subprocess
import sys
import time

state = sys.argv[1]
root = os.path.join(state, "www")
os.makedirs(root, exist_ok=True)
cert = os.path.join(state, "cert.pem")
key = os.path.join(state, "key.pem")
subprocess.run(
    ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
     "-subj", "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
     "-keyout", key, "-out", cert],
    check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(state, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        path = os.path.normpath(os.path.join(root, self.path.lstrip("/")))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            self.answer(404, b"no such file")
            return
        with open(path, "rb") as f:
            body = f.read()
        status = 200
        if os.path.exists(path + ".status"):
            with open(path + ".status") as f:
                status = int(f.read())
        if os.path.exists(path + ".stall"):
            self.send_response(status)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[:5])
            self.wfile.flush()
            time.sleep(30)
            return
        if os.path.exists(path + ".drip"):
            with open(path + ".drip") as f:
                step = max(int(f.read()) // 10, 1)
            self.send_response(status)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                for at in range(0, len(body), step):
                    time.sleep(0.1)
                    self.wfile.write(body[at:at + step])
                    self.wfile.flush()
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
            return
        self.answer(status, body)

    def answer(self, status, body):
        self.send_response(status)
        if status != 204:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if status != 204:
            self.wfile.write(body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
# Wine's TLS stack speaks TLS 1.2.
context.maximum_version = ssl.TLSVersion.TLSv1_2
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(state, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(state, "port.tmp"), os.path.join(state, "port"))
# Ends when the test program leaves a file "stop", or after ten minutes.
server.timeout = 1
ends = time.monotonic() + 600
while not os.path.exists(os.path.join(state, "stop")) and time.monotonic() < ends:
    server.handle_request()
