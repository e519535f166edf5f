#!/usr/bin/env python3
"""The window as an installed game keeps it: always wholly inside the work area (a 1366 x 768 screen here, with
openbox's top margin), scaled at the game's ratio where the game's size does not fit, and opening where the player
left it (window.ini in the data folder), unless that place is gone or the file is not ours. A window that had to
shrink is centred in the work area, and a size shrunk on a small screen is not kept on a big one."""

import time

import kavri_e2e
from kavri_e2e import FIXTURES, Display, E2ETestCase, RecordingServer, main, wait_until

GREEN = (0x2A, 0x7F, 0x3F)
SMALL_W, SMALL_H = 1366, 768


class SmallDisplay(Display):
    """The harness's display on a laptop-sized screen."""

    def __init__(self, folder):
        super().__init__(folder, width=SMALL_W, height=SMALL_H)


def inside(outer, work):
    x, y, w, h = work
    return outer.x >= x and outer.y >= y and outer.right <= x + w and outer.bottom <= y + h


class WindowTest(E2ETestCase):
    def start_game(self, width, height, name="client"):
        server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(server.stop)
        client = self.client({"Game": {"Url": server.url("/plain.html"), "Title": "Kavri place", "Width": width,
                                        "Height": height}}, name=name)
        client.start()
        window = client.window()
        server.wait_for("/loaded")
        return server, client, window

    def wait_settled(self, window, what):
        """The outer rectangle once it has stopped changing."""
        last = [None, 0]

        def probe():
            outer = self.display.outer_geometry(window)
            if outer == last[0]:
                last[1] += 1
            else:
                last[0], last[1] = outer, 0
            return outer if last[1] >= 4 else None
        return wait_until(probe, 20, what, interval=0.1)


class SmallScreenTest(WindowTest):
    @classmethod
    def setUpClass(cls):
        cls.display = SmallDisplay(kavri_e2e.WORK / "display-small").start()

    def assert_on_screen_at_ratio(self, window, ratio, what):
        work = self.display.work_area()
        outer = wait_until(lambda: (lambda o: o if inside(o, work) else None)(self.display.outer_geometry(window)),
                           20, f"the whole window inside the work area {work} {what}")
        outer = self.wait_settled(window, what)
        self.assertTrue(inside(outer, work), f"{outer} leaves the work area {work} {what}")
        client = self.display.client_geometry(window)
        self.assertAlmostEqual(client.w / client.h, ratio, delta=0.01, msg=what)
        self.display.wait_colour(self.display.game_rect(window, ratio), GREEN, what=f"the game {what}")
        return outer

    def test_a_tall_game_opens_inside_the_work_area(self):
        _, client, window = self.start_game(450, 800)
        outer = self.assert_on_screen_at_ratio(window, 450 / 800, "at start")
        self.assertEqual(outer.bottom, self.display.work_area()[1] + self.display.work_area()[3])

    def test_a_window_shrunk_to_the_work_area_is_centred_in_it(self):
        for width, height in ((450, 800), (1280, 720)):
            with self.subTest(game=f"{width}x{height}"):
                _, client, window = self.start_game(width, height, name=f"client-{width}")
                outer = self.assert_on_screen_at_ratio(window, width / height, "at start")
                x, y, w, h = self.display.work_area()
                self.assertTrue(outer.w < width or outer.h < height, f"{outer} was shrunk")
                self.assertLessEqual(abs((outer.x - x) - (w - outer.w) // 2), 1, f"{outer} centred across {w}")
                self.assertLessEqual(abs((outer.y - y) - (h - outer.h) // 2), 1, f"{outer} centred down {h}")
                client.stop()

    def test_f10_turns_a_landscape_game_and_stays_on_screen(self):
        _, client, window = self.start_game(1280, 720)
        self.assert_on_screen_at_ratio(window, 1280 / 720, "at start")
        self.display.key(window, "F10")
        wait_until(lambda: (lambda c: c.h > c.w)(self.display.client_geometry(window)), 20, "the turn")
        self.assert_on_screen_at_ratio(window, 720 / 1280, "after F10")
        self.display.key(window, "F10")
        wait_until(lambda: (lambda c: c.w > c.h)(self.display.client_geometry(window)), 20, "the turn back")
        self.assert_on_screen_at_ratio(window, 1280 / 720, "after F10 twice")


class PlacementTest(WindowTest):
    def close(self, client, window):
        self.display.key(window, "alt+F4")  # the window manager's close, as a player closes it
        self.assertEqual(client.wait_exit(), 0)

    def test_the_window_opens_where_it_was_left(self):
        _, client, window = self.start_game(450, 800)
        self.wait_settled(window, "the first window")
        self.display.run("xdotool", "windowsize", str(window), "520", "760")
        self.display.run("xdotool", "windowmove", str(window), "300", "120")
        moved = self.wait_settled(window, "the moved window")
        self.assertEqual(self.display.client_geometry(window).size, (520, 760))
        self.close(client, window)
        self.assertIn("State=normal", (client.data_folder / "window.ini").read_text())

        client.start()
        window = client.window()
        self.assertEqual(self.wait_settled(window, "the window started again"), moved)
        self.assertEqual(self.display.client_geometry(window).size, (520, 760))

    def test_a_size_shrunk_on_a_small_screen_does_not_stick_on_a_big_one(self):
        _, client, window = self.start_game(450, 800)
        self.wait_settled(window, "the first window")
        self.close(client, window)
        saved = (client.data_folder / "window.ini").read_text()
        # What the 1366 x 768 screen saved: the window shrunk to its work area and centred in it.
        shrunk = saved.replace(saved.split("Normal=")[1].split("\n")[0], "481,40,403,688")
        (client.data_folder / "window.ini").write_text(shrunk)
        client.start()
        window = client.window()
        outer = self.wait_settled(window, "the window on the big screen")
        self.assertEqual((outer.x, outer.y), (481, 40), "the saved corner")
        self.assertEqual(self.display.client_geometry(window).size, (450, 800), "the game's design size")

    def test_a_place_that_is_gone_or_a_damaged_file_gives_the_default(self):
        _, client, window = self.start_game(450, 800)
        default = self.wait_settled(window, "the window in its default place")
        self.close(client, window)
        saved = (client.data_folder / "window.ini").read_text()
        cases = [
            ("a monitor that is gone", saved.replace(saved.split("Normal=")[1].split("\n")[0], "2500,100,466,839")),
            ("garbage", "\x00\x01 not ours \xff\n"),
            ("another game shape", saved.replace("Design=450x800", "Design=1280x720")),
        ]
        for name, text in cases:
            with self.subTest(name):
                (client.data_folder / "window.ini").write_text(text, encoding="latin-1")
                client.start()
                window = client.window()
                self.assertEqual(self.wait_settled(window, f"the window after {name}"), default, name)
                self.close(client, window)


if __name__ == "__main__":
    main()
