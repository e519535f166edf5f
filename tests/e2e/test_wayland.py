#!/usr/bin/env python3
"""Wayland sessions. With an X display there (XWayland), the window runs on X11 whatever GDK_BACKEND asks, and the
log says so. On Wayland alone (weston, no X display) the compositor places the window, and the client area, the
letterbox, the turn (F10 or the page's "orientation:" messages) and full screen (F11, Escape) stay as they are on X11;
the window.ini that X11 wrote is left as it was. The engine's processes follow the window onto X11; the player's
browser, started from the game, keeps the session's GDK_BACKEND.

Weston's headless output has no keyboard: there the page drives the client with its own messages (fixtures/
driven.html asks the server for the next one). Keys go through weston nested in an X display of the test's own,
whose keyboard weston hands to its clients; the client itself sees only the Wayland socket."""

import json
import os
import queue
import re
import signal
import subprocess
import sys
from pathlib import Path

import kavri_e2e
from kavri_e2e import (FIXTURES, LOG_STARTING, E2ETestCase, RecordingServer, Rect, Started, fit_rect, game_rect,
                       is_black, main, near, query_value, wait_until)

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "desktop"))
from desktop import start_xvfb  # noqa: E402
from geometry import bars  # noqa: E402
from weston import Weston  # noqa: E402

GREEN = (0x2A, 0x7F, 0x3F)
LANDSCAPE = 1.7777777777777777
PORTRAIT = 0.5625
# A laptop's screen: a turned 800 x 450 game only fits it when the frame is counted right.
OUTPUT_W, OUTPUT_H = 1600, 900

LOG_WAYLAND = "Display: Wayland, the compositor places the window"
SAVED_PLACEMENT = ("[KavriGameClient.Window]\nDesign=800x450\nOrientation=landscape\nNormal=100,120,1000,640\n"
                   "State=normal\n")


def log_x11_overridden(backends):
    return f"Display: X11, GDK_BACKEND={backends} overridden"


def client_area(image):
    """The client area as the screen shows it: the green game area and the black bars that reach out from it, or
    None when no game area shows."""
    game = image.bbox(Rect(0, 0, image.width, image.height), near(GREEN))
    if not game:
        return None
    cx, cy = game.x + game.w // 2, game.y + game.h // 2

    def reach(x, y, dx, dy):
        while 0 <= x + dx < image.width and 0 <= y + dy < image.height and is_black(image.pixel(x + dx, y + dy)):
            x, y = x + dx, y + dy
        return x, y
    left, _ = reach(game.x, cy, -1, 0)
    right, _ = reach(game.right - 1, cy, 1, 0)
    _, top = reach(cx, game.y, 0, -1)
    _, bottom = reach(cx, game.bottom - 1, 0, 1)
    return Rect(left, top, right - left + 1, bottom - top + 1)


def fits(shown, wanted, shown_end, screen_end):
    """A side of the client area shows whole, or as much of it as the screen's edge leaves."""
    return shown == wanted or (shown < wanted and shown_end == screen_end)


def shows_letterbox_on_screen(image, client, ratio):
    """The part of the game area and of its bars that the screen shows: green, and black."""
    screen = Rect(0, 0, image.width, image.height)

    def on_screen(rect):
        return Rect.from_edges(max(rect.x, 0), max(rect.y, 0), min(rect.right, screen.w), min(rect.bottom, screen.h))
    game = game_rect(client, ratio)
    if image.share(on_screen(game), near(GREEN)) < 0.85:
        return False
    shown_bars = [on_screen(bar) for bar in bars(client, game)]
    return all(image.share(bar, is_black) >= 0.99 for bar in shown_bars if bar.w > 0 and bar.h > 0)


class DrivenPage:
    """The server of fixtures/driven.html: the messages it is to post, and the viewports it reported."""

    def __init__(self, test):
        self.messages = queue.Queue()
        self.server = RecordingServer(root=FIXTURES, routes={"/next": self._next}).start()
        test.addCleanup(self.server.stop)

    def _next(self, request):
        return 200, {"Content-Type": "text/plain"}, self.messages.get().encode()

    def post(self, message):
        self.messages.put(message if isinstance(message, str) else json.dumps(message))

    def viewport(self):
        reports = self.server.received("/viewport")
        if not reports:
            return None
        return int(query_value(reports[-1], "w")), int(query_value(reports[-1], "h"))


