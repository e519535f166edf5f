"""Fixture for the end-to-end tests: a private X display with openbox, a private session bus, recording HTTP
servers on loopback, and the real kavri-game-client copied into a folder of its own with its config.ini.

Everything started here is stopped here, by PID (the client by its own process group, which holds its web and
network processes), also when a test fails. Waits poll with a deadline; nothing sleeps for long on a guess.

Each test module calls main(); it re-runs itself under dbus-run-session so that the client's single-instance
bus is the test's own and ends with it.
"""

import argparse
import atexit
import ctypes
import http.server
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import unittest
import zlib
from pathlib import Path
from urllib.parse import parse_qs, urlsplit

HERE = Path(__file__).resolve().parent
FIXTURES = HERE / "fixtures"
SESSION_BUS_CONFIG = HERE / "session-bus.conf"
REPO = HERE.parent.parent
DEMO = REPO / "demo"

SCREEN_W, SCREEN_H = 1920, 1080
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


def wait_until(probe, timeout, what, interval=0.05):
    """Polls probe() until it returns something truthy; fails the test with `what` after `timeout` seconds."""
    began = time.monotonic()
    deadline = began + timeout
    while True:
        value = probe()
        if value:
            if time.monotonic() - began > 3:  # slow waits are what to look at when the suite gets slow
                print(f"  (waited {time.monotonic() - began:.1f} s for {what})", file=sys.stderr)
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def _die_with_parent():
    # A child of a test must not outlive it, even when the test itself is killed.
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Started:
    """Every process a test starts, so that all of them are stopped, newest first, by PID."""

    procs = []

    @classmethod
    def add(cls, proc, group=False):
        cls.procs.append((proc, group))
        return proc

    @classmethod
    def stop(cls, proc, group=False, grace=5.0):
        began = time.monotonic()
        if proc.poll() is None:
            try:
                if group:
                    os.killpg(proc.pid, signal.SIGTERM)
                else:
                    proc.terminate()
            except ProcessLookupError:
                pass
            try:
                proc.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        if group:
            # The client's web and network processes share its group; none may stay behind.
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        if time.monotonic() - began > 2:
            print(f"  (stopping {proc.args[0]} took {time.monotonic() - began:.1f} s)", file=sys.stderr)

    @classmethod
    def stop_all(cls):
        while cls.procs:
            proc, group = cls.procs.pop()
            cls.stop(proc, group)


atexit.register(Started.stop_all)


# ---------------------------------------------------------------------------------------------------------------
# X display, window manager, X tools


