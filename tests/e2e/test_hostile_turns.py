#!/usr/bin/env python3
"""Shapes a page asks for cost the host nothing until the window is next laid out: after 20,000 orientation
messages the page's "retry" reloads the game within a moment, and the window ends in the burst's last shape. A
shape asked for in full screen or while maximised is the window's shape once it is a normal window again."""

import time

from kavri_e2e import FIXTURES, E2ETestCase, RecordingServer, main, wait_until

GREEN = (0x2A, 0x7F, 0x3F)
LANDSCAPE = 16 / 9
PORTRAIT = 0.5625
PAGE = "/hostile/turns.html"
# Maximise and restore rounds with a size asked for in each.
ROUNDS = 4


class HostileTurnsTest(E2ETestCase):
    def start(self, query):
        server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(server.stop)
        client = self.client({"Game": {"Url": server.url(PAGE + "?" + query), "Title": "Kavri turns",
                                       "Width": 450, "Height": 800}}).start()
        window = client.window()
        server.wait_for("/loaded")
        return server, client, window

    def click_game(self, window):
        client = self.display.client_geometry(window)
        self.display.click(client.x + client.w // 2, client.y + client.h // 2)

    def test_a_retry_after_20000_turns_reloads_the_game_at_once(self):
        server, client, window = self.start("n=20000&last=landscape&retry=1")
        for number in range(1, 4):
            with self.subTest(f"burst {number}"):
                loads = len(server.received(PAGE))
                began = time.monotonic()
                self.click_game(window)
                wait_until(lambda: len(server.received(PAGE)) > loads, 20, "the retry's reload of the game")
                took = time.monotonic() - began
                self.assertLess(took, 3.0, f"the retry reached the server {took:.1f} s after the click")
                server.wait_for("/loaded", count=number + 1)
                # 20,000 turns end where they began; the last message asks for landscape.
                wait_until(lambda: self.display.client_geometry(window).size == (800, 450), 10,
                           f"the burst's last shape, now {self.display.client_geometry(window).size}")
                self.assert_letterboxed(window, LANDSCAPE, GREEN, f"after burst {number}", min_share=0.95)

    def test_a_turn_asked_for_in_full_screen_is_the_shape_after_it(self):
        server, client, window = self.start("last=landscape")
        self.display.key(window, "F11")
        wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in self.display.window_state(window), 10, "full screen")
        self.click_game(window)
        server.wait_for("/sent")
        time.sleep(0.5)
        self.assertIn("_NET_WM_STATE_FULLSCREEN", self.display.window_state(window), "full screen stays")
        self.display.key(window, "F11")
        wait_until(lambda: self.display.client_geometry(window).size == (800, 450), 10,
                   f"the landscape window after full screen, now {self.display.client_geometry(window).size}")
        self.assert_letterboxed(window, LANDSCAPE, GREEN, "landscape after full screen", min_share=0.95)

    def test_a_size_asked_for_while_maximised_is_the_shape_after_it(self):
        server, client, window = self.start("last=1280x720")
        # Each restore shrinks the window, and openbox reports the new size before the X server has it: the size is
        # applied in that gap as often as the machine allows (busy: 6 of 80 single rounds failed, 10 of 32 runs).
        for number in range(1, ROUNDS + 1):
            with self.subTest(f"round {number}"):
                self.display.double_click_title(window)
                wait_until(lambda: "_NET_WM_STATE_MAXIMIZED" in self.display.window_state(window), 10, "maximised")
                self.click_game(window)
                server.wait_for("/sent", count=number)
                time.sleep(0.5)
                self.assertIn("_NET_WM_STATE_MAXIMIZED", self.display.window_state(window),
                              "the maximised window stays")
                self.display.double_click_title(window)
                wait_until(lambda: self.display.client_geometry(window).size == (1280, 720), 10,
                           f"the game's 1280 x 720 after the maximise, now {self.display.client_geometry(window).size}")
                self.assert_letterboxed(window, 1280 / 720, GREEN, f"the game's size after maximise {number}",
                                        min_share=0.95)


if __name__ == "__main__":
    main()