class WestonTestCase(E2ETestCase):
    """The tests' display is weston's output; there is no X display for the client."""

    @classmethod
    def start_weston(cls):
        raise NotImplementedError

    @classmethod
    def setUpClass(cls):
        cls.display = cls.start_weston()

    @classmethod
    def tearDownClass(cls):
        cls.display.stop()
        Started.stop_all()

    def start_game(self, config=None):
        self.page = DrivenPage(self)
        game = {"Url": self.page.server.url("/driven.html"), "Title": "Kavri wayland", "Width": 800, "Height": 450}
        self.app = self.client({"Game": dict(game, **(config or {}))})
        return self.app

    def wait_shape(self, size, ratio, what):
        """The client area on the screen is `size`, the game area in it the centred `ratio` rectangle with black bars
        around it, and the page's viewport that game area. The compositor may have left the window reaching past the
        bottom of the screen (it keeps the corner where it put the window): then what shows of it counts."""
        game_size = fit_rect(size[0], size[1], ratio).size

        def probe():
            if self.page.viewport() != game_size:
                return None
            image = self.display.screenshot()
            shown = client_area(image)
            if not shown or not (fits(shown.w, size[0], shown.right, image.width) and
                                 fits(shown.h, size[1], shown.bottom, image.height)):
                return None
            client = Rect(shown.x, shown.y, size[0], size[1])
            if shows_letterbox_on_screen(image, client, ratio):
                self._shots[what.replace(" ", "-")] = image
                return client
            return None

        def described():
            image = self.display.screenshot()
            self._shots[what.replace(" ", "-") + "-failed"] = image
            return f"{what}: viewport {self.page.viewport()}, client area on the screen {client_area(image)}"
        try:
            return wait_until(probe, 20, what, interval=0.3)
        except AssertionError:
            raise AssertionError(f"{described()}, wanted {size} at ratio {ratio:.4f}") from None


class HeadlessWaylandTest(WestonTestCase):
    @classmethod
    def start_weston(cls):
        return Weston(kavri_e2e.WORK / "weston-headless", width=OUTPUT_W, height=OUTPUT_H).start("headless")

    def test_sizes_letterbox_and_turns_without_x(self):
        app = self.start_game()
        app.extra_env["GDK_BACKEND"] = "wayland"
        app.start()
        self.page.server.wait_for("/loaded", timeout=30)
        self.wait_shape((800, 450), LANDSCAPE, "as created")
        cases = [
            # (message the page posts, client area, ratio of the game area)
            ("orientation:portrait", (450, 800), PORTRAIT),
            ("orientation:landscape", (800, 450), LANDSCAPE),
            # A 6.4 ratio falls back to 16:9: a 1280 x 320 client area with bars left and right.
            ({"type": "game-orientation", "width": 1280, "height": 200}, (1280, 320), LANDSCAPE),
            # Scaled to 90 % of the screen's height.
            ({"type": "game-orientation", "width": 720, "height": 1280}, (455, 810), PORTRAIT),
        ]
        for message, size, ratio in cases:
            with self.subTest(message=message):
                self.page.post(message)
                self.wait_shape(size, ratio, f"after {message}")
        self.assertIn(LOG_WAYLAND, app.log())
        self.assertEqual(app.log()[:2], [LOG_STARTING, LOG_WAYLAND])

    def test_the_place_saved_on_x11_is_kept(self):
        # Wayland does not say where a window is: the saved place is neither applied nor overwritten.
        app = self.start_game()
        app.data_folder.mkdir(parents=True)
        (app.data_folder / "window.ini").write_text(SAVED_PLACEMENT)
        app.start()
        self.page.server.wait_for("/loaded", timeout=30)
        self.wait_shape((800, 450), LANDSCAPE, "opened at the game's size, not the saved one")
        self.page.post("orientation:portrait")
        self.wait_shape((450, 800), PORTRAIT, "turned before closing")
        app.proc.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait_exit(), 0)
        self.assertEqual((app.data_folder / "window.ini").read_text(), SAVED_PLACEMENT)


