#!/usr/bin/env python3
"""The page cannot take the screen behind the client's back: its own full screen is the client's, so F11 and
Escape afterwards leave it and restore exactly the earlier placement; window.print() opens no window."""

import time

from kavri_e2e import FIXTURES, SCREEN_H, SCREEN_W, E2ETestCase, RecordingServer, main, query_value, wait_until

GREEN = (0x2A, 0x7F, 0x3F)


class HostileScreenTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(self.server.stop)
        self.app = self.client({"Game": {"Url": self.server.url("/hostile/screen.html"), "Title": "Kavri screen",
                                         "Width": 450, "Height": 800}}).start()
        self.window = self.app.window()
        self.server.wait_for("/loaded")

    def outer(self):
        return self.display.outer_geometry(self.window)

    def wait_outer(self, rect, what):
        wait_until(lambda: self.outer() == rect, 15, f"{what}: the window at {rect}, now {self.outer()}")

    def wait_covers_monitor(self, what):
        wait_until(lambda: self.display.client_geometry(self.window).size == (SCREEN_W, SCREEN_H), 15,
                   f"{what}: the monitor covered, now {self.display.client_geometry(self.window)}")

    def page_fullscreen(self, count):
        client = self.display.client_geometry(self.window)
        self.display.click(client.x + client.w // 2, client.y + client.h // 4)
        self.assertEqual(query_value(self.server.wait_for("/asked", count=count), "outcome"), "resolved")
        self.wait_covers_monitor("the page's full screen")

    def fullscreen_states(self):
        return [query_value(r, "state") for r in self.server.received("/fullscreen")]

    def test_page_full_screen_then_f11_and_escape_restore_the_placement(self):
        # A placement of the player's own first: moved away from where the client put it.
        start = self.outer()
        self.display.run("xdotool", "windowmove", str(self.window), "300", "120")
        wait_until(lambda: self.outer() != start, 10, "the window to move")
        time.sleep(0.5)  # the window manager's last configure is in
        placed = self.outer()
        cases = [("F11", "F11 after the page's full screen"), ("Escape", "Escape after the page's full screen")]
        for count, (key, what) in enumerate(cases, start=1):
            with self.subTest(what):
                self.page_fullscreen(count)
                self.display.key(self.window, key)
                self.wait_outer(placed, what)
                # The page was taken out of its full screen too, so the next F11 is the player's own.
                wait_until(lambda: self.fullscreen_states()[-1:] == ["off"], 10, "the page out of full screen")
                self.display.key(self.window, "F11")
                self.wait_covers_monitor(f"F11 once more, {what}")
                self.display.key(self.window, "Escape")
                self.wait_outer(placed, f"Escape once more, {what}")
        self.assertEqual(self.fullscreen_states(), ["on", "off", "on", "off"])

    def test_print_opens_no_window(self):
        before = set(self.display.run("xdotool", "search", "--onlyvisible", "--name", ".*", check=False).split())
        client = self.display.client_geometry(self.window)
        self.display.click(client.x + client.w // 2, client.y + client.h * 3 // 4)
        self.server.wait_for("/printed")
        time.sleep(2.0)  # a print dialog would be on the screen by now
        after = set(self.display.run("xdotool", "search", "--onlyvisible", "--name", ".*", check=False).split())
        self.assertEqual(after - before, set(), "a new window appeared")
        self.assertEqual(len(self.display.windows_of_pid(self.app.proc.pid)), 1)
        self.assertTrue(self.app.alive())


if __name__ == "__main__":
    main()
