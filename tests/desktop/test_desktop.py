#!/usr/bin/python3
"""The desktop harness itself: its pixel scans answer what a pixel-by-pixel look would, the letterbox oracle puts the
game where the player sees it, Xvfb's start gives up at its deadline instead of blocking, and scripts/wine-run hands
out the Wine environment that the Wine tests run in."""

import os
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import desktop  # noqa: E402
import geometry  # noqa: E402
from desktop import Image, Processes, Rect, is_black, near, not_black  # noqa: E402

REPO = Path(__file__).resolve().parent.parent.parent
RED, GREY = (200, 10, 10), (0x11, 0x11, 0x11)


def picture():
    """12 x 8: black, with a red block at x 2..5, y 1..3 and one grey pixel at (9, 6)."""
    rgb = bytearray(12 * 8 * 3)
    for y in range(1, 4):
        for x in range(2, 6):
            rgb[(y * 12 + x) * 3:(y * 12 + x) * 3 + 3] = bytes(RED)
    rgb[(6 * 12 + 9) * 3:(6 * 12 + 9) * 3 + 3] = bytes(GREY)
    return Image(12, 8, bytes(rgb))


class PixelScans(unittest.TestCase):
    def test_counts_shares_and_boxes(self):
        image = picture()
        everything = Rect(0, 0, 12, 8)
        self.assertEqual(image.count(everything, near(RED)), 12)
        self.assertEqual(image.count(everything, not_black), 13)
        self.assertEqual(image.count(everything, is_black), 96 - 13)
        self.assertEqual(image.count(Rect(2, 1, 4, 3), near(RED), step=2), 4)
        self.assertEqual(image.share(Rect(2, 1, 4, 3), near(RED)), 1.0)
        self.assertEqual(image.bbox(everything, near(RED)), Rect(2, 1, 4, 3))
        self.assertEqual(image.bbox(everything, not_black), Rect(2, 1, 8, 6))
        self.assertIsNone(image.bbox(Rect(0, 4, 9, 4), not_black))

    def test_any_function_of_a_pixel(self):
        image = picture()
        light = near(GREY, 6)
        self.assertEqual(image.count(Rect(0, 0, 12, 8), lambda p: not is_black(p) and not light(p)), 12)
        self.assertEqual(image.bbox(Rect(0, 0, 12, 8), lambda p: p[0] == 0x11), Rect(9, 6, 1, 1))

    def test_pixel_tests_on_one_pixel(self):
        image = picture()
        self.assertEqual(image.pixel(2, 1), RED)
        self.assertTrue(near(RED)(image.pixel(3, 2)) and is_black(image.pixel(0, 0)) and not_black(image.pixel(9, 6)))
        self.assertFalse(near(RED, 5)((206, 10, 10)))

    def test_tolerances_end_where_they_say(self):
        edges = Image(4, 1, bytes([205, 10, 10, 206, 10, 10, 195, 5, 15, 194, 10, 10]))
        self.assertEqual(edges.bbox(Rect(0, 0, 4, 1), near(RED, 5)), Rect(0, 0, 3, 1))
        self.assertEqual(edges.count(Rect(0, 0, 4, 1), near(RED, 5)), 2)
        self.assertEqual([near(RED, 5)(edges.pixel(x, 0)) for x in range(4)], [True, False, True, False])
        dark = Image(3, 1, bytes([8, 8, 8, 9, 0, 0, 0, 0, 9]))
        self.assertEqual(dark.count(Rect(0, 0, 3, 1), is_black), 1)
        self.assertEqual(dark.count(Rect(0, 0, 3, 1), not_black), 2)

    def test_rects_off_the_picture_hold_nothing(self):
        image = picture()
        self.assertEqual(image.count(Rect(-6, 0, 4, 8), not_black), 0)
        self.assertEqual(image.count(Rect(0, -9, 12, 4), not_black), 0)
        self.assertEqual(image.count(Rect(-2, -1, 6, 4), near(RED)), 4)
        self.assertEqual(image.share(Rect(20, 20, 10, 10), not_black), 0)

    def test_opposite_tests(self):
        image = picture()
        everything = Rect(0, 0, 12, 8)
        unpainted = near((0, 0, 0), tolerance=0)
        self.assertEqual(image.count(everything, ~unpainted), 13)
        self.assertEqual(image.count(everything, ~near(RED)), 96 - 12)
        self.assertEqual(image.count(everything, ~~near(RED)), 12)
        self.assertEqual(image.count(Rect(0, 0, 12, 8), ~unpainted, step=7), 0, "every 7th pixel misses both")
        self.assertTrue((~unpainted)(GREY) and not (~unpainted)((0, 0, 0)))
        self.assertEqual(repr(~unpainted), "not near((0, 0, 0), 0)")

    def test_png_of_the_picture(self):
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "shot.png"
            picture().save_png(path)
            out = subprocess.run(["convert", str(path), "-depth", "8", "ppm:-"], capture_output=True, check=True)
            self.assertEqual(Image.from_ppm(out.stdout).rgb, picture().rgb)


