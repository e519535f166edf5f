#!/usr/bin/env python3
"""Shape: the page's canvas and its "game-orientation" reports shape the window, F10 turns it, F11 covers the
monitor until Escape, and resizing by hand keeps the game area at its aspect ratio with black bars around it."""

import json
import time
from urllib.parse import quote

from kavri_e2e import FIXTURES, SCREEN_H, SCREEN_W, E2ETestCase, RecordingServer, Rect, main, query_value, wait_until

GREEN = (0x2A, 0x7F, 0x3F)
LANDSCAPE = 1.7777777777777777
PORTRAIT = 0.5625


class ShapeTest(E2ETestCase):
    def start(self, page, width=450, height=800, title="Kavri shape"):
        self.server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(self.server.stop)
        self.app = self.client({"Game": {"Url": self.server.url(page), "Title": title, "Width": width,
                                         "Height": height}}).start()
        self.window = self.app.window()
        self.server.wait_for("/loaded")
        return self.window

    def wait_client_size(self, size, what):
        return wait_until(lambda: self.display.client_geometry(self.window).size == tuple(size)
                          and self.display.client_geometry(self.window), 15,
                          f"{what}: client area {size}, now {self.display.client_geometry(self.window).size}")

    def assert_game_area(self, ratio, what):
        """The game area is the centred `ratio` rectangle of the client area, the rest of the client is black."""
        return self.assert_letterboxed(self.window, ratio, GREEN, what)

    def click_page(self, ratio, x, y):
        game = self.display.game_rect(self.window, ratio)
        self.display.click(game.x + x, game.y + y)

    def test_landscape_canvas_turns_the_window(self):
        self.start("/shape.html")
        self.assert_game_area(PORTRAIT, "portrait canvas")
        corner = self.display.outer_geometry(self.window)
        self.click_page(PORTRAIT, 55, 55)  # the canvas becomes 800 x 450
        self.server.wait_for("/clicked")
        self.wait_client_size((800, 450), "landscape canvas")
        turned = self.display.outer_geometry(self.window)
        self.assertEqual((turned.x, turned.y), (corner.x, corner.y), "the outer top-left corner stays")
        self.assert_game_area(LANDSCAPE, "landscape canvas")

    def test_orientation_lock_turns_the_window(self):
        self.start("/lock.html")
        corner = self.display.outer_geometry(self.window)
        self.click_page(PORTRAIT, 225, 400)  # screen.orientation.lock('landscape')
        self.assertEqual(query_value(self.server.wait_for("/locked"), "outcome"), "resolved", "a lock never rejects")
        self.wait_client_size((800, 450), "after screen.orientation.lock('landscape')")
        outer = self.display.outer_geometry(self.window)
        self.assertEqual((outer.x, outer.y), (corner.x, corner.y))
        self.assert_game_area(LANDSCAPE, "locked landscape")

    def test_game_orientation_sizes_and_centres_in_the_work_area(self):
        cases = [
            # (report, client size, aspect ratio of the game area): work area 1920 x 1040, 90 % is 1728 x 936
            ({"width": 2560, "height": 1440}, (1664, 936), LANDSCAPE),
            ({"width": 720, "height": 1280}, (526, 936), PORTRAIT),
            ({"orientation": "portrait", "width": 1280, "height": 720}, (1280, 720), 1280 / 720),
        ]
        reports = quote(json.dumps([report for report, _, _ in cases]))
        self.start("/shape.html#" + reports)
        ratio = PORTRAIT
        self.assert_game_area(ratio, "before any report")
        work = self.display.work_area()
        for i, (report, size, next_ratio) in enumerate(cases):
            with self.subTest(report=report):
                self.click_page(ratio, 155 + 100 * i, 55)
                self.server.wait_for("/clicked", count=i + 1)
                self.assertEqual(query_value(self.server.received("/clicked")[i], "what"), f"report-{i + 1}")
                self.wait_client_size(size, f"report {report}")
                left, right, top, bottom = self.display.frame_extents(self.window)
                outer_w, outer_h = size[0] + left + right, size[1] + top + bottom
                expected = (work[0] + (work[2] - outer_w) // 2, work[1] + (work[3] - outer_h) // 2)
                wait_until(lambda: (self.display.outer_geometry(self.window).x,
                                    self.display.outer_geometry(self.window).y) == expected, 10,
                           f"the window centred in the work area at {expected}, "
                           f"now {self.display.outer_geometry(self.window)}")
                ratio = next_ratio
                self.assert_game_area(ratio, f"report {i + 1}")

    def focus_page(self):
        # Keys reach the page once the player has clicked it; only then does "the page never saw it" mean anything.
        game = self.display.game_rect(self.window, PORTRAIT)
        self.display.click(game.x + game.w // 2, game.y + game.h // 2)
        self.display.key(self.window, "a")
        self.assertEqual(query_value(self.server.wait_for("/key"), "key"), "a")

    def test_f10_turns_the_window_and_back(self):
        self.start("/plain.html")
        self.focus_page()
        corner = self.display.outer_geometry(self.window)
        for size, ratio in [((800, 450), LANDSCAPE), ((450, 800), PORTRAIT)]:
            with self.subTest(size=size):
                self.display.key(self.window, "F10")
                self.wait_client_size(size, "F10")
                outer = self.display.outer_geometry(self.window)
                self.assertEqual((outer.x, outer.y), (corner.x, corner.y), "the outer top-left corner stays")
                self.assert_game_area(ratio, f"after F10 {size[0]}x{size[1]}")
        time.sleep(0.3)
        self.assertEqual(len(self.server.received("/key")), 1, "F10 is the window's, not the page's")

    def test_f11_covers_the_monitor_and_escape_restores(self):
        self.start("/plain.html")
        self.assert_game_area(PORTRAIT, "windowed")
        self.focus_page()
        before = self.display.client_geometry(self.window)
        self.display.key(self.window, "F11")
        wait_until(lambda: self.display.outer_geometry(self.window) == Rect(0, 0, SCREEN_W, SCREEN_H), 15,
                   f"full screen over the whole monitor, now {self.display.outer_geometry(self.window)}")
        self.assertEqual(self.display.client_geometry(self.window), Rect(0, 0, SCREEN_W, SCREEN_H), "borderless")
        game = self.assert_game_area(PORTRAIT, "full screen")
        self.assertEqual((game.x, game.w, game.h), (656, 607, 1080))

        self.display.key(self.window, "Escape")
        wait_until(lambda: self.display.client_geometry(self.window) == before, 15,
                   f"the window back at {before}, now {self.display.client_geometry(self.window)}")
        self.assertNotEqual(self.display.frame_extents(self.window), (0, 0, 0, 0), "the frame is back")
        self.assert_game_area(PORTRAIT, "restored")
        time.sleep(0.3)
        self.assertEqual(len(self.server.received("/key")), 1, "F11 and the Escape that left full screen stay ours")

        # Outside full screen Escape belongs to the game, and the window stays as it is.
        self.display.key(self.window, "Escape")
        key = self.server.wait_for("/key", count=2)
        self.assertEqual(query_value(key, "key"), "Escape")
        self.assertEqual(self.display.client_geometry(self.window), before)

    def test_alt_enter_is_a_second_key_for_full_screen(self):
        self.start("/plain.html")
        self.focus_page()
        before = self.display.client_geometry(self.window)
        self.display.key(self.window, "alt+Return")
        wait_until(lambda: self.display.outer_geometry(self.window) == Rect(0, 0, SCREEN_W, SCREEN_H), 15,
                   f"full screen after Alt+Enter, now {self.display.outer_geometry(self.window)}")
        self.display.key(self.window, "alt+KP_Enter")
        wait_until(lambda: self.display.client_geometry(self.window) == before, 15,
                   f"the window back after Alt+Enter, now {self.display.client_geometry(self.window)}")
        # Enter alone, and with another key held beside Alt, is the game's.
        for keys in ("Return", "ctrl+alt+Return"):
            self.display.key(self.window, keys)

        def enters():
            return [key for key in self.server.received("/key") if query_value(key, "key") == "Enter"]
        wait_until(lambda: len(enters()) >= 2, 10, "the two Enter keys at the page")
        time.sleep(0.3)
        self.assertEqual(len(enters()), 2, "the Alt+Enter keys stay the window's")
        self.assertEqual(self.display.client_geometry(self.window), before)

    def test_f10_in_full_screen_turns_only_the_game_area(self):
        self.start("/plain.html")
        before = self.display.client_geometry(self.window)
        self.display.key(self.window, "F11")
        wait_until(lambda: self.display.client_geometry(self.window) == Rect(0, 0, SCREEN_W, SCREEN_H), 15,
                   "full screen")
        self.display.key(self.window, "F10")
        self.assert_game_area(LANDSCAPE, "landscape in full screen")
        self.assertEqual(self.display.client_geometry(self.window), Rect(0, 0, SCREEN_W, SCREEN_H))
        self.display.key(self.window, "Escape")
        # Back from full screen, the window takes the turn asked for in it: landscape at its old corner, the game
        # filling it...
        after = self.wait_client_size((800, 450), "the turn asked for in full screen")
        self.assertEqual((after.x, after.y), (before.x, before.y))
        game = self.assert_game_area(LANDSCAPE, "landscape game in the turned window")
        self.assertEqual((game.w, game.h), (800, 450))
        # ...and the next switch turns it back.
        self.display.key(self.window, "F10")
        self.wait_client_size((450, 800), "F10 after full screen")
        self.assert_game_area(PORTRAIT, "portrait game in the portrait window")

    def test_resizing_by_hand_keeps_the_aspect_ratio(self):
        self.start("/plain.html")
        self.display.run("xdotool", "windowmove", "--sync", str(self.window), "100", "60")
        wait_until(lambda: self.display.outer_geometry(self.window).x == 100, 10, "the window at x=100")
        cases = [
            # (outer size to drag the bottom-right corner to, what it shows)
            ((900, 640), "wider than the game: bars left and right"),
            ((400, 960), "taller than the game: bars above and below"),
            ((200, 200), "below the minimum: held at 360 x 360"),
        ]
        for (width, height), what in cases:
            with self.subTest(what):
                outer = self.display.outer_geometry(self.window)
                self.display.drag(outer.right - 3, outer.bottom - 2, outer.x + width - 3, outer.y + height - 2)
                wait_until(lambda: self.display.outer_geometry(self.window).size != outer.size, 10,
                           "the window to take its new size")
                resized = self.display.outer_geometry(self.window)
                self.assertEqual(resized.size, (max(width, 360), max(height, 360)))
                self.assert_game_area(PORTRAIT, what)

    def test_maximised_window_turns_only_its_game_area(self):
        self.start("/plain.html")
        self.display.double_click_title(self.window)  # openbox: maximise
        wait_until(lambda: "MAXIMIZED_HORZ" in self.display.window_state(self.window), 10, "the window maximised")
        maximised = wait_until(lambda: self.display.outer_geometry(self.window).size == (SCREEN_W, 1040) and
                               self.display.client_geometry(self.window), 10, "the window filling the work area")
        self.assert_game_area(PORTRAIT, "maximised")
        self.display.key(self.window, "F10")
        self.assert_game_area(LANDSCAPE, "maximised after F10")
        self.assertEqual(self.display.client_geometry(self.window), maximised, "a maximised window keeps its shape")


if __name__ == "__main__":
    main()
