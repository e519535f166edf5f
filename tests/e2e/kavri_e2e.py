"""Fixture for the end-to-end tests: recording HTTP servers on loopback and the real kavri-game-client copied into
a folder of its own with its config.ini, on a private X display with openbox and a private session bus (those,
the X tools, screenshots and process bookkeeping are tests/desktop's).

Everything started here is stopped here, by PID (the client by its own process group, which holds its web and
network processes), also when a test fails.

Each test module calls main(); it re-runs itself under dbus-run-session so that the client's single-instance
bus is the test's own and ends with it.
"""

import argparse
import atexit
import http.server
import re
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "desktop"))
# The names below are the tests' vocabulary; most of them come from the shared desktop module.
from desktop import (SCREEN_H, SCREEN_W, SESSION_BUS_CONFIG, Image, PixelTest, Rect, Started,  # noqa: E402,F401
                     descendants, is_black, near, not_black, own_session_bus, wait_until)
from desktop import Display as _SharedDisplay  # noqa: E402
from desktop import die_with_parent as _die_with_parent  # noqa: E402
from desktop import exe_name as _exe_name  # noqa: E402

HERE = Path(__file__).resolve().parent
FIXTURES = HERE / "fixtures"
REPO = HERE.parent.parent
DEMO = REPO / "demo"

# openbox keeps this strip free, so the work area (1920 x 1040 from y=40) differs from the monitor.
TOP_MARGIN = 40

LOG_STARTING = "Application starting"
LOG_NAV_FAILED = "Navigation failed, status="
LOG_PROCESS_FAILED = "WebView2 process failed"
LOG_BLOCKED_NAV = "Blocked navigation to non-whitelisted host"
LOG_BLOCKED_WINDOW = "Blocked external window request"
STATUS_CANNOT_CONNECT = 12

# Failure page colours, as the player sees them.
FAILURE_BG = (0x11, 0x11, 0x11)
FAILURE_TEXT = (0xEE, 0xEE, 0xEE)

CLIENT = None  # path of the built binary, from the command line
WORK = None  # this test's own folder


# ---------------------------------------------------------------------------------------------------------------
# X display, window manager, X tools


class Display(_SharedDisplay):
    """The tests' X display: openbox keeps a strip at the top free, so the work area is not the monitor."""

    def start(self):
        return super().start(
            ready=lambda d: d.work_area() == (0, TOP_MARGIN, d.width, d.height - TOP_MARGIN),
            top_margin=TOP_MARGIN, animations=False)

    def game_rect(self, window, ratio):
        """Where the game area belongs on the screen for the window's client area and `ratio`."""
        client = self.client_geometry(window)
        area = fit_rect(client.w, client.h, ratio)
        return Rect(client.x + area.x, client.y + area.y, area.w, area.h)


def fit_rect(client_w, client_h, ratio):
    """Where the game area belongs inside a client area: centred at `ratio`, as large as fits (client coords)."""
    w, h = client_w, int(client_w / ratio)
    if h > client_h:
        h, w = client_h, int(client_h * ratio)
    return Rect((client_w - w) // 2, (client_h - h) // 2, w, h)


# ---------------------------------------------------------------------------------------------------------------
# HTTP servers that record every request


class Request:
    def __init__(self, method, path, query, headers, body):
        self.method, self.path, self.query, self.headers, self.body = method, path, query, headers, body
        self.time = time.monotonic()

    def __repr__(self):
        return f"{self.method} {self.path}" + (f"?{self.query}" if self.query else "")


class RecordingServer:
    """A loopback HTTP server that records each request it receives, serves files from `root` and answers the
    paths in `routes` (path -> function(request) -> (status, headers dict, body bytes))."""

    def __init__(self, root=None, routes=None, host="127.0.0.1", reserved=None):
        self.root = Path(root) if root else None
        self.routes = dict(routes or {})
        self.reserved = reserved
        self.host, self.port = reserved.getsockname() if reserved else (host, 0)
        self.requests = []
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

            def _serve(self):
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
                headers["Content-Length"] = str(len(content))
                for name, value in headers.items():
                    self.send_header(name, value)
                self.end_headers()
                if self.command != "HEAD":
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
            ".png": "image/png", ".svg": "image/svg+xml", ".json": "application/json"}.get(
                path.suffix, "application/octet-stream")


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


