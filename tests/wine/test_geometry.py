"""The window's shape under the player's hands: F10 and the system-menu item turn it, F11 and Escape go into and
out of full screen, and no drag makes it smaller than 360 x 360."""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import wine_harness as wine  # noqa: E402

TITLE = "Kavri Geometry"
CONFIG = f"[Game]\nTitle={TITLE}\nWidth=640\nHeight=360\n"


class WindowGeometry(unittest.TestCase):
    def setUp(self):
        self.desktop = wine.Desktop("geometry").__enter__()
        self.addCleanup(self.desktop.__exit__, None, None, None)
        folder = self.desktop.app_dir("app", CONFIG)
        self.client, self.state = self.desktop.start_past_box(folder)
        self.assertEqual(wine.size(self.state["client"]), (640, 360))

    def tearDown(self):
        if self.client.poll() is None:
            self.assertEqual(self.desktop.close_with_alt_f4(self.client), 0)

    def on_screen(self, state):
        """The X window of the client, where Wine's own frame makes it exactly the outer window rectangle."""
        window = self.desktop.x_windows_named(TITLE)
        self.assertEqual(len(window), 1)
        x, y, width, height, viewable = self.desktop.x_geometry(window[0])
        self.assertTrue(viewable)
        left, top, right, bottom = state["outer"]
        self.assertEqual((x, y, width, height), (left, top, right - left, bottom - top))

    def move_by_caption(self, dx, dy):
        left, top, right, _ = self.state["outer"]
        grip = (left + (right - left) // 3, top + 10)
        before = self.state["outer"]
        self.desktop.drag(grip, (grip[0] + dx, grip[1] + dy))
        wanted = [before[0] + dx, before[1] + dy, before[2] + dx, before[3] + dy]
        self.state = self.desktop.wait_for_state(lambda s: s["outer"] == wanted, "the window to follow the drag")

    def open_system_menu(self):
        self.desktop.key("alt+space")
        self.desktop.wait_for_state(lambda s: s["menuOpen"], "the system menu")

    def test_f10_and_the_menu_item_turn_the_client_area_about_the_top_left_corner(self):
        self.move_by_caption(100, 100)
        corner = self.state["outer"][:2]

        def by_f10():
            self.desktop.key("F10")

        def by_menu_item():
            # The item is the menu's last: Up from the first item wraps round to it.
            self.open_system_menu()
            self.desktop.key("Up", "Return")

        for way, turn, wanted in [("F10", by_f10, (360, 640)), ("menu item", by_menu_item, (640, 360)),
                                  ("menu item", by_menu_item, (360, 640)), ("F10", by_f10, (640, 360))]:
            with self.subTest(way=way, wanted=wanted):
                turn()
                state = self.desktop.wait_for_state(lambda s: wine.size(s["client"]) == wanted,
                                                    f"a {wanted[0]} x {wanted[1]} client area")
                self.assertEqual(state["outer"][:2], corner, "the outer top-left corner stays")
                self.assertFalse(state["menuOpen"])
                self.on_screen(state)

    def test_f11_covers_the_monitor_and_escape_restores_the_placement(self):
        self.move_by_caption(150, 80)
        before = self.state
        self.desktop.key("Escape")  # outside full screen Escape changes nothing
        time.sleep(0.5)
        self.assertEqual(self.desktop.probe()["outer"], before["outer"])

        self.desktop.key("F11")
        full = self.desktop.wait_for_state(lambda s: not s["style"] & wine.WS_CAPTION, "the frame to go")
        monitor = full["monitor"]
        self.assertEqual(monitor, [0, 0, *wine.SCREEN])
        self.assertEqual(full["outer"], monitor)
        self.assertEqual(full["client"], [0, 0, *wine.SCREEN], "no frame: the client area is the monitor")
        self.assertEqual(full["style"] & wine.WS_OVERLAPPEDWINDOW, 0)
        self.assertTrue(full["foreground"])
        self.on_screen(full)
        screen = self.desktop.screenshot()
        self.assertTrue(screen.region_is_black(0, 0, screen.width, screen.height, step=11),
                        "nothing but the black client area on the screen")

        self.desktop.key("Escape")
        after = self.desktop.wait_for_state(lambda s: s["style"] & wine.WS_CAPTION, "the frame to return")
        for field in ("outer", "client", "clientOrigin", "style", "normalPosition", "showCmd", "zoomed"):
            self.assertEqual(after[field], before[field], field)
        self.on_screen(after)
        screen = self.desktop.screenshot()
        left, top, right, _ = after["outer"]
        self.assertGreater(screen.non_black_count(left, top, right, after["clientOrigin"][1]), 0, "frame drawn")

    def test_maximised_window_keeps_its_shape_and_comes_back_maximised(self):
        normal = self.state
        self.open_system_menu()
        self.desktop.key("x")  # Maximize
        maximised = self.desktop.wait_for_state(lambda s: s["zoomed"], "the window to be maximised")

        # A turn while maximised changes only the page's shape, not the window.
        self.desktop.key("F10")
        time.sleep(0.5)
        self.assertEqual(self.desktop.probe()["outer"], maximised["outer"])

        self.desktop.key("F11")
        self.desktop.wait_for_state(lambda s: s["outer"] == s["monitor"] and not s["style"] & wine.WS_CAPTION,
                                    "full screen")
        self.desktop.key("Escape")
        back = self.desktop.wait_for_state(lambda s: s["style"] & wine.WS_CAPTION, "the frame to return")
        self.assertTrue(back["zoomed"])
        self.assertEqual(back["outer"], maximised["outer"])

        self.open_system_menu()
        self.desktop.key("r")  # Restore
        # Back in its normal place, the window takes the turn asked for while maximised: 640 x 360 becomes
        # 360 x 640 at the same corner...
        restored = self.desktop.wait_for_state(
            lambda s: not s["zoomed"] and wine.size(s["client"]) == (360, 640), "the turn asked for while maximised")
        self.assertEqual(restored["outer"][:2], normal["outer"][:2])
        # ...and the next turn turns it back.
        self.desktop.key("F10")
        turned = self.desktop.wait_for_state(lambda s: wine.size(s["client"]) == (640, 360), "the turn")
        self.assertEqual(turned["outer"], normal["outer"])

    def test_dragging_an_edge_stops_at_360_by_360(self):
        self.move_by_caption(200, 200)
        for name, target, wanted in [
            ("both sides", lambda l, t, r, b: (l + 40, t + 40), (360, 360)),
            ("width only", lambda l, t, r, b: (l + 40, b - 2), (360, None)),
        ]:
            with self.subTest(name):
                state = self.desktop.probe()
                left, top, right, bottom = state["outer"]
                if wine.size(state["outer"])[1] < 500:  # make room for the next drag
                    self.desktop.drag((right - 2, bottom - 2), (right + 300, bottom + 300))
                    state = self.desktop.wait_for_state(lambda s: wine.size(s["outer"])[1] >= 500, "a larger window")
                    left, top, right, bottom = state["outer"]
                self.desktop.drag((right - 2, bottom - 2), target(left, top, right, bottom))
                wanted_size = (wanted[0], wanted[1] or bottom - top)
                after = self.desktop.wait_for_state(lambda s: wine.size(s["outer"]) == wanted_size,
                                                    f"an outer size of {wanted_size}")
                self.assertEqual(after["outer"][:2], [left, top])
                self.on_screen(after)


if __name__ == "__main__":
    unittest.main(verbosity=2)
