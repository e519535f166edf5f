"""HTTP servers on loopback that record every request they receive, for the e2e tests, the package tests and the
benchmark: what reached the server (or never did) is what a test asserts.

A server serves files from a folder and answers the paths of its routes; it runs on a thread of its own until the
program ends. reserve_port() holds a port that refuses connections until a server is started on it.
"""

import atexit
import http.server
import re
import socket
import threading
import time
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

from desktop import wait_until


class Request:
    def __init__(self, method, path, query, headers, body):
        self.method, self.path, self.query, self.headers, self.body = method, path, query, headers, body
        self.time = time.monotonic()

    def __repr__(self):
        return f"{self.method} {self.path}" + (f"?{self.query}" if self.query else "")


class RecordingServer:
    """A loopback HTTP server that records each request it receives, serves files from `root` and answers the
    paths in `routes` (path -> function(request) -> (status, headers dict, body bytes); a route's headers may ask for
    a chunked body). With `ranges`, files are
    served as a web server serves media: a Range request gets its part (206), and seeking in a file works."""

    def __init__(self, root=None, routes=None, host="127.0.0.1", reserved=None, ranges=False):
        self.root = Path(root) if root else None
        self.ranges = ranges
        self.routes = dict(routes or {})
        self.reserved = reserved
        self.host, self.port = reserved.getsockname() if reserved else (host, 0)
        self.requests = []
        # Connections accepted, and of them those closed again before they carried a request (a bare connection
        # check: connect, then close).
        self.connections = 0
        self.silent_connections = 0
        self._lock = threading.Lock()
        self._server = None
        self._thread = None

    @property
    def origin(self):
        return f"http://{self.host}:{self.port}"

    def url(self, path):
        return self.origin + path

    def start(self):
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def handle(self):
                self.requests_here = 0
                with owner._lock:
                    owner.connections += 1
                try:
                    super().handle()
                finally:
                    if self.requests_here == 0:
                        with owner._lock:
                            owner.silent_connections += 1

            def _serve(self):
                self.requests_here += 1
                parts = urlsplit(self.path)
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                request = Request(self.command, parts.path, parts.query, dict(self.headers), body)
                with owner._lock:
                    owner.requests.append(request)
                status, headers, content = owner._answer(request)
                self.send_response(status)
                headers = dict(headers)
                headers.setdefault("Cache-Control", "no-store")
                # A route that says "Transfer-Encoding: chunked" gets its body in one chunk (none when empty), with
                # no length given beforehand.
                chunked = headers.get("Transfer-Encoding") == "chunked"
                if not chunked:
                    headers["Content-Length"] = str(len(content))
                for name, value in headers.items():
                    self.send_header(name, value)
                self.end_headers()
                if self.command != "HEAD":
                    if chunked:
                        self.wfile.write((f"{len(content):x}\r\n".encode() + content + b"\r\n") if content else b"")
                        self.wfile.write(b"0\r\n\r\n")
                    else:
                        self.wfile.write(content)

            do_GET = do_POST = do_HEAD = _serve

        class Server(http.server.ThreadingHTTPServer):
            allow_reuse_address = True
            daemon_threads = True

        if self.reserved:
            # Listen on the reserved socket itself, so the port is never free for someone else in between.
            self._server = Server((self.host, self.port), Handler, bind_and_activate=False)
            self._server.socket.close()
            self._server.socket = self.reserved
            self._server.server_address = self.reserved.getsockname()
            self._server.server_activate()
        else:
            self._server = Server((self.host, self.port), Handler)
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()
        atexit.register(self.stop)
        return self

    def stop(self):
        if self._server:
            self._server.shutdown()
            self._server.server_close()
            self._server = None

    def _answer(self, request):
        route = self.routes.get(request.path)
        if route:
            return route(request)
        if self.root:
            target = (self.root / request.path.lstrip("/")).resolve()
            if target.is_dir():
                target = target / "index.html"
            if self.root.resolve() in target.parents and target.is_file():
                if self.ranges:
                    return _ranged(request, _content_type(target), target.read_bytes())
                return 200, {"Content-Type": _content_type(target)}, target.read_bytes()
        return 404, {"Content-Type": "text/plain"}, b"not found"

    def received(self, path=None):
        with self._lock:
            return [r for r in self.requests if path is None or r.path == path]

    def wait_for(self, path, timeout=20, count=1):
        return wait_until(lambda: len(self.received(path)) >= count and self.received(path), timeout,
                          f"{count} request(s) for {path} at {self.origin}")[count - 1]


def _content_type(path):
    return {".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css",
            ".png": "image/png", ".svg": "image/svg+xml", ".json": "application/json",
            ".ogg": "audio/ogg", ".opus": "audio/ogg", ".mp3": "audio/mpeg", ".m4a": "audio/mp4",
            ".wav": "audio/wav", ".flac": "audio/flac", ".mp4": "video/mp4", ".webm": "video/webm"}.get(
                path.suffix, "application/octet-stream")


def _ranged(request, content_type, content):
    """A whole file (saying that parts may be asked for), or the one part `bytes=first-[last]` asks for."""
    headers = {"Content-Type": content_type, "Accept-Ranges": "bytes"}
    match = re.fullmatch(r"bytes=(\d+)-(\d*)", request.headers.get("Range", "").strip())
    if not match:
        return 200, headers, content
    first = int(match.group(1))
    last = min(int(match.group(2)) if match.group(2) else len(content) - 1, len(content) - 1)
    if first >= len(content):
        return 416, dict(headers, **{"Content-Range": f"bytes */{len(content)}"}), b""
    headers["Content-Range"] = f"bytes {first}-{last}/{len(content)}"
    return 206, headers, content[first:last + 1]


def redirect_to(location, status=302):
    return lambda request: (status, {"Location": location}, b"")


def query_value(request, name):
    return parse_qs(request.query).get(name, [""])[0]


def reserve_port(host="127.0.0.1"):
    """A loopback port that refuses connections and that no other test can take: bound, not listening. Hand it
    to RecordingServer(reserved=...) to start serving on it."""
    sock = socket.socket()
    sock.bind((host, 0))
    atexit.register(sock.close)
    return sock