# ---------------------------------------------------------------------------------------------------------------
# The client


class Client:
    """One installed copy of kavri-game-client: its own folder with the binary, config.ini and data folder."""

    def __init__(self, display, folder, config=None):
        self.display = display
        self.folder = Path(folder)
        self.app_dir = self.folder / "app"
        self.binary = self.app_dir / "kavri-game-client"
        self.data_home = self.folder / "data"
        self.data_folder = self.data_home / "KavriGameClient"
        self.log_path = self.data_folder / "client.log"
        self.proc = None
        self.runs = 0
        self.app_dir.mkdir(parents=True, exist_ok=True)
        # A copy, not a link: config.ini is looked up beside the resolved executable.
        shutil.copy2(CLIENT, self.binary)
        for companion in CLIENT.parent.glob(CLIENT.name + ".*"):  # what the program loads from beside itself
            shutil.copy2(companion, self.app_dir / companion.name)
        if config is not None:
            self.write_config(config)

    def write_config(self, config):
        """config: dict of section -> dict of key -> value, or the file's text."""
        if isinstance(config, dict):
            lines = []
            for section, keys in config.items():
                lines.append(f"[{section}]")
                lines += [f"{key}={value}" for key, value in keys.items()]
            config = "\n".join(lines) + "\n"
        (self.app_dir / "config.ini").write_text(config, encoding="utf-8")

    def env(self):
        home = self.folder / "home"
        home.mkdir(exist_ok=True)
        return dict(self.display.env, HOME=str(home), XDG_DATA_HOME=str(self.data_home),
                    XDG_CONFIG_HOME=str(home / ".config"), XDG_CACHE_HOME=str(home / ".cache"),
                    XDG_RUNTIME_DIR=str(self._runtime_dir()), NO_AT_BRIDGE="1", GTK_A11Y="none")

    def _runtime_dir(self):
        path = self.folder / "runtime"
        path.mkdir(mode=0o700, exist_ok=True)
        return path

    def start(self):
        self.runs += 1
        with open(self.folder / f"client-{self.runs}.out", "wb") as out:
            self.proc = subprocess.Popen([str(self.binary)], env=self.env(), cwd=self.folder, stdout=out,
                                         stderr=subprocess.STDOUT, start_new_session=True,
                                         preexec_fn=_die_with_parent)
        Started.add(self.proc, group=True)
        return self

    def start_second(self, timeout=20):
        """Starts the same installed copy again and returns (exit code, seconds it ran)."""
        began = time.monotonic()
        with open(self.folder / "second-start.out", "wb") as out:
            second = subprocess.Popen([str(self.binary)], env=self.env(), cwd=self.folder, stdout=out,
                                      stderr=subprocess.STDOUT, start_new_session=True, preexec_fn=_die_with_parent)
        Started.add(second, group=True)
        try:
            code = second.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"a second start was still running after {timeout} s")
        return code, time.monotonic() - began

    def stop(self):
        if self.proc:
            Started.stop(self.proc, group=True)

    def wait_exit(self, timeout=15):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the client was still running {timeout} s after it was asked to close; its log: "
                                 f"{self.log()}")

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    # The log, message part only (the date and time fields are cut off).
    def log_raw(self):
        try:
            return self.log_path.read_bytes()
        except FileNotFoundError:
            return b""

    def log(self):
        lines = self.log_raw().decode("latin-1").split("\r\n")
        messages = []
        for line in lines:
            match = re.match(r"\d+-\d{1,2}-\d{1,2} \d{1,2}:\d{1,2}:\d{1,2} (.*)$", line)
            if match:
                messages.append(match.group(1))
        return messages

    def log_count(self, message, prefix=False):
        return sum(1 for m in self.log() if (m.startswith(message) if prefix else m == message))

    def wait_log(self, message, count=1, timeout=20, prefix=False):
        wait_until(lambda: self.log_count(message, prefix) >= count, timeout,
                   f"log line {message!r} x{count}; log so far: {self.log()}")

    def window(self, timeout=20):
        """The client's one visible top-level window (with a frame from the window manager)."""
        def probe():
            if not self.alive():
                raise AssertionError(f"the client ended with code {self.proc.returncode} before showing a window")
            for window in self.display.windows_of_pid(self.proc.pid):
                if self.display.is_viewable(window):
                    return window
            return None
        return wait_until(probe, timeout, "the client's window")

    def process_tree(self):
        return descendants(self.proc.pid)

    def web_process_pids(self):
        return [pid for pid in self.process_tree() if _exe_name(pid).startswith("WebKitWebProces")]


