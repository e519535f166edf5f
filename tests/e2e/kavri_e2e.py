"""Fixture for the end-to-end tests: the real kavri-game-client copied into a folder of its own with its config.ini,
on a private X display with openbox and a private session bus. The display, the X tools, screenshots and process
bookkeeping are tests/desktop's (desktop.py), as are the recording HTTP servers (servers.py) and where the game
belongs in the window (geometry.py).

Everything started here is stopped here, by PID (the client by its own process group, which holds its web and
network processes), also when a test fails.

Each test module calls main(); it re-runs itself under dbus-run-session so that the client's single-instance
bus is the test's own and ends with it.
"""

import argparse
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "desktop"))
# The names below are the tests' vocabulary; most of them come from the shared modules of tests/desktop.
from desktop import (SCREEN_H, SCREEN_W, SESSION_BUS_CONFIG, Image, PixelTest, Rect, Started,  # noqa: E402,F401
                     descendants, is_black, near, not_black, own_session_bus, wait_until)
from desktop import Display as _SharedDisplay  # noqa: E402
from geometry import fit_rect, game_rect, shows_letterbox  # noqa: E402,F401
from servers import RecordingServer, Request, query_value, redirect_to, reserve_port  # noqa: E402,F401
from desktop import die_with_parent as _die_with_parent  # noqa: E402
from desktop import exe_name as _exe_name  # noqa: E402

HERE = Path(__file__).resolve().parent
FIXTURES = HERE / "fixtures"
# The client's GtkApplication id: one instance per session bus holds it.
APPLICATION_ID = "io.kavri.KavriGameClient"
REPO = HERE.parent.parent
DEMO = REPO / "demo"

# openbox keeps this strip free, so the work area (1920 x 1040 from y=40) differs from the monitor.
TOP_MARGIN = 40

LOG_STARTING = "Application starting"
# The line each start writes right after LOG_STARTING on this machine (no DRI render node here: software).
LOG_RENDERING = ("Rendering: software", "Rendering: hardware")
LOG_NAV_FAILED = "Navigation failed, status="
# The line after LOG_NAV_FAILED when the failed load was an HTTP error answer with no page of its own.
LOG_FAILED_ANSWER = "Failed load's http status: "
LOG_PROCESS_FAILED = "WebView2 process failed"
# The line after LOG_PROCESS_FAILED: which process it was, numbered as the engine reports it.
LOG_PROCESS_KIND = "Failed process kind: "


def process_failed_lines(kind):
    """The two lines one process failure writes."""
    return [LOG_PROCESS_FAILED, f"{LOG_PROCESS_KIND}{kind}"]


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
        return game_rect(self.client_geometry(window), ratio)


def running(pids):
    """The processes of `pids` that still run (an ended one that nobody has reaped yet does not)."""
    alive = []
    for pid in pids:
        try:
            stat = open(f"/proc/{pid}/stat").read()
        except OSError:
            continue
        if stat[stat.rindex(")") + 2] not in "ZX":
            alive.append(pid)
    return alive


def application_id_owned():
    """Whether a client still owns its application id on the test's session bus: a client started meanwhile would
    hand over to it and end at once. The bus lets a name go a moment after its owner has ended."""
    found = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                            f"string:{APPLICATION_ID}"], capture_output=True, text=True, timeout=10)
    return "boolean true" in found.stdout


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
        self.extra_env = {}  # variables of a test's own for the client's process; None leaves one out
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
        """The client's environment; a test's own variable of value None is left out."""
        home = self.folder / "home"
        home.mkdir(exist_ok=True)
        env = dict(self.display.env, HOME=str(home), XDG_DATA_HOME=str(self.data_home),
                   XDG_CONFIG_HOME=str(home / ".config"), XDG_CACHE_HOME=str(home / ".cache"),
                   XDG_RUNTIME_DIR=str(self._runtime_dir()), NO_AT_BRIDGE="1", GTK_A11Y="none", **self.extra_env)
        return {name: value for name, value in env.items() if value is not None}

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
            wait_until(lambda: not application_id_owned(), 5, "the session bus to let the client's name go")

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

    def log_all(self):
        lines = self.log_raw().decode("latin-1").split("\r\n")
        messages = []
        for line in lines:
            match = re.match(r"\d+-\d{1,2}-\d{1,2} \d{1,2}:\d{1,2}:\d{1,2} (.*)$", line)
            if match:
                messages.append(match.group(1))
        return messages

    def log(self):
        """The log without the rendering line of each start, which must come right after LOG_STARTING, once per
        start (a start caught between the two lines may not have it yet) and nowhere else."""
        messages = self.log_all()
        kept = []
        for index, message in enumerate(messages):
            if message in LOG_RENDERING:
                if index == 0 or messages[index - 1] != LOG_STARTING:
                    raise AssertionError(f"a rendering line that follows no start: {messages}")
                continue
            if message == LOG_STARTING and index + 1 < len(messages) and messages[index + 1] not in LOG_RENDERING:
                raise AssertionError(f"a start without its rendering line: {messages}")
            kept.append(message)
        return kept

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
        client = self.display.client_geometry(window)
        game = game_rect(client, ratio)

        def probe():
            image = self.display.screenshot()
            return image if shows_letterbox(image, client, ratio, colour, min_share) else None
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
