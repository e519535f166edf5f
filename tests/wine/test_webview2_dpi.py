"""A DPI change under Wine with the WebView2 test double: Windows sends WM_DPICHANGED when the window moves to a
monitor of another DPI; Wine has one DPI for the whole system and never does, so probe.exe sends it as Windows
would. The host keeps the client area's physical size, puts the new DPI's frame around it, keeps the window inside
the work area and fits the page again; a maximised window is left as it is."""

import json
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "desktop"))
import wine_harness as wine  # noqa: E402
from geometry import fit_rect  # noqa: E402
from loader_double import DoubleTestCase, GAME_URL, Run  # noqa: E402


class WebView2Dpi(DoubleTestCase):
    desktop_name = "webview2-dpi"

    def setUp(self):
        # Each row of a table starts afresh: a run a failed row left is stopped first.
        if getattr(self, "run_", None):
            self.run_.stop()
        super().setUp()

    def start(self, name, width=450, height=500):
        if self.run_:
            self.run_.stop()
        self.run_ = Run(self.desktop, name, f"W2 {name}", width, height)
        self.run_.wait_for(f'webview#1 shows url "{GAME_URL}"')
        return self.desktop.wait_for_state(lambda s: s["visible"], "the window")

    def probe(self, *args):
        result = wine._run(["wine", str(wine.PROBE), *map(str, args)], self.desktop.env, timeout=60, check=False)
        return json.loads(result.stdout.decode().strip().splitlines()[-1])

    def test_the_client_area_keeps_its_pixels_and_the_frame_follows_the_dpi(self):
        cases = [
            # name, suggested rectangle (its edges, as WM_DPICHANGED carries a RECT) from the window's outer one
            # (the logical size kept: twice as large), where the window's outer top-left must end up
            ("in the middle", lambda o, w: (200, 100, 200 + 2 * o.w, 100 + 2 * o.h),
             lambda w, size: (200, 100)),
            ("past the bottom right", lambda o, w: (w.right - 100, w.bottom - 100, w.right + 900, w.bottom + 900),
             lambda w, size: (w.right - size[0], w.bottom - size[1])),
        ]
        for name, suggest, corner in cases:
            with self.subTest(name):
                self.setUp()
                before = self.start(f"dpi-{name.replace(' ', '-')}")
                frame = self.probe("frame", 192)["frame"]
                frame_width, frame_height = frame[2] - frame[0], frame[3] - frame[1]
                work = before["work"]
                client = before["client"].size
                suggested = suggest(before["outer"], work)
                self.assertTrue(self.probe("dpi-changed", 192, *suggested)["sent"])
                expected_size = (client[0] + frame_width, client[1] + frame_height)
                state = self.desktop.wait_for_state(lambda s: s["outer"].size == expected_size,
                                                    "the new DPI's frame around the same client area")
                self.assertEqual(state["outer"].origin, corner(state["work"], expected_size))
                outer, work = state["outer"], state["work"]
                self.assertTrue(work.x <= outer.x and outer.right <= work.right and
                                work.y <= outer.y and outer.bottom <= work.bottom, "inside the work area")
                # Wine draws the frame at its one DPI, so the client area it reports grows by the frames'
                # difference; the page is fitted to the client area there is.
                width, height = state["client"].size
                wine.wait_until(lambda: self.run_.bounds() == fit_rect(width, height, 450 / 500),
                                what="the page fitted")
                self.assertEqual(self.run_.close(), 0)
                self.run_ = None

    def test_a_maximised_window_stays_as_it_is(self):
        self.start("dpi-maximised")
        self.desktop.display.key(None, "alt+space")
        self.desktop.wait_for_state(lambda s: s["menuOpen"], "the system menu")
        self.desktop.display.key(None, "x")
        before = self.desktop.wait_for_state(lambda s: s["zoomed"], "the window to be maximised")
        self.assertTrue(self.probe("dpi-changed", 192, 10, 10, 500, 500)["sent"])
        self.run_.after("mark dpi")
        after = self.desktop.probe()
        self.assertTrue(after["zoomed"])
        self.assertEqual(after["outer"], before["outer"])
        self.assertEqual(self.run_.close(), 0)
        self.run_ = None


if __name__ == "__main__":
    unittest.main(verbosity=2)
