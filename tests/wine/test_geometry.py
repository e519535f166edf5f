"""The window's shape under the player's hands: F10 and the system-menu item turn it, F11 and Escape go into and
out of full screen, and no drag makes it smaller than 360 x 360."""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wine_harness as wine  # noqa: E402

TITLE = "Kavri Geometry"
CONFIG = f"[Game]\nTitle={TITLE}\nWidth=640\nHeight=360\n"


class WindowGeometry(unittest.TestCase):
    def setUp(self):
        self.desktop = wine.Desktop("geometry").__enter__()
        self.addCleanup(self.desktop.__exit__, None, None, None)
        folder = self.desktop.app_dir("app", CONFIG)
        self.client, self.state = self.desktop.start_past_box(folder)
        self.assertEqual(self.state["client"].size, (640, 360))

    def tearDown(self):
        if self.client.poll() is None:
            self.assertEqual(self.desktop.close_with_alt_f4(self.client), 0)

    def on_screen(self, state):
        """The X window of the client, where Wine's own frame makes it exactly the outer window rectangle."""
        window = self.desktop.display.windows_named(TITLE)
        self.assertEqual(len(window), 1)
        rect, viewable = self.desktop.display.window_info(window[0])
        self.assertTrue(viewable)
        self.assertEqual(rect, state["outer"])

    def move_by_caption(self, dx, dy):
        before = self.state["outer"]
        grip = (before.x + before.w // 3, before.y + 10)
        self.desktop.display.drag(*grip, grip[0] + dx, grip[1] + dy, steps=6)
        wanted = wine.Rect(before.x + dx, before.y + dy, before.w, before.h)
        self.state = self.desktop.wait_for_state(lambda s: s["outer"] == wanted, "the window to follow the drag")

    def open_system_menu(self):
        self.desktop.display.key(None, "alt+space")
        self.desktop.wait_for_state(lambda s: s["menuOpen"], "the system menu")

    def test_f10_and_the_menu_item_turn_the_client_area_about_the_top_left_corner(self):
        self.move_by_caption(100, 100)
        corner = self.state["outer"].origin

        def by_f10():
            self.desktop.display.key(None, "F10")

        def by_menu_item():
            # The item is the menu's last: Up from the first item wraps round to it.
            self.open_system_menu()
            self.desktop.display.key(None, "Up", "Return")

        for way, turn, wanted in [("F10", by_f10, (360, 640)), ("menu item", by_menu_item, (640, 360)),
                                  ("menu item", by_menu_item, (360, 640)), ("F10", by_f10, (640, 360))]:
            with self.subTest(way=way, wanted=wanted):
                turn()
                state = self.desktop.wait_for_state(lambda s: s["client"].size == wanted,
                                                    f"a {wanted[0]} x {wanted[1]} client area")
                self.assertEqual(state["outer"].origin, corner, "the outer top-left corner stays")
                self.assertFalse(state["menuOpen"])
                self.on_screen(state)

    def test_f11_covers_the_monitor_and_escape_restores_the_placement(self):
        self.move_by_caption(150, 80)
        before = self.state
        self.desktop.display.key(None, "Escape")  # outside full screen Escape changes nothing
        time.sleep(0.5)
        self.assertEqual(self.desktop.probe()["outer"], before["outer"])

        self.desktop.display.key(None, "F11")
        full = self.desktop.wait_for_state(lambda s: not s["style"] & wine.WS_CAPTION, "the frame to go")
        monitor = full["monitor"]
        self.assertEqual(monitor, wine.Rect(0, 0, *wine.SCREEN))
        self.assertEqual(full["outer"], monitor)
        self.assertEqual(full["client"], wine.Rect(0, 0, *wine.SCREEN), "no frame: the client area is the monitor")
        self.assertEqual(full["style"] & wine.WS_OVERLAPPEDWINDOW, 0)
        self.assertTrue(full["foreground"])
        self.on_screen(full)
        screen = self.desktop.display.screenshot()
        self.assertEqual(screen.count(wine.Rect(0, 0, screen.width, screen.height), ~wine.UNPAINTED, step=11), 0,
                         "nothing but the black client area on the screen")

        self.desktop.display.key(None, "Escape")
        after = self.desktop.wait_for_state(lambda s: s["style"] & wine.WS_CAPTION, "the frame to return")
        for field in ("outer", "client", "clientOrigin", "style", "normalPosition", "showCmd", "zoomed"):
            self.assertEqual(after[field], before[field], field)
        self.on_screen(after)
        screen = self.desktop.display.screenshot()
        outer = after["outer"]
        title_bar = wine.Rect(outer.x, outer.y, outer.w, after["clientOrigin"][1] - outer.y)
        self.assertGreater(screen.count(title_bar, ~wine.UNPAINTED), 0, "frame drawn")

    def test_alt_enter_goes_into_full_screen_and_out_again(self):
        before = self.state
        self.desktop.display.key(None, "alt+Return")
        full = self.desktop.wait_for_state(lambda s: not s["style"] & wine.WS_CAPTION, "full screen after Alt+Enter")
        self.assertEqual(full["outer"], full["monitor"])
        self.desktop.display.key(None, "alt+Return")
        after = self.desktop.wait_for_state(lambda s: s["style"] & wine.WS_CAPTION, "the frame back after Alt+Enter")
        self.assertEqual(after["outer"], before["outer"])

    def test_maximised_window_keeps_its_shape_and_comes_back_maximised(self):
        normal = self.state
        self.open_system_menu()
        self.desktop.display.key(None, "x")  # Maximize
        maximised = self.desktop.wait_for_state(lambda s: s["zoomed"], "the window to be maximised")

        # A turn while maximised changes only the page's shape, not the window.
        self.desktop.display.key(None, "F10")
        time.sleep(0.5)
        self.assertEqual(self.desktop.probe()["outer"], maximised["outer"])

        self.desktop.display.key(None, "F11")
        self.desktop.wait_for_state(lambda s: s["outer"] == s["monitor"] and not s["style"] & wine.WS_CAPTION,
                                    "full screen")
        self.desktop.display.key(None, "Escape")
        back = self.desktop.wait_for_state(lambda s: s["style"] & wine.WS_CAPTION, "the frame to return")
        self.assertTrue(back["zoomed"])
        self.assertEqual(back["outer"], maximised["outer"])

        self.open_system_menu()
        self.desktop.display.key(None, "r")  # Restore
        # Back in its normal place, the window takes the turn asked for while maximised: 640 x 360 becomes
        # 360 x 640 at the same corner...
        restored = self.desktop.wait_for_state(
            lambda s: not s["zoomed"] and s["client"].size == (360, 640), "the turn asked for while maximised")
        self.assertEqual(restored["outer"].origin, normal["outer"].origin)
        # ...and the next turn turns it back.
        self.desktop.display.key(None, "F10")
        turned = self.desktop.wait_for_state(lambda s: s["client"].size == (640, 360), "the turn")
        self.assertEqual(turned["outer"], normal["outer"])

    def test_dragging_an_edge_stops_at_360_by_360(self):
        self.move_by_caption(200, 200)
        for name, target, wanted in [
            ("both sides", lambda outer: (outer.x + 40, outer.y + 40), (360, 360)),
            ("width only", lambda outer: (outer.x + 40, outer.bottom - 2), (360, None)),
        ]:
            with self.subTest(name):
                outer = self.desktop.probe()["outer"]
                if outer.h < 500:  # make room for the next drag
                    self.desktop.display.drag(outer.right - 2, outer.bottom - 2, outer.right + 300, outer.bottom + 300,
                                              steps=6)
                    outer = self.desktop.wait_for_state(lambda s: s["outer"].h >= 500, "a larger window")["outer"]
                self.desktop.display.drag(outer.right - 2, outer.bottom - 2, *target(outer), steps=6)
                wanted_size = (wanted[0], wanted[1] or outer.h)
                after = self.desktop.wait_for_state(lambda s: s["outer"].size == wanted_size,
                                                    f"an outer size of {wanted_size}")
                self.assertEqual(after["outer"].origin, outer.origin)
                self.on_screen(after)


if __name__ == "__main__":
    unittest.main(verbosity=2)