class Display:
    """Xvfb on a display number it picks itself (-displayfd), with openbox managing it."""

    def __init__(self, folder):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.name = None
        self.env = None

    def start(self):
        read_fd, write_fd = os.pipe()
        with open(self.folder / "xvfb.log", "wb") as log:
            xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24", "-nolisten",
                 "tcp", "-noreset"],
                pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=log, preexec_fn=_die_with_parent)
        Started.add(xvfb)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_fd], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                raise AssertionError("Xvfb did not report a display number")
            chunk = os.read(read_fd, 16)
            if not chunk:
                raise AssertionError("Xvfb ended before reporting a display number")
            number += chunk
        os.close(read_fd)
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)

        rc = self.folder / "openbox-rc.xml"
        rc.write_text(_openbox_config())
        home = self.folder / "wm-home"
        home.mkdir(exist_ok=True)
        wm_env = dict(self.env, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"))
        with open(self.folder / "openbox.log", "wb") as log:
            wm = subprocess.Popen(["openbox", "--config-file", str(rc)], env=wm_env, stdout=subprocess.DEVNULL,
                                  stderr=log, preexec_fn=_die_with_parent)
        Started.add(wm)
        wait_until(lambda: self.work_area() == (0, TOP_MARGIN, SCREEN_W, SCREEN_H - TOP_MARGIN), 20,
                   "openbox to manage the display and publish its work area")
        return self

    def run(self, *args, check=True, timeout=20):
        out = subprocess.run(list(args), env=self.env, capture_output=True, timeout=timeout)
        if check and out.returncode != 0:
            raise AssertionError(f"{args[0]} failed ({out.returncode}): {out.stderr.decode(errors='replace')}")
        return out.stdout.decode(errors="replace")

    def root_property(self, name):
        return self.run("xprop", "-root", name, check=False)

    def work_area(self):
        numbers = re.findall(r"-?\d+", self.root_property("_NET_WORKAREA").split("=", 1)[-1])
        return tuple(int(n) for n in numbers[:4]) if len(numbers) >= 4 else None

    def active_window(self):
        match = re.search(r"window id # (0x[0-9a-f]+)", self.root_property("_NET_ACTIVE_WINDOW"))
        return int(match.group(1), 16) if match else 0

    def windows_named(self, title):
        out = self.run("xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title) + "$", check=False)
        return [int(w) for w in out.split()]

    def windows_of_pid(self, pid):
        out = self.run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False)
        return [int(w) for w in out.split()]

    def title(self, window):
        return self.run("xdotool", "getwindowname", str(window)).rstrip("\n")

    def client_geometry(self, window):
        """Client area of a top-level window in root coordinates: x, y, width, height."""
        info = self.run("xwininfo", "-id", str(window))
        fields = {}
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height", "Map State"):
            match = re.search(re.escape(key) + r":\s+(\S+)", info)
            fields[key] = match.group(1) if match else ""
        return Rect(int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]), int(fields["Width"]),
                    int(fields["Height"]))

    def is_viewable(self, window):
        return "IsViewable" in self.run("xwininfo", "-id", str(window), check=False)

    def frame_extents(self, window):
        """left, right, top, bottom of the window manager's frame; zeros for a borderless window."""
        out = self.run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS", check=False)
        numbers = [int(n) for n in re.findall(r"\d+", out.split("=", 1)[-1])] if "=" in out else []
        return tuple(numbers[:4]) if len(numbers) >= 4 else (0, 0, 0, 0)

    def outer_geometry(self, window):
        client = self.client_geometry(window)
        left, right, top, bottom = self.frame_extents(window)
        return Rect(client.x - left, client.y - top, client.w + left + right, client.h + top + bottom)

    def game_rect(self, window, ratio):
        """Where the game area belongs on the screen for the window's client area and `ratio`."""
        client = self.client_geometry(window)
        area = fit_rect(client.w, client.h, ratio)
        return Rect(client.x + area.x, client.y + area.y, area.w, area.h)

    def wait_colour(self, rect, colour, timeout=20, share=0.98, what="the page"):
        """Waits until `share` of rect shows `colour`; returns the screenshot."""
        def probe():
            image = self.screenshot()
            return image if image.share(rect, near(colour)) >= share else None
        return wait_until(probe, timeout, f"{what} to show {colour} in {rect}", interval=0.2)

    def window_state(self, window):
        return self.run("xprop", "-id", str(window), "_NET_WM_STATE", check=False)

    def has_icon(self, window):
        out = self.run("xprop", "-id", str(window), "-notype", "_NET_WM_ICON", check=False)
        return "not found" not in out and "=" in out

    def activate(self, window):
        self.run("xdotool", "windowactivate", "--sync", str(window), check=False)
        wait_until(lambda: self.active_window() == window, 10, f"window {window:#x} to be active")

    def key(self, window, keysym):
        """A real key press (XTEST) into the window, which is made active first."""
        self.activate(window)
        self.run("xdotool", "key", "--clearmodifiers", keysym)

    def pointer(self):
        out = self.run("xdotool", "getmouselocation")
        return tuple(int(v) for v in re.findall(r"[xy]:(-?\d+)", out)[:2])

    def move_pointer(self, x, y):
        # Not `mousemove --sync`: it waits ~15 s when the pointer is already there.
        self.run("xdotool", "mousemove", str(x), str(y))
        wait_until(lambda: self.pointer() == (x, y), 5, f"the pointer at {(x, y)}", interval=0.02)

    def click(self, x, y, button=1, repeat=1):
        self.move_pointer(x, y)
        self.run("xdotool", "click", "--repeat", str(repeat), "--delay", "80", str(button))

    def drag(self, x0, y0, x1, y1, steps=8):
        """Presses the left button at (x0, y0), moves in steps to (x1, y1) and releases there."""
        self.move_pointer(x0, y0)
        self.run("xdotool", "mousedown", "1")
        for i in range(1, steps + 1):
            self.move_pointer(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
            time.sleep(0.03)
        self.run("xdotool", "mouseup", "1")

    def double_click_title(self, window):
        """Double-clicks the middle of the window's title bar (openbox maximises or restores)."""
        outer = self.outer_geometry(window)
        top = self.frame_extents(window)[2]
        self.click(outer.x + outer.w // 2, outer.y + max(1, top // 2), repeat=2)

    def screenshot(self):
        data = subprocess.run(["import", "-display", self.name, "-window", "root", "ppm:-"], env=self.env,
                              capture_output=True, timeout=30, check=True).stdout
        return Image.from_ppm(data)


def _openbox_config():
    text = Path("/etc/xdg/openbox/rc.xml").read_text()
    text = re.sub(r"<margins>\s*<top>\d+</top>", f"<margins>\n  <top>{TOP_MARGIN}</top>", text, count=1)
    # Animations would make geometry reads land mid-way.
    text = text.replace("<animateIconify>yes</animateIconify>", "<animateIconify>no</animateIconify>")
    return text


class Rect:
    __slots__ = ("x", "y", "w", "h")

    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = x, y, w, h

    def __eq__(self, other):
        return isinstance(other, Rect) and (self.x, self.y, self.w, self.h) == (other.x, other.y, other.w, other.h)

    def __repr__(self):
        return f"Rect(x={self.x}, y={self.y}, w={self.w}, h={self.h})"

    @property
    def size(self):
        return (self.w, self.h)

    @property
    def right(self):
        return self.x + self.w

    @property
    def bottom(self):
        return self.y + self.h


def fit_rect(client_w, client_h, ratio):
    """Where the game area belongs inside a client area: centred at `ratio`, as large as fits (client coords)."""
    w, h = client_w, int(client_w / ratio)
    if h > client_h:
        h, w = client_h, int(client_h * ratio)
    return Rect((client_w - w) // 2, (client_h - h) // 2, w, h)


class Image:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @classmethod
    def from_ppm(cls, data):
        match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        if not match:
            raise AssertionError("screenshot is not a binary PPM")
        width, height, maxval = (int(g) for g in match.groups())
        pixels = data[match.end():]
        if maxval > 255:  # 16-bit samples: keep the high byte
            pixels = pixels[0::2]
        return cls(width, height, pixels[: width * height * 3])

    def save_png(self, path):
        """Writes the picture as an 8-bit RGB PNG, so a failed run leaves something one can look at."""
        rows = b"".join(b"\0" + self.rgb[y * self.width * 3:(y + 1) * self.width * 3] for y in range(self.height))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 3))
                               + chunk(b"IEND", b""))

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def count(self, rect, match, step=1):
        """How many pixels inside rect satisfy match((r, g, b)); with step > 1 only every step-th pixel of every
        step-th row is looked at."""
        n = 0
        for y in range(max(0, rect.y), min(self.height, rect.bottom), step):
            row = self.rgb[(y * self.width + max(0, rect.x)) * 3:(y * self.width + min(self.width, rect.right)) * 3]
            n += sum(1 for i in range(0, len(row), 3 * step) if match((row[i], row[i + 1], row[i + 2])))
        return n

    def share(self, rect, match):
        """The part of rect (0 to 1) whose pixels satisfy match, from a sample of every other pixel and row."""
        step = 2 if rect.w > 8 and rect.h > 8 else 1
        sampled = len(range(max(0, rect.y), min(self.height, rect.bottom), step)) * len(
            range(max(0, rect.x), min(self.width, rect.right), step))
        return self.count(rect, match, step) / max(1, sampled)

    def bbox(self, rect, match):
        """Smallest Rect inside `rect` holding every pixel that satisfies match, or None."""
        xs0, ys0, xs1, ys1 = None, None, None, None
        for y in range(max(0, rect.y), min(self.height, rect.bottom)):
            base = y * self.width
            for x in range(max(0, rect.x), min(self.width, rect.right)):
                i = (base + x) * 3
                if match((self.rgb[i], self.rgb[i + 1], self.rgb[i + 2])):
                    if xs0 is None or x < xs0:
                        xs0 = x
                    if xs1 is None or x > xs1:
                        xs1 = x
                    if ys0 is None:
                        ys0 = y
                    ys1 = y
        if xs0 is None:
            return None
        return Rect(xs0, ys0, xs1 - xs0 + 1, ys1 - ys0 + 1)


