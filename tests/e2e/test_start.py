#!/usr/bin/env python3
"""Start: the first log line, the window's title and client size from config.ini, and the game drawn inside its
letterboxed rectangle."""

from kavri_e2e import (DEMO, FIXTURES, LOG_STARTING, E2ETestCase, RecordingServer, Rect, fit_rect, is_black, main,
                       near, not_black, wait_until)

GREEN = (0x2A, 0x7F, 0x3F)


class StartTest(E2ETestCase):
    def test_title_size_and_first_log_line_come_from_config(self):
        cases = [
            # (title in config.ini, width, height, expected client size)
            ("Kavri E2E 开始 ✓", 500, 700, (500, 700)),
            ("Landscape start", 800, 450, (800, 450)),
            ("Read leniently", "1280px", 99999999999, (1280, 800)),  # digits then text; past 32 bits: 800
        ]
        server = RecordingServer(root=FIXTURES).start()
        for title, width, height, size in cases:
            with self.subTest(title=title):
                client = self.client({"Game": {"Url": server.url("/plain.html"), "Title": title, "Width": width,
                                               "Height": height}}, name=f"client-{size[0]}x{size[1]}")
                client.start()
                window = client.window()
                self.assertEqual(self.display.title(window), title)
                client.wait_log(LOG_STARTING)
                self.assertEqual(client.log()[0], LOG_STARTING, "the first line a run writes")
                self.assertTrue(client.log_raw()[:1].isdigit() and client.log_raw().endswith(b"\r\n"))
                geometry = self.display.client_geometry(window)
                self.assertEqual(geometry.size, size)
                self.assertTrue(self.display.has_icon(window), "the window carries the client's icon")
                # The page fills the whole client area: its ratio is the design ratio.
                wait_until(lambda: self.shot("page").share(geometry, near(GREEN)) > 0.99, 20,
                           "the page to fill the client area")
                client.stop()

    def test_without_a_display_the_log_says_no_window_could_be_made(self):
        client = self.client({"Game": {"Url": "http://127.0.0.1:9/"}})
        client.extra_env.update(DISPLAY=None, WAYLAND_DISPLAY=None)
        client.start()
        self.assertEqual(client.wait_exit(), 1)
        self.assertEqual(client.log(), [LOG_STARTING, "CreateWindow failed",
                                        "No display could be opened: neither DISPLAY nor WAYLAND_DISPLAY names one that "
                                        "answers"])

    def test_without_config_the_defaults_apply(self):
        client = self.client(None)
        client.start()
        window = client.window()
        client.wait_log(LOG_STARTING)
        self.assertEqual(self.display.title(window), "Nerit")
        self.assertEqual(self.display.client_geometry(window).size, (450, 800))

    def test_demo_game_renders_inside_the_letterbox(self):
        # A landscape design size with the portrait demo game: the page script turns the window to portrait, and
        # the game is drawn in the centred 0.5625 rectangle with black bars beside it.
        server = RecordingServer(root=DEMO).start()
        client = self.client({"Game": {"Url": server.url("/h5/site/"), "Width": 640, "Height": 480}})
        client.start()
        window = client.window()
        server.wait_for("/h5/site/")
        wait_until(lambda: self.display.client_geometry(window).size == (480, 640), 20,
                   "the window to turn to portrait for the portrait game")
        client_area = self.display.client_geometry(window)
        game = fit_rect(client_area.w, client_area.h, 0.5625)
        game.x += client_area.x
        game.y += client_area.y
        left_bar = Rect(client_area.x, client_area.y, game.x - client_area.x, client_area.h)
        right_bar = Rect(game.right, client_area.y, client_area.right - game.right, client_area.h)
        self.assertEqual((left_bar.w, right_bar.w), (60, 60))

        def drawn():
            image = self.shot("letterbox")
            return (image.share(left_bar, is_black) > 0.99 and image.share(right_bar, is_black) > 0.99
                    and image.share(game, not_black) > 0.5 and image)
        image = wait_until(drawn, 20, "the game drawn between two black bars")
        # The game's edges are where the letterbox says: just inside is game, just outside is black.
        for y in range(game.y + 20, game.bottom - 20, 40):
            self.assertTrue(is_black(image.pixel(game.x - 1, y)) and is_black(image.pixel(game.right, y)))
        inner = Rect(game.x, game.y, 2, game.h)
        self.assertGreater(image.share(inner, not_black) + image.share(
            Rect(game.right - 2, game.y, 2, game.h), not_black), 0.3, "the game reaches the letterbox edges")


if __name__ == "__main__":
    main()