class Rects(unittest.TestCase):
    def test_edges_and_corners(self):
        rect = Rect.from_edges(10, 20, 460, 820)
        self.assertEqual(rect, Rect(10, 20, 450, 800))
        self.assertEqual((rect.origin, rect.size, rect.right, rect.bottom), ((10, 20), (450, 800), 460, 820))
        self.assertNotEqual(rect, (10, 20, 450, 800), "a Rect is never a tuple of edges")


class Letterbox(unittest.TestCase):
    def test_the_game_area_is_centred_at_its_ratio(self):
        self.assertEqual(geometry.fit_rect(450, 800, 9 / 16), Rect(0, 0, 450, 800))
        self.assertEqual(geometry.fit_rect(1920, 1080, 450 / 800), Rect(656, 0, 607, 1080))
        self.assertEqual(geometry.fit_rect(546, 972, 720 / 1280), Rect(0, 1, 546, 970))
        self.assertEqual(geometry.fit_rect(800, 450, 16 / 9), Rect(0, 0, 800, 450))
        self.assertEqual(geometry.game_rect(Rect(100, 40, 1000, 400), 1.0), Rect(400, 40, 400, 400))
        self.assertEqual(geometry.centred(200, 100, Rect(0, 40, 1920, 1040)), Rect(860, 510, 200, 100))

    def test_bars_beside_the_game(self):
        client = Rect(0, 0, 12, 8)
        self.assertEqual(geometry.bars(client, Rect(2, 0, 8, 8)), [Rect(0, 0, 2, 8), Rect(10, 0, 2, 8)])
        self.assertEqual(geometry.bars(client, Rect(0, 1, 12, 6)), [Rect(0, 0, 12, 1), Rect(0, 7, 12, 1)])
        self.assertEqual(geometry.bars(client, client), [])

    def test_the_letterbox_on_a_picture(self):
        green = (0x2A, 0x7F, 0x3F)
        rgb = bytearray(12 * 6 * 3)
        for y in range(6):
            for x in range(3, 9):
                rgb[(y * 12 + x) * 3:(y * 12 + x) * 3 + 3] = bytes(green)
        image, client = Image(12, 6, bytes(rgb)), Rect(0, 0, 12, 6)
        self.assertTrue(geometry.shows_letterbox(image, client, 1.0, green, 0.85))
        self.assertFalse(geometry.shows_letterbox(image, client, 1.0, RED, 0.85), "another colour")
        self.assertFalse(geometry.shows_letterbox(image, client, 2.0, green, 0.85), "another ratio: green bars")
        rgb[(2 * 12 + 0) * 3:(2 * 12 + 0) * 3 + 3] = bytes(GREY)
        self.assertFalse(geometry.shows_letterbox(Image(12, 6, bytes(rgb)), client, 1.0, green, 0.85),
                         "a bar that is not black")


class XvfbDeadline(unittest.TestCase):
    def test_an_xvfb_that_never_tells_its_display_fails_at_the_deadline(self):
        with tempfile.TemporaryDirectory() as folder:
            fake = Path(folder) / "Xvfb"  # test double: holds the -displayfd pipe open and never writes to it
            fake.write_text("#!/bin/sh\nexec sleep 60\n")
            fake.chmod(0o755)
            path = os.environ["PATH"]
            os.environ["PATH"] = f"{folder}:{path}"
            processes = Processes()
            try:
                began = time.monotonic()
                with self.assertRaisesRegex(AssertionError, "did not report a display number"):
                    desktop.start_xvfb(processes, timeout=1)
                self.assertLess(time.monotonic() - began, 30, "start_xvfb returned long after its deadline")
            finally:
                os.environ["PATH"] = path
                processes.stop_all()


class WineEnvironment(unittest.TestCase):
    def test_wine_run_hands_out_the_prefix_rules(self):
        with tempfile.TemporaryDirectory() as folder:
            asked = dict(os.environ, KAVRI_WINEPREFIX=f"{folder}/prefix", KAVRI_WINE_HOME=f"{folder}/home",
                         XDG_CONFIG_HOME="/root/.config", WINESERVER="/elsewhere/wineserver",
                         DBUS_SESSION_BUS_ADDRESS="unix:path=/run/bus")
            asked.pop("WINEDEBUG", None)
            asked.pop("WINEDLLOVERRIDES", None)
            out = subprocess.run(["bash", str(REPO / "scripts" / "wine-run"), "--env"], env=asked,
                                 capture_output=True, check=True).stdout.decode()
            env = dict(item.split("=", 1) for item in out.split("\0") if "=" in item)
            self.assertEqual(env["WINEPREFIX"], f"{folder}/prefix")
            self.assertEqual(env["HOME"], f"{folder}/home")
            self.assertEqual(env["XDG_CONFIG_HOME"], f"{folder}/home/.config")
            self.assertEqual(env["XDG_RUNTIME_DIR"], f"{folder}/home/.runtime")
            self.assertEqual(env["WINEDEBUG"], "-all")
            self.assertIn("winemenubuilder.exe=d", env["WINEDLLOVERRIDES"].split(";"))
            self.assertEqual(env["DBUS_SESSION_BUS_ADDRESS"], "disabled:")
            self.assertNotIn("WINESERVER", env)
            self.assertFalse(Path(f"{folder}/prefix").exists(), "--env made a prefix")


if __name__ == "__main__":
    unittest.main(verbosity=2)