def near(color, tolerance=24):
    """A pixel test: within `tolerance` of color on each channel."""
    r0, r1 = color[0] - tolerance, color[0] + tolerance
    g0, g1 = color[1] - tolerance, color[1] + tolerance
    b0, b1 = color[2] - tolerance, color[2] + tolerance
    return lambda p: r0 <= p[0] <= r1 and g0 <= p[1] <= g1 and b0 <= p[2] <= b1


def is_black(p):
    return max(p) <= 8


def not_black(p):
    return max(p) > 8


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
            raise AssertionError(f"the client was still running {timeout} s after it was asked to close")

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


def descendants(pid):
    """PIDs of every process below pid."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def _exe_name(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return ""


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
    if os.environ.get("KAVRI_E2E_BUS") != "own":
        # A private session bus for the single-instance guard; dbus-run-session ends it with us.
        env = dict(os.environ, KAVRI_E2E_BUS="own")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        os.execvpe("dbus-run-session", ["dbus-run-session", f"--config-file={SESSION_BUS_CONFIG}", "--",
                                        sys.executable] + sys.argv, env)
    CLIENT = Path(args.client).resolve()
    if not CLIENT.is_file():
        sys.exit(f"no client binary at {CLIENT}")
    WORK = Path(args.work).resolve()
    shutil.rmtree(WORK, ignore_errors=True)
    WORK.mkdir(parents=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))  # CTest's timeout: run the clean-up on the way out
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
