#!/usr/bin/env python3
"""A blocked navigation that is not the game's own never replaces the game with the failure page: a game with an
ad-style frame from a host that is not allowed, and a game whose script leaves for such a host while the game still
loads, keep showing the game on every cold start. The blocked host never receives a request."""

import time

from kavri_e2e import (FIXTURES, LOG_BLOCKED_NAV, LOG_NAV_FAILED, LOG_STARTING, E2ETestCase, RecordingServer,
                       main, near)

GREEN = (0x2A, 0x7F, 0x3F)
PORTRAIT = 0.5625
COLD_STARTS = 5


def slow_image(request):
    time.sleep(0.8)  # the game's document is still loading when its frame or script is blocked
    gif = bytes.fromhex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b")
    return 200, {"Content-Type": "image/gif"}, gif


class HostileLoadingTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.other = RecordingServer(root=FIXTURES, host="127.0.0.2").start()
        self.game = RecordingServer(root=FIXTURES, routes={"/slow-image": slow_image}).start()
        self.addCleanup(self.other.stop)
        self.addCleanup(self.game.stop)

    def cold_starts(self, page):
        for run in range(1, COLD_STARTS + 1):
            with self.subTest(run=run):
                app = self.client({"Game": {"Url": self.game.url(f"{page}?other={self.other.origin}"),
                                            "Title": "Kavri loading", "Width": 450, "Height": 800}},
                                  name=f"run-{run}").start()
                window = app.window()
                self.game.wait_for("/loaded", count=run)
                app.wait_log(LOG_BLOCKED_NAV)
                view = self.display.game_rect(window, PORTRAIT)
                self.display.wait_colour(view, GREEN, share=0.9, what="the game")
                time.sleep(1.0)  # a failure page on its way would show by now
                image = self.display.wait_colour(view, GREEN, share=0.9, timeout=2, what="the game, still")
                self.assertGreater(image.share(view, near(GREEN)), 0.9)
                self.assertEqual(app.log_count(LOG_NAV_FAILED, prefix=True), 0, f"log: {app.log()}")
                self.assertEqual(app.log()[0], LOG_STARTING)
                self.assertEqual(self.other.received(), [], "the blocked host received a request")
                app.stop()

    def test_a_blocked_third_party_frame_keeps_the_game(self):
        self.cold_starts("/hostile/ad-frame.html")

    def test_a_blocked_navigation_while_loading_keeps_the_game(self):
        self.cold_starts("/hostile/leave-mid-load.html")


if __name__ == "__main__":
    main()
