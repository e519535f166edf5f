#!/usr/bin/env python3
"""A game whose script never returns does not leave the player in front of a frozen window: the window answers F10
and Alt+F4 all the while, and once the page has not answered for the bound its process is ended and the failure
page shows, whose retry brings the game back. A script that runs long but comes back before the bound keeps the
game as it was.

The client's bound is 30 s; the tests shorten it to BOUND_S through the client's test variable."""

import time

from kavri_e2e import LOG_STARTING, E2ETestCase, RecordingServer, main, process_failed_lines, wait_until
from test_failure import wait_for_failure_page

TITLE = "Kavri hang"
PORTRAIT = 450 / 800
GREEN = (0x2A, 0x7F, 0x3F)
BOUND_S = 6
LOG_HANG = process_failed_lines(2)
LOG_GIVEN_UP = "Page stopped responding; the failure page replaces it"
# What a player feels as "at once", with room for a loaded machine.
MAX_KEY_SECONDS = 3.0

# The game shows its first frame, then its script never returns.
HANGS = (b"<!doctype html><style>html,body{margin:0;height:100%;background:#2a7f3f}</style>"
         b"<script>requestAnimationFrame(() => requestAnimationFrame(() => { while (true) {} }));</script>")

# A key starts a script that runs for LONG_S and then returns: WebKit takes the page for hanging meanwhile.
LONG_S = 6
LONG = (b"<!doctype html><style>html,body{margin:0;height:100%;background:#2a7f3f}</style><script>"
        b"addEventListener('keydown', () => { const end = Date.now() + " + str(LONG_S * 1000).encode() +
        b"; while (Date.now() < end) {} fetch('/back'); });</script>")


def page(body):
    return lambda request: (200, {"Content-Type": "text/html; charset=utf-8"}, body)


class HostileHangTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.server = RecordingServer(routes={"/hangs": page(HANGS), "/long": page(LONG),
                                              "/back": page(b"")}).start()
        self.addCleanup(self.server.stop)

    def start(self, path, name):
        app = self.client({"Game": {"Url": self.server.url(path), "Title": TITLE, "Width": 450, "Height": 800}},
                          name=name)
        app.extra_env["KAVRI_TEST_PAGE_HANG_BOUND_MS"] = str(BOUND_S * 1000)
        app.start()
        window = app.window()
        return app, window, self.display.game_rect(window, PORTRAIT)

    def wait_failure_page(self, view, timeout, what):
        return wait_for_failure_page(self, view, timeout, what)

    def press_until_reported(self, app, window):
        """The player presses a key in the frozen game, and again while nothing happens: WebKit's question to the
        page goes unanswered, and WebKit reports the hang. A key that came before the script began is answered."""
        for _ in range(3):
            self.display.key(window, "a")
            try:
                app.wait_log(LOG_HANG[-1], timeout=6)
                return
            except AssertionError:
                continue
        self.fail("the hang was never reported")

    def assert_answers_f10(self, window, landscape):
        pressed = time.monotonic()
        self.display.key(window, "F10")
        wait_until(lambda: (lambda c: c if (c.w > c.h) == landscape else None)(self.display.client_geometry(window)),
                   MAX_KEY_SECONDS + 10, "the window turned", interval=0.05)
        self.assertLess(time.monotonic() - pressed, MAX_KEY_SECONDS, "F10 was answered at once")

    def test_a_page_that_never_answers_gives_way_to_the_failure_page_and_retry_brings_the_game(self):
        app, window, view = self.start("/hangs", "hangs")
        self.display.wait_colour(view, GREEN, what="the game")
        self.press_until_reported(app, window)
        reported = time.monotonic()
        self.assertEqual(app.log(), [LOG_STARTING, *LOG_HANG])
        # The window is the player's all the while: F10 turns it and turns it back.
        self.assert_answers_f10(window, landscape=True)
        self.assert_answers_f10(window, landscape=False)
        self.display.wait_colour(view, GREEN, what="the game, kept within the bound")
        button = self.wait_failure_page(view, BOUND_S + 20, "failure-page")
        self.assertGreater(time.monotonic() - reported, BOUND_S - 1, "the game was given up before its bound")
        self.assertEqual(app.log(), [LOG_STARTING, *LOG_HANG, LOG_GIVEN_UP])
        self.assertTrue(app.alive(), "the client lives on")
        # The player's retry asks the server again and the game shows.
        self.display.click(button.x + button.w // 2, button.y + button.h // 2)
        self.server.wait_for("/hangs", count=2)
        self.display.wait_colour(view, GREEN, what="the game after the retry")
        # Hanging again, the window still closes at once.
        pressed = time.monotonic()
        self.display.key(window, "alt+F4")
        wait_until(lambda: not self.display.is_viewable(window), MAX_KEY_SECONDS + 10, "the window to leave the screen",
                   interval=0.05)
        self.assertLess(time.monotonic() - pressed, MAX_KEY_SECONDS, "Alt+F4 was answered at once")
        self.assertEqual(app.wait_exit(), 0)
        # The hanging page neither unloads nor lets its engine end: the close's own bounds pass.
        self.assertEqual(app.log(), [LOG_STARTING, *LOG_HANG, LOG_GIVEN_UP, "Page did not unload in time; closing",
                                     "Browser did not shut down in time; exiting"])

    def test_a_long_script_that_comes_back_within_the_bound_keeps_the_game(self):
        app, window, view = self.start("/long", "long")
        self.display.wait_colour(view, GREEN, what="the game")
        self.press_until_reported(app, window)
        self.server.wait_for("/back", timeout=20)
        time.sleep(BOUND_S + 2)  # a give-up would have come by now
        self.display.wait_colour(view, GREEN, what="the game, kept")
        self.assertEqual(app.log(), [LOG_STARTING, *LOG_HANG])
        self.assertEqual(len(self.server.received("/long")), 1, "the game was not loaded again")
        app.stop()


if __name__ == "__main__":
    main()
