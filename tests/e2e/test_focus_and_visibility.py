#!/usr/bin/env python3
"""Keyboard focus and visibility: the page has the keys whenever the window is active (right after start, after
another window had the focus, after restore from minimised, after full screen) without a click into it, and a
minimised window's page is hidden (document.visibilityState), so a game can pause behind the task bar; so is the
page of a window another window covers wholly, until a part of it shows again."""

import subprocess
import time

from kavri_e2e import FIXTURES, LOG_STARTING, E2ETestCase, RecordingServer, Rect, main, near, query_value, wait_until

GREEN = (0x2A, 0x7F, 0x3F)


class FocusAndVisibilityTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(self.server.stop)

    def start(self, title):
        self.client_ = self.client({"Game": {"Url": self.server.url("/focus.html"), "Title": title}})
        self.client_.start()
        self.window = self.client_.window()
        loaded = self.server.wait_for("/loaded")
        self.assertEqual(query_value(loaded, "visibility"), "visible")
        return self.window

    def press_and_expect(self, keysym, key, what):
        """A real key sent to the active window reaches the page, which has the focus."""
        count = len(self.server.received("/key")) + 1
        self.display.key(self.window, keysym)
        request = self.server.wait_for("/key", count=count)
        self.assertEqual(query_value(request, "key"), key, what)
        self.assertEqual(query_value(request, "focus"), "true", what)
        self.assertEqual(query_value(request, "visibility"), "visible", what)

    def minimise(self):
        self.display.run("xdotool", "windowminimize", "--sync", str(self.window))
        wait_until(lambda: "_NET_WM_STATE_HIDDEN" in self.display.window_state(self.window), 10, "the window iconified")

    def restore(self):
        self.display.run("xdotool", "windowactivate", "--sync", str(self.window), check=False)
        wait_until(lambda: self.display.is_viewable(self.window), 10, "the window mapped again")
        wait_until(lambda: self.display.active_window() == self.window, 10, "the window active again")

    def test_a_key_right_after_start_reaches_the_page_without_a_click(self):
        self.start("Kavri focus start")
        self.press_and_expect("a", "a", "the first key after start")
        self.assertEqual(self.client_.log(), [LOG_STARTING])

    def test_the_page_has_the_keys_again_after_another_window_had_them(self):
        self.start("Kavri focus back")
        other = subprocess.Popen(["xmessage", "-title", "Kavri other program", "another program"],
                                 env=self.display.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: other.poll() is None and (other.kill(), other.wait(timeout=10)))
        other_window = wait_until(lambda: self.display.windows_named("Kavri other program"), 10, "xmessage")[0]
        self.display.activate(other_window)
        self.press_and_expect("b", "b", "after the window is activated again")

    def test_a_minimised_page_is_hidden_and_has_the_keys_when_it_is_back(self):
        self.start("Kavri minimise")
        for round_number in (1, 2):
            with self.subTest(round=round_number):
                self.minimise()
                hidden = self.server.wait_for("/visibility", count=2 * round_number - 1)
                self.assertEqual(query_value(hidden, "visibility"), "hidden")
                self.restore()
                shown = self.server.wait_for("/visibility", count=2 * round_number)
                self.assertEqual(query_value(shown, "visibility"), "visible")
                view = self.display.game_rect(self.window, 0.5625)
                self.display.wait_colour(view, GREEN, what="the page back in its place")
                self.press_and_expect("c", "c", "after restore")

    def cover(self, title, rect):
        """Another program's window (xmessage, placed where told), on top of the client's; closed at the end."""
        other = subprocess.Popen(["xmessage", "-title", title, "-geometry", f"{rect.w}x{rect.h}+{rect.x}+{rect.y}",
                                  "another program"],
                                 env=self.display.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: other.poll() is None and (other.kill(), other.wait(timeout=10)))
        window = wait_until(lambda: self.display.windows_named(title), 10, title)[0]
        wait_until(lambda: self.display.is_viewable(window), 10, f"{title} on the screen")
        return other, window

    def test_a_covered_page_is_hidden_and_visible_again_when_uncovered(self):
        self.start("Kavri covered")
        outer = self.display.outer_geometry(self.window)
        # A window over a part of the game leaves it running: the player still sees it.
        part, _ = self.cover("Kavri part", Rect(outer.x + 20, outer.y + 60, 200, 200))
        time.sleep(1.5)
        self.assertEqual(self.server.received("/visibility"), [], "a partly covered page stays visible")
        part.kill()
        part.wait(timeout=10)
        # Over the whole screen's work area, and so over all of the window.
        whole = Rect(0, 40, self.display.width, self.display.height - 40)
        for round_number, uncover in ((1, "minimise"), (2, "close")):
            with self.subTest(round=round_number, uncover=uncover):
                other, other_window = self.cover(f"Kavri cover {round_number}", whole)
                hidden = self.server.wait_for("/visibility", count=2 * round_number - 1)
                self.assertEqual(query_value(hidden, "visibility"), "hidden")
                if uncover == "minimise":
                    self.display.run("xdotool", "windowminimize", "--sync", str(other_window))
                else:
                    other.kill()
                    other.wait(timeout=10)
                shown = self.server.wait_for("/visibility", count=2 * round_number)
                self.assertEqual(query_value(shown, "visibility"), "visible")
                view = self.display.game_rect(self.window, 0.5625)
                self.display.wait_colour(view, GREEN, what="the page back once uncovered")
        self.assertEqual(self.client_.log(), [LOG_STARTING])

    def test_the_page_has_the_keys_in_and_after_full_screen(self):
        self.start("Kavri full screen keys")
        self.display.key(self.window, "F11")
        wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" in self.display.window_state(self.window), 10, "full screen")
        self.press_and_expect("d", "d", "in full screen")
        self.display.key(self.window, "Escape")
        wait_until(lambda: "_NET_WM_STATE_FULLSCREEN" not in self.display.window_state(self.window), 10,
                   "full screen left")
        self.press_and_expect("e", "e", "after full screen")
        self.assertEqual([query_value(r, "key") for r in self.server.received("/key")], ["d", "e"],
                         "F11 and the Escape that left full screen stay the window's")


if __name__ == "__main__":
    main()
