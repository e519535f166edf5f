#!/usr/bin/env python3
"""window.ini keeps the normal place of a window that starts maximised: move, maximise, close, then start
(maximised) and close again, three times over, and the saved normal place is still the one the player left, so the
next start un-maximises to it. And window.ini is replaced by its name: a window.ini hard-linked to another file
leaves that file as it was."""

import os
import re

from kavri_e2e import FIXTURES, E2ETestCase, RecordingServer, main, wait_until

MAXIMISED = "_NET_WM_STATE_MAXIMIZED"


class HostileWindowFileTest(E2ETestCase):
    def start_game(self, client=None):
        if client is None:
            server = RecordingServer(root=FIXTURES).start()
            self.addCleanup(server.stop)
            client = self.client({"Game": {"Url": server.url("/plain.html"), "Title": "Kavri window file",
                                           "Width": 450, "Height": 800}})
        client.start()
        return client, client.window()

    def wait_settled(self, window, what):
        last = [None, 0]

        def probe():
            outer = self.display.outer_geometry(window)
            last[0], last[1] = (outer, last[1] + 1) if outer == last[0] else (outer, 0)
            return outer if last[1] >= 4 else None
        return wait_until(probe, 20, what, interval=0.1)

    def close(self, client, window):
        self.display.key(window, "alt+F4")
        self.assertEqual(client.wait_exit(), 0)

    def saved(self, client):
        text = (client.data_folder / "window.ini").read_text()
        normal = re.search(r"^Normal=(.*)$", text, re.M).group(1)
        state = re.search(r"^State=(.*)$", text, re.M).group(1)
        return normal, state

    def test_a_maximised_start_keeps_the_normal_place(self):
        client, window = self.start_game()
        self.wait_settled(window, "the first window")
        self.display.run("xdotool", "windowmove", str(window), "300", "120")
        moved = self.wait_settled(window, "the moved window")
        self.display.double_click_title(window)
        wait_until(lambda: MAXIMISED in self.display.window_state(window), 10, "maximised")
        self.close(client, window)
        normal, state = self.saved(client)
        self.assertEqual(state, "maximized")
        self.assertEqual(normal, f"{moved.x},{moved.y},{moved.w},{moved.h}")
        for number in range(1, 4):
            with self.subTest(f"maximised start {number}"):
                client, window = self.start_game(client)
                wait_until(lambda: MAXIMISED in self.display.window_state(window), 10, "started maximised")
                self.wait_settled(window, "the maximised window")
                self.close(client, window)
                self.assertEqual(self.saved(client), (normal, "maximized"), "the normal place is kept")
        client, window = self.start_game(client)
        wait_until(lambda: MAXIMISED in self.display.window_state(window), 10, "started maximised")
        self.display.double_click_title(window)
        wait_until(lambda: MAXIMISED not in self.display.window_state(window), 10, "un-maximised")
        self.assertEqual(self.wait_settled(window, "the un-maximised window"), moved)

    def test_a_hard_linked_window_ini_leaves_the_other_file_alone(self):
        client, window = self.start_game()
        self.wait_settled(window, "the first window")
        self.close(client, window)
        ini = client.data_folder / "window.ini"
        other = self.folder / "other.txt"
        other.write_text("someone else's file\n")
        ini.unlink()
        os.link(other, ini)
        client, window = self.start_game(client)
        self.wait_settled(window, "the window")
        self.close(client, window)
        self.assertEqual(other.read_text(), "someone else's file\n")
        self.assertIn("[KavriGameClient.Window]", ini.read_text())
        self.assertEqual(os.stat(ini).st_nlink, 1, "window.ini is a file of its own now")


if __name__ == "__main__":
    main()
