#!/usr/bin/env python3
"""Servers that misbehave, and the game still comes back: a game address that once answered a cacheable 301 to a
place the policy refuses is asked again by the player's retry and by the next start, so the mended server reaches
the player (requests counted at the server)."""

import time

from kavri_e2e import (FAILURE_BG, LOG_NAV_FAILED, LOG_STARTING, E2ETestCase, RecordingServer, main, near,
                       wait_until)
from test_failure import failure_page_bands

GREEN = (0x2A, 0x7F, 0x3F)
PORTRAIT = 450 / 800
GAME = b"<!doctype html><style>html,body{margin:0;height:100%;background:#2a7f3f}</style>"


class MendingServer:
    """The game's address: a permanent redirect to `refused` (cacheable for a day, as a CDN rule would send it)
    until mend() is called, then the game."""

    def __init__(self, refused):
        self.refused, self.mended = refused, False

    def __call__(self, request):
        if self.mended:
            return 200, {"Content-Type": "text/html; charset=utf-8"}, GAME
        return 301, {"Location": self.refused, "Cache-Control": "public, max-age=86400"}, b""


class HostileServersTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.other = RecordingServer(host="127.0.0.2").start()
        self.addCleanup(self.other.stop)
        self.route = MendingServer(self.other.url("/portal"))
        self.server = RecordingServer(routes={"/game": self.route}).start()
        self.addCleanup(self.server.stop)

    def start(self, app):
        app.start()
        window = app.window()
        return window, self.display.game_rect(window, PORTRAIT)

    def wait_failure_page(self, view):
        def probe():
            image = self.shot("failure-page")
            if image.share(view, near(FAILURE_BG, 6)) < 0.9:
                return None
            bands = failure_page_bands(image, view)
            return bands[-1] if len(bands) >= 3 else None
        return wait_until(probe, 20, "the failure page", interval=0.2)

    def test_a_cached_permanent_redirect_never_bricks_the_game(self):
        for way in ("retry", "restart"):
            with self.subTest(way=way):
                self.route.mended = False
                before = len(self.server.received("/game"))
                app = self.client({"Game": {"Url": self.server.url("/game"), "Title": "Kavri redirect",
                                            "Width": 450, "Height": 800}}, name=way)
                try:
                    window, view = self.start(app)
                    button = self.wait_failure_page(view)
                    self.assertEqual(len(self.server.received("/game")), before + 1)
                    self.assertEqual(app.log()[0], LOG_STARTING)
                    self.assertEqual(app.log_count(LOG_NAV_FAILED, prefix=True), 1, app.log())
                    self.route.mended = True
                    if way == "retry":
                        self.display.click(button.x + button.w // 2, button.y + button.h // 2)
                    else:
                        app.stop()
                        window, view = self.start(app)
                    self.server.wait_for("/game", count=before + 2, timeout=10)
                    self.display.wait_colour(view, GREEN, what=f"the game after the {way}")
                    self.assertEqual(self.other.received(), [], "the refused place was never asked")
                finally:
                    app.stop()  # also when a case fails: the next start must not hand over to this one


if __name__ == "__main__":
    main()
