#!/usr/bin/env python3
"""Navigation policy: every way a page can leave for another origin is stopped before a request goes out, logged,
and leaves the game page showing; the game's own origin stays reachable."""

import time

from kavri_e2e import (FIXTURES, LOG_BLOCKED_NAV, LOG_BLOCKED_WINDOW, LOG_NAV_FAILED, LOG_STARTING, E2ETestCase,
                       RecordingServer, main, redirect_to)

GREEN = (0x2A, 0x7F, 0x3F)
BLUE = (0x24, 0x50, 0x9A)


class PolicyTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        # Two places the page must never reach: another host, and the game's own host on another port.
        self.other_host = RecordingServer(root=FIXTURES, host="127.0.0.2").start()
        self.other_port = RecordingServer(root=FIXTURES).start()
        self.game = RecordingServer(root=FIXTURES,
                                    routes={"/redirect-out": redirect_to(self.other_host.url("/redirected"))}).start()
        for server in (self.other_host, self.other_port, self.game):
            self.addCleanup(server.stop)
        url = self.game.url(f"/policy.html?other={self.other_host.origin}&port={self.other_port.port}")
        self.app = self.client({"Game": {"Url": url, "Title": "Kavri policy"}}).start()
        self.window = self.app.window()
        self.game.wait_for("/loaded")
        self.view = self.display.game_rect(self.window, 0.5625)
        self.display.wait_colour(self.view, GREEN, share=0.7, what="the policy page")

    def click_band(self, index):
        # Bands are 100 CSS px tall from the top of the page; the page fills the client area at 1:1.
        self.display.click(self.view.x + self.view.w // 2, self.view.y + 50 + 100 * index)

    def assert_nothing_left(self):
        self.assertEqual(self.other_host.received(), [], "another host received a request")
        self.assertEqual(self.other_port.received(), [], "another port of the game host received a request")

    def test_blocked_ways_out(self):
        cases = [
            # (band, what the page does, log line it must add, path the game server must see first)
            (0, "sets location to another origin", LOG_BLOCKED_NAV, None),
            (1, "posts a form to another origin", LOG_BLOCKED_NAV, None),
            (2, "follows a same-origin link that redirects away", LOG_BLOCKED_NAV, "/redirect-out"),
            (3, "calls window.open for another origin", LOG_BLOCKED_WINDOW, None),
            (4, "follows a target=_blank link to another origin", LOG_BLOCKED_WINDOW, None),
            (5, "sets location to the game host on another port", LOG_BLOCKED_NAV, None),
        ]
        for band, what, line, first in cases:
            with self.subTest(what):
                before = {m: self.app.log_count(m) for m in (LOG_BLOCKED_NAV, LOG_BLOCKED_WINDOW)}
                self.click_band(band)
                if first:
                    self.game.wait_for(first)
                self.app.wait_log(line, before[line] + 1, timeout=15)
                time.sleep(0.5)  # anything that slipped through would reach its server by now
                self.assert_nothing_left()
                after = {m: self.app.log_count(m) for m in (LOG_BLOCKED_NAV, LOG_BLOCKED_WINDOW)}
                self.assertEqual(after[line], before[line] + 1, "exactly one log line per block")
                for other in after:
                    if other != line:
                        self.assertEqual(after[other], before[other])
                self.assertEqual(self.app.log_count(LOG_NAV_FAILED, prefix=True), 0, "a block is not a failure")
                self.display.wait_colour(self.view, GREEN, share=0.7, timeout=5, what="the game page, still")
                self.assertEqual(len(self.display.windows_of_pid(self.app.proc.pid)), 1, "no second window")
        self.assertEqual(self.game.received("/loaded").__len__(), 1, "the game page was never reloaded")
        self.assertEqual(self.app.log()[0], LOG_STARTING)

    def test_own_origin_stays_reachable(self):
        cases = [
            (6, "window.open for the game's own origin replaces the page", "/second.html"),
            (7, "a same-origin link", "/second.html"),
        ]
        for count, (band, what, path) in enumerate(cases, start=1):
            with self.subTest(what):
                self.click_band(band)
                self.game.wait_for(path, count=count)
                self.display.wait_colour(self.view, BLUE, what="the second page")
                self.assertEqual(len(self.display.windows_of_pid(self.app.proc.pid)), 1, "no second window")
                self.display.click(self.view.x + self.view.w // 2, self.view.y + self.view.h // 2)  # history.back()
                self.display.wait_colour(self.view, GREEN, share=0.7, what="the policy page again")
        self.assertEqual(self.game.received("/second.html")[0].query, "opened")
        self.assertEqual(self.app.log(), [LOG_STARTING], "allowed navigation logs nothing")
        self.assert_nothing_left()


if __name__ == "__main__":
    main()