class NestedWaylandKeysTest(WestonTestCase):
    """weston nested in an X display of its own: the X keyboard reaches the client through weston."""

    @classmethod
    def start_weston(cls):
        _, cls.x_display = start_xvfb(Started, kavri_e2e.WORK / "xvfb-nested.log", OUTPUT_W, OUTPUT_H)
        weston = Weston(kavri_e2e.WORK / "weston-nested", width=OUTPUT_W, height=OUTPUT_H).start("x11", cls.x_display)
        cls.x_env = dict(weston.env, DISPLAY=cls.x_display)
        cls.x_env.pop("WAYLAND_DISPLAY", None)
        return weston

    def x(self, *args):
        return subprocess.run(list(args), env=self.x_env, capture_output=True, text=True, timeout=20,
                              check=True).stdout

    def key(self, keysym):
        window = re.search(r"(0x[0-9a-f]+) \"Weston Compositor", self.x("xwininfo", "-root", "-children")).group(1)
        self.x("xdotool", "key", "--window", window, keysym)

    def test_f10_f11_and_escape(self):
        app = self.start_game()
        app.start()
        self.page.server.wait_for("/loaded", timeout=30)
        # weston's pointer, drawn in its output, out of the way in the bottom right corner.
        self.x("xdotool", "mousemove", str(OUTPUT_W - 1), str(OUTPUT_H - 1))
        self.wait_shape((800, 450), LANDSCAPE, "as created")
        cases = [
            # (key, client area, ratio of the game area)
            ("F10", (450, 800), PORTRAIT),
            ("F11", (OUTPUT_W, OUTPUT_H), PORTRAIT),
            ("F10", (OUTPUT_W, OUTPUT_H), LANDSCAPE),  # in full screen only the game area turns
            ("Escape", (800, 450), LANDSCAPE),  # back: the window takes the turn asked for in full screen
            ("F10", (450, 800), PORTRAIT),
            ("F11", (OUTPUT_W, OUTPUT_H), PORTRAIT),
            ("F11", (450, 800), PORTRAIT),
        ]
        for key, size, ratio in cases:
            with self.subTest(key=key, size=size):
                self.key(key)
                self.wait_shape(size, ratio, f"after {key} {size[0]}x{size[1]}")
        self.assertEqual(app.log()[:2], [LOG_STARTING, LOG_WAYLAND])


class XWaylandTest(E2ETestCase):
    """An X display and a Wayland compositor both there, as under XWayland: the window runs on X11."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.weston = Weston(kavri_e2e.WORK / "weston-beside-x", width=OUTPUT_W, height=OUTPUT_H).start("headless")

    @classmethod
    def tearDownClass(cls):
        cls.weston.stop()
        super().tearDownClass()

    def test_x11_whatever_gdk_backend_asks(self):
        cases = [
            # (GDK_BACKEND, the line the log gets)
            ("wayland", log_x11_overridden("wayland")),
            ("wayland,x11", log_x11_overridden("wayland,x11")),
            ("*", log_x11_overridden("*")),
            ("x11", None),
            (None, None),
        ]
        for backend, line in cases:
            with self.subTest(backend=backend):
                server = RecordingServer(root=FIXTURES).start()
                self.addCleanup(server.stop)
                app = self.client({"Game": {"Url": server.url("/plain.html"), "Title": "Kavri xwayland",
                                            "Width": 800, "Height": 450}}, name=f"client-{backend}")
                app.extra_env["WAYLAND_DISPLAY"] = str(self.weston.socket)
                if backend is not None:
                    app.extra_env["GDK_BACKEND"] = backend
                app.start()
                try:
                    window = app.window()
                    server.wait_for("/loaded")
                    wait_until(lambda: self.display.client_geometry(window).size == (800, 450), 15,
                               f"an 800 x 450 client area, now {self.display.client_geometry(window)}")
                    self.assert_letterboxed(window, LANDSCAPE, GREEN, f"x11 with GDK_BACKEND={backend}")
                    self.assertEqual(app.log(), [LOG_STARTING] + ([line] if line else []))
                finally:
                    app.stop()  # the next start must not find this one holding the session's instance

    def test_the_players_browser_keeps_the_sessions_backend(self):
        # The engine's processes open the window's display server; a browser the game opens is the desktop's, and
        # runs where the session asked.
        bin_dir = self.folder / "bin"
        bin_dir.mkdir()
        record = self.folder / "launched.txt"
        launcher = bin_dir / "xdg-open"
        # Test-only stand-in for the desktop's URI launcher: it records the GDK_BACKEND it was started with.
        launcher.write_text(f"#!/bin/sh\nprintf '%s\\n' \"${{GDK_BACKEND-unset}}\" >> '{record}'\n")
        launcher.chmod(0o755)
        server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(server.stop)
        app = self.client({"Game": {"Url": server.url("/links.html"), "Title": "Kavri xwayland", "Width": 800,
                                    "Height": 450},
                           "Security": {"ExternalBrowserHosts": "pay.example.test"}})
        app.extra_env.update(WAYLAND_DISPLAY=str(self.weston.socket), GDK_BACKEND="wayland",
                             PATH=f"{bin_dir}:{os.environ.get('PATH', '')}")
        app.start()
        window = app.window()
        server.wait_for("/loaded")
        web = wait_until(app.web_process_pids, 10, "the engine's web process")
        environ = Path(f"/proc/{web[0]}/environ").read_bytes().split(b"\0")
        self.assertIn(b"GDK_BACKEND=x11,wayland", environ)
        client = self.display.client_geometry(window)
        self.display.click(client.x + client.w // 2, client.y + client.h // 4)  # the link to pay.example.test
        app.wait_log("Opened external link in the default browser")
        wait_until(lambda: record.exists() and record.read_text(), 10, "the launcher to be called")
        self.assertEqual(record.read_text().splitlines(), ["wayland"])


if __name__ == "__main__":
    main()
