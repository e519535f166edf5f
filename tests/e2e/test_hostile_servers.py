#!/usr/bin/env python3
"""Servers that misbehave, and the game still comes back: a game address that once answered a cacheable 301 to a
place the policy refuses (another host, or a local file) is asked again by the player's retry and by the next
start, so the mended server reaches the player (requests counted at the server). A local file behind the redirect
never shows; a frame redirected to one costs the page, and the retry brings the game back."""

import time

from kavri_e2e import (FAILURE_BG, LOG_BLOCKED_NAV, LOG_NAV_FAILED, process_failed_lines, LOG_STARTING, E2ETestCase,
                       RecordingServer, main, near, wait_until)
from test_failure import failure_page_bands

GREEN = (0x2A, 0x7F, 0x3F)
RED = (0xD0, 0x10, 0x10)
PORTRAIT = 450 / 800
GAME = b"<!doctype html><style>html,body{margin:0;height:100%;background:#2a7f3f}</style>"
# A local page the game address redirects to: it must never show.
LOCAL_PAGE = "<!doctype html><style>html,body{margin:0;height:100%;background:#d01010}</style>"
# What WebKitGTK reports for a redirect to a local file: its web process cancels the load ("Not allowed to load
# local resource") and the UI process takes the failed load's file URL as an invalid message and kills the web
# process, reported as a crash. No signal says more, so it is logged as the page's process exiting.
LOG_PAGE_PROCESS_EXITED = process_failed_lines(1)
LOG_CANCELLED = f"{LOG_NAV_FAILED}14"
LOG_RESTARTS_EXHAUSTED = "WebView2 browser process keeps exiting; not restarted"
# More failures in a row than the browser's restarts allow: a process failure that counted against them would
# end in the box instead of the failure page.
FAILURES_IN_A_ROW = 4


class MendingServer:
    """The game's address: a redirect (`status`, cacheable for a day, as a CDN rule would send it) to `refused`,
    through `hops` redirects of the game's own origin first, until mend() is called; then the game."""

    def __init__(self, refused, status=301, hops=0):
        self.refused, self.status, self.hops, self.mended = refused, status, hops, False

    def routes(self):
        routes = {"/game": self}
        for hop in range(self.hops):
            routes[f"/hop{hop}"] = self.hop(hop)
        return routes

    def hop(self, number):
        def answer(request):
            location = f"/hop{number + 1}" if number + 1 < self.hops else self.refused
            return 302, {"Location": location}, b""
        return answer

    def __call__(self, request):
        if self.mended:
            return 200, {"Content-Type": "text/html; charset=utf-8"}, GAME
        location = "/hop0" if self.hops else self.refused
        return self.status, {"Location": location, "Cache-Control": "public, max-age=86400"}, b""


class HostileServersTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.other = RecordingServer(host="127.0.0.2").start()
        self.addCleanup(self.other.stop)
        self.local = self.folder / "local"
        self.local.mkdir()
        (self.local / "index.html").write_text(LOCAL_PAGE, encoding="utf-8")

    def start(self, app):
        app.start()
        window = app.window()
        return window, self.display.game_rect(window, PORTRAIT)

    def wait_failure_page(self, view):
        def probe():
            image = self.shot("failure-page")
            self.assertLess(image.share(view, near(RED, 30)), 0.01, "the local file shows")
            if image.share(view, near(FAILURE_BG, 6)) < 0.9:
                return None
            bands = failure_page_bands(image, view)
            return bands[-1] if len(bands) >= 3 else None
        return wait_until(probe, 20, "the failure page", interval=0.2)

    def retry(self, button, server, count):
        """Clicks the failure page's button until the server has been asked `count` times. After a web process
        was killed, its last frame stays on the screen until the new failure page draws: a click that lands before
        then reaches no page, and the player clicks again. A click while a retry is under way folds into it."""
        for attempt in range(3):
            self.display.click(button.x + button.w // 2, button.y + button.h // 2)
            try:
                return server.wait_for("/game", count=count, timeout=4)
            except AssertionError:
                if attempt == 2:
                    raise

    def test_a_cached_permanent_redirect_never_bricks_the_game(self):
        local = self.local.as_uri()
        cases = [
            # (what, the game address's redirect, the lines one failed load writes)
            ("to another host", MendingServer(self.other.url("/portal")), [LOG_BLOCKED_NAV, LOG_CANCELLED]),
            ("to a local file", MendingServer(f"{local}/index.html"), LOG_PAGE_PROCESS_EXITED),
            ("to a local file, FILE: in capitals", MendingServer(f"FILE:{local[5:]}/index.html", 302),
             LOG_PAGE_PROCESS_EXITED),
            ("to a local folder", MendingServer(f"{local}/", 307), LOG_PAGE_PROCESS_EXITED),
            ("through two redirects of the game's own to a local file",
             MendingServer(f"{local}/index.html", 302, hops=2), LOG_PAGE_PROCESS_EXITED),
            # WebKit refuses these itself, before asking the policy: a data: page as an interrupted load, a
            # javascript: address with an error of no known domain.
            ("to a data: page", MendingServer("data:text/html,<body style='background:%23d01010'>", 302),
             [LOG_CANCELLED]),
            ("to a javascript: address", MendingServer("javascript:document.body.style.background='%23d01010'", 302),
             [f"{LOG_NAV_FAILED}0"]),
            ("to a scheme of its own", MendingServer("kavri-game://start", 302), [LOG_BLOCKED_NAV, LOG_CANCELLED]),
        ]
        for number, (what, route, lines) in enumerate(cases):
            server = RecordingServer(routes=route.routes()).start()
            self.addCleanup(server.stop)
            for way in ("retry", "restart"):
                with self.subTest(what, way=way):
                    route.mended = False
                    before = len(server.received("/game"))
                    app = self.client({"Game": {"Url": server.url("/game"), "Title": "Kavri redirect",
                                                "Width": 450, "Height": 800}}, name=f"case{number}-{way}")
                    try:
                        window, view = self.start(app)
                        button = self.wait_failure_page(view)
                        app.wait_log(lines[-1])
                        self.assertEqual(len(server.received("/game")), before + 1)
                        self.assertEqual(app.log(), [LOG_STARTING] + lines)
                        if way == "retry":
                            # Each retry asks the server again and ends on the failure page again; none of them
                            # counts against the browser's restarts.
                            for failures in range(2, FAILURES_IN_A_ROW + 1):
                                self.retry(button, server, before + failures)
                                app.wait_log(lines[-1], count=failures)
                                button = self.wait_failure_page(view)
                            self.assertEqual(app.log(), [LOG_STARTING] + lines * FAILURES_IN_A_ROW)
                            self.assertEqual(app.log_count(LOG_RESTARTS_EXHAUSTED), 0)
                        route.mended = True
                        asked = len(server.received("/game"))
                        if way == "retry":
                            self.retry(button, server, asked + 1)
                        else:
                            app.stop()
                            window, view = self.start(app)
                            server.wait_for("/game", count=asked + 1, timeout=10)
                        self.display.wait_colour(view, GREEN, what=f"the game after the {way}")
                        self.assertEqual(self.other.received(), [], "the refused place was never asked")
                    finally:
                        app.stop()  # also when a case fails: the next start must not hand over to this one

    def test_a_frame_redirected_to_a_local_file_costs_the_page_not_the_game(self):
        # WebKit kills the whole web process for a frame's redirect to a local file too: the game goes with it, the
        # failure page shows, and the player's retry brings the game back once the frame's server is mended.
        mended = []
        local = f"{self.local.as_uri()}/index.html"

        def frame(request):
            if mended:
                return 200, {"Content-Type": "text/html"}, b""
            return 302, {"Location": local}, b""
        page = GAME[:-len(b"</style>")] + b"iframe{border:0;width:10px;height:10px}</style><iframe src='/frame'></iframe>"
        server = RecordingServer(routes={"/game": lambda request: (200, {"Content-Type": "text/html"}, page),
                                         "/frame": frame}).start()
        self.addCleanup(server.stop)
        app = self.client({"Game": {"Url": server.url("/game"), "Title": "Kavri frame", "Width": 450,
                                    "Height": 800}})
        window, view = self.start(app)
        button = self.wait_failure_page(view)
        app.wait_log(LOG_PAGE_PROCESS_EXITED[-1])
        self.assertEqual(app.log(), [LOG_STARTING, *LOG_PAGE_PROCESS_EXITED])
        self.assertEqual(len(server.received("/frame")), 1)
        mended.append(True)
        self.retry(button, server, 2)
        server.wait_for("/frame", count=2)
        self.display.wait_colour(view, GREEN, share=0.9, what="the game after the retry")
        self.assertEqual(app.log(), [LOG_STARTING, *LOG_PAGE_PROCESS_EXITED])

if __name__ == "__main__":
    main()
