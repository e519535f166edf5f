"""One client per session: a second start hands over to the running window and ends; closing ends the process."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wine_harness as wine  # noqa: E402

TITLE = "Kavri Instance"
CONFIG = f"[Game]\nTitle={TITLE}\nWidth=640\nHeight=360\n"


class SingleInstance(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = wine.Desktop("instance").__enter__()
        cls.folder = cls.desktop.app_dir("app", CONFIG)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def second_start(self):
        log_before = self.desktop.log_path().read_bytes()
        second = self.desktop.start_client(self.folder)
        self.assertEqual(second.wait(timeout=30), 0, "the second start ends with 0")
        self.assertEqual(self.desktop.log_path().read_bytes(), log_before, "the second start writes nothing")
        self.assertFalse(self.desktop.display.windows_named(wine.BOX_CAPTION), "the second start shows no box")

    def in_front(self, what):
        state = self.desktop.wait_for_state(lambda s: s["foreground"] and not s["iconic"], what)
        window = self.desktop.display.windows_named(TITLE)
        self.assertEqual(len(window), 1)
        _, viewable = self.desktop.display.window_info(window[0])
        self.assertTrue(viewable)
        wine.wait_until(lambda: self.desktop.display.active_window() == window[0], timeout=10, what="X focus")
        return state

    def test_second_start_brings_the_running_window_to_the_front(self):
        lines_before = len(self.desktop.log_lines())
        first, normal = self.desktop.start_past_box(self.folder)
        self.addCleanup(lambda: first.poll() is None and self.desktop.close_with_alt_f4(first))
        self.assertEqual(len(self.desktop.log_lines()), lines_before + 2)

        def minimise():
            self.desktop.display.run("xdotool", "windowminimize", str(self.desktop.display.windows_named(TITLE)[0]))
            self.desktop.wait_for_state(lambda s: s["iconic"], "the window to be minimised")

        def maximise():
            self.desktop.display.key(None, "alt+space")
            self.desktop.wait_for_state(lambda s: s["menuOpen"], "the system menu")
            self.desktop.display.key(None, "x")
            self.desktop.wait_for_state(lambda s: s["zoomed"], "the window to be maximised")

        def minimise_from_maximised():
            maximise()
            minimise()

        def full_screen():
            self.desktop.display.key(None, "F11")
            self.desktop.wait_for_state(lambda s: not s["style"] & wine.WS_CAPTION, "full screen")

        def leave_full_screen():
            self.desktop.display.key(None, "F11")
            self.desktop.wait_for_state(lambda s: s["style"] & wine.WS_CAPTION, "full screen left")

        # Only a minimised window is restored (to where it was before, so a window minimised from maximised comes
        # back maximised); a maximised or full-screen window stays as it is and only comes forward.
        for name, prepare, comes_back_maximised in [("minimised", minimise, False), ("maximised", maximise, True),
                                                    ("minimised from maximised", minimise_from_maximised, True),
                                                    ("full screen", full_screen, False)]:
            with self.subTest(name):
                prepare()
                self.second_start()
                state = self.in_front(f"the {name} window in front")
                self.assertEqual(state["zoomed"], comes_back_maximised)
                if name == "full screen":
                    self.assertFalse(state["style"] & wine.WS_CAPTION, "still frameless")
                    self.assertEqual(state["outer"], state["monitor"], "still covering the monitor")
                    leave_full_screen()
                elif comes_back_maximised:
                    # Wine and openbox differ on whether the frame of a maximised window lies off the screen.
                    outer, work = state["outer"], state["work"]
                    self.assertLessEqual(outer.origin, work.origin)
                    self.assertGreaterEqual((outer.right, outer.bottom), (work.right, work.bottom))
                else:
                    self.assertEqual(state["outer"], normal["outer"])
                    self.assertEqual(state["client"], normal["client"])
                if comes_back_maximised:
                    self.desktop.display.key(None, "alt+space")
                    self.desktop.wait_for_state(lambda s: s["menuOpen"], "the system menu")
                    self.desktop.display.key(None, "r")
                    self.desktop.wait_for_state(lambda s: not s["zoomed"], "the window restored")
                self.assertIsNone(first.poll(), "the first client runs on")

        self.assertEqual(self.desktop.close_with_alt_f4(first), 0, "closing the window ends with 0")

    def test_after_closing_a_new_start_runs_again(self):
        for round_number in range(2):
            with self.subTest(round=round_number):
                lines_before = len(self.desktop.log_lines())
                client, _ = self.desktop.start_past_box(self.folder)
                lines = self.desktop.log_lines()
                self.assertEqual(len(lines), lines_before + 2)
                self.assertTrue(lines[-2].endswith(" Application starting"))
                self.assertEqual(self.desktop.close_with_alt_f4(client), 0)
                wine.wait_until(lambda: not self.desktop.display.windows_named(TITLE), what="the window to go")
                self.assertIsNone(self.desktop.probe(), "no window of the class is left")


if __name__ == "__main__":
    unittest.main(verbosity=2)