# ---------------------------------------------------------------------------------------------------------------
# Test plumbing


class E2ETestCase(unittest.TestCase):
    """Gives each test a fresh folder under this module's work folder, and a screenshot of how it ended."""

    display = None

    @classmethod
    def setUpClass(cls):
        cls.display = Display(WORK / "display").start()

    @classmethod
    def tearDownClass(cls):
        Started.stop_all()

    def setUp(self):
        self.folder = WORK / self._testMethodName
        shutil.rmtree(self.folder, ignore_errors=True)
        self.folder.mkdir(parents=True)
        self.addCleanup(self._stop_clients)
        self.addCleanup(self._save_shots)
        self._clients = []
        self._shots = {}

    def _save_shots(self):
        for name, image in self._shots.items():
            image.save_png(self.folder / f"{name}.png")

    def assert_letterboxed(self, window, ratio, colour, what, min_share=0.85):
        """The game area is the centred `ratio` rectangle of the window's client area, painted `colour`, and the rest
        of the client area is black. Gives the game area; the screenshot is kept as `what`."""
        game = self.display.game_rect(window, ratio)
        client = self.display.client_geometry(window)

        def probe():
            image = self.display.screenshot()
            if image.share(game, near(colour)) < min_share:
                return None
            bars = [Rect(client.x, client.y, game.x - client.x, client.h),
                    Rect(game.right, client.y, client.right - game.right, client.h),
                    Rect(client.x, client.y, client.w, game.y - client.y),
                    Rect(client.x, game.bottom, client.w, client.bottom - game.bottom)]
            if any(bar.w > 0 and bar.h > 0 and image.share(bar, is_black) < 0.99 for bar in bars):
                return None
            return image
        image = wait_until(probe, 15, f"{what}: game area {game} at ratio {ratio:.4f} in {client}, black around it",
                           interval=0.2)
        self._shots[what.replace(" ", "-")] = image
        return game

    def client(self, config=None, name="client"):
        client = Client(self.display, self.folder / name, config)
        self._clients.append(client)
        return client

    def _stop_clients(self):
        for client in self._clients:
            client.stop()

    def shot(self, name):
        """A screenshot, kept (as the last one of its name) in the test's folder."""
        image = self.display.screenshot()
        self._shots[name] = image
        return image

    def tearDown(self):
        # The screen as the test left it, before its clients are stopped: the first thing to look at on a failure.
        try:
            self.display.screenshot().save_png(self.folder / "end.png")
        except Exception:  # a screenshot must never hide the real failure
            pass


def main():
    global CLIENT, WORK
    parser = argparse.ArgumentParser()
    parser.add_argument("--client", required=True, help="the built kavri-game-client")
    parser.add_argument("--work", required=True, help="this test's own folder (emptied first)")
    args, rest = parser.parse_known_args()
    own_session_bus()  # the single-instance guard's bus: the test's own, ended with it
    CLIENT = Path(args.client).resolve()
    if not CLIENT.is_file():
        sys.exit(f"no client binary at {CLIENT}")
    WORK = Path(args.work).resolve()
    shutil.rmtree(WORK, ignore_errors=True)
    WORK.mkdir(parents=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # CTest's timeout: run the clean-up on the way out
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
