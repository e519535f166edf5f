#!/usr/bin/env python3
"""HiDPI desktops: at 200 % (said by Xft.dpi 192 alone, or by GDK_SCALE=2) the page reports devicePixelRatio 2 and a
game drawn at that ratio is crisp on the screen, one canvas pixel per physical pixel; the window keeps the design
size in physical pixels, and the 360-pixel minimum is 360 physical pixels, so a portrait window on a 1920 x 1080
screen can be as narrow as that with the game filling its width. A game's reported size and window.ini are physical
pixels too. At 96 dpi nothing of this changes."""

import contextlib
import json
from urllib.parse import quote

import numpy

import kavri_e2e
from kavri_e2e import (FIXTURES, Display, E2ETestCase, RecordingServer, Rect, game_rect, is_black, main, near,
                       query_value, wait_until)
from geometry import bars  # noqa: E402 (tests/desktop, on the path once kavri_e2e is imported)

GREEN = (0x2A, 0x7F, 0x3F)
PORTRAIT = 0.5625
DESIGN = (450, 800)  # config.ini's Width and Height: physical pixels at every scale

# (what, X resources merged on the display, the client's own environment, devicePixelRatio the page reports)
DESKTOPS = [
    ("96 dpi", None, {}, 1),
    ("Xft.dpi 192", "Xft.dpi: 192\n", {}, 2),
    ("GDK_SCALE=2", None, {"GDK_SCALE": "2"}, 2),
]


def checker_share(image, rect):
    """The share of `rect`'s pixels that are pure black or white and differ from their right-hand neighbour: 1 for
    a checker of single physical pixels, near 0 once it is scaled (grey)."""
    pixels = image.pixels[rect.y:rect.bottom, rect.x:rect.right].astype(int)
    grey = pixels.mean(axis=2)
    pure = (grey <= 16) | (grey >= 239)
    alternating = numpy.abs(grey[:, 1:] - grey[:, :-1]) >= 200
    return float(numpy.mean(pure[:, 1:] & alternating))


def wait_for_truth(probe, timeout):
    """Whether probe() comes true within `timeout` seconds; the caller says what it saw when it did not."""
    try:
        return wait_until(probe, timeout, "the probe", interval=0.3)
    except AssertionError:
        return False


def minimum_side(frame, scale):
    """The smallest outer side of at least 360 physical pixels for a frame of `frame` pixels and a client side in
    whole steps of `scale`."""
    return frame + scale * -(-(360 - frame) // scale)


def shows_letterbox_within(image, client, ratio, colour, slack):
    """Whether the screenshot shows the game area of `client` at `ratio` in `colour` and black bars beside it, each
    edge of the game area within `slack` pixels of its place: a scaled window places it on whole logical pixels."""
    game = game_rect(client, ratio)
    inner = Rect(game.x + slack, game.y + slack, game.w - 2 * slack, game.h - 2 * slack)
    outer = Rect(game.x - slack, game.y - slack, game.w + 2 * slack, game.h + 2 * slack)
    return (image.share(inner, near(colour)) >= 0.99 and
            all(image.share(bar, is_black) >= 0.99 for bar in bars(client, outer)))


class ScaledDesktopTestCase(E2ETestCase):
    @contextlib.contextmanager
    def desktop(self, page, resources, env, title):
        """The client on this display set up as `resources` and `env` say, for the length of one case."""
        if resources:
            # The desktop's X resources, as a session sets them (xrdb -merge of ~/.Xresources).
            self.display.run("sh", "-c", f"printf '%s' '{resources}' | xrdb -merge")
        server = RecordingServer(root=FIXTURES).start()
        app = self.client({"Game": {"Url": server.url(page), "Title": title, "Width": DESIGN[0],
                                    "Height": DESIGN[1]}}, name=title.replace(" ", "-"))
        app.extra_env = env
        try:
            app.start()
            yield server, app, app.window()
        finally:
            app.stop()
            server.stop()
            self.display.run("xrdb", "-remove", check=False)


class HiDpiTest(ScaledDesktopTestCase):
    def test_the_game_draws_at_the_desktops_pixel_ratio(self):
        for what, resources, env, ratio in DESKTOPS:
            with self.subTest(what), self.desktop("/pixels.html", resources, env, f"Kavri pixels {what}") as (
                    server, _, window):
                # CSS pixels are the desktop's scaled pixels: the physical design size over the ratio, not zoomed
                # further by the font DPI. The game draws again whenever its box changes; the last drawing counts.
                expected = {"ratio": str(ratio), "width": str(DESIGN[0] // ratio), "height": str(DESIGN[1] // ratio)}

                def measured():
                    drawings = server.received("/drawn")
                    return {key: query_value(drawings[-1], key) for key in expected} if drawings else None
                if not wait_for_truth(lambda: measured() == expected, 30):
                    self.fail(f"{what}: devicePixelRatio, innerWidth and innerHeight {expected}, last {measured()}")
                client = self.display.client_geometry(window)
                self.assertEqual(client.size, DESIGN, "the client area in physical pixels")
                middle = Rect(client.x + client.w // 2 - 40, client.y + client.h // 2 - 40, 80, 80)

                def crisp():
                    return checker_share(self.shot(f"pixels-{what}"), middle) >= 0.98
                if not wait_for_truth(crisp, 15):
                    self.fail(f"{what}: a checker of single physical pixels in {middle}, not grey (share "
                              f"{checker_share(self.display.screenshot(), middle):.2f})")

    def test_a_portrait_window_narrows_to_the_physical_minimum(self):
        for what, resources, env, ratio in DESKTOPS:
            with self.subTest(what), self.desktop("/plain.html", resources, env, f"Kavri narrow {what}") as (
                    server, _, window):
                server.wait_for("/loaded", timeout=30)
                self.display.run("xdotool", "windowmove", "--sync", str(window), "100", "60")
                wait_until(lambda: self.display.outer_geometry(window).x == 100, 10, "the window at x=100")
                outer = self.display.outer_geometry(window)
                # The bottom-right corner dragged far in to the left and down: as narrow as the window goes.
                self.display.drag(outer.right - 3, outer.bottom - 2, outer.x + 100, outer.y + 960)
                narrow = wait_until(lambda: self.display.outer_geometry(window).w < outer.w and
                                    self.display.outer_geometry(window), 10,
                                    f"{what}: the window narrower than {outer.w}")
                wait_until(lambda: self.display.outer_geometry(window).size == narrow.size, 5, "the size to settle")
                self.assertEqual(self.display.outer_geometry(window).w, 360, "the outer width at the minimum")
                # The game fills the width: black bars only above and below it.
                client = self.display.client_geometry(window)
                self.assertEqual(game_rect(client, PORTRAIT).w, client.w, "the game's width")
                wait_until(lambda: shows_letterbox_within(self.shot(f"narrow-{what}"), client, PORTRAIT, GREEN,
                                                          ratio - 1), 15,
                           f"{what}: the game area {game_rect(client, PORTRAIT)} in {client}, black above and below")
                # Below the minimum both ways: held at 360 x 360 physical pixels, frame included (a scaled client
                # area grows in steps of the scale, so beside a frame of odd size it ends at the first step past).
                outer = self.display.outer_geometry(window)
                self.display.drag(outer.right - 3, outer.bottom - 2, outer.x + 100, outer.y + 100)
                left, right, top, bottom = self.display.frame_extents(window)
                smallest = (minimum_side(left + right, ratio), minimum_side(top + bottom, ratio))
                wait_until(lambda: self.display.outer_geometry(window).size == smallest, 10,
                           f"{what}: the outer window at {smallest}, now {self.display.outer_geometry(window)}")

    def test_the_window_file_keeps_physical_pixels(self):
        for what, resources, env, ratio in DESKTOPS:
            with self.subTest(what), self.desktop("/plain.html", resources, env, f"Kavri saved {what}") as (
                    server, app, window):
                server.wait_for("/loaded", timeout=30)
                self.display.run("xdotool", "windowmove", "--sync", str(window), "100", "60")
                wait_until(lambda: self.display.outer_geometry(window).origin == (100, 60), 10, "the window at 100, 60")
                left_at = self.display.outer_geometry(window)
                self.display.key(window, "alt+F4")  # the window manager's close, as a player closes it
                self.assertEqual(app.wait_exit(), 0)
                saved = (app.data_folder / "window.ini").read_text()
                self.assertIn(f"Normal={left_at.x},{left_at.y},{left_at.w},{left_at.h}\n", saved,
                              "the outer window in physical pixels")
                # Opened again, the window is where and as large as it was: nothing is rounded away or added.
                app.start()
                window = app.window()
                wait_until(lambda: self.display.outer_geometry(window) == left_at, 10,
                           f"{what}: the window again at {left_at}, now {self.display.outer_geometry(window)}")
                self.assertEqual(self.display.client_geometry(window).size, DESIGN)

    def test_a_reported_game_size_is_physical_pixels(self):
        for what, resources, env, ratio in DESKTOPS:
            reports = quote(json.dumps([{"width": 720, "height": 1280}]))
            with self.subTest(what), self.desktop("/shape.html#" + reports, resources, env, f"Kavri report {what}") as (
                    server, _, window):
                server.wait_for("/loaded", timeout=30)
                game = game_rect(self.display.client_geometry(window), PORTRAIT)
                # The first report's button: CSS pixels (110, 10) to (200, 100) of the page.
                self.display.click(game.x + 155 * ratio, game.y + 55 * ratio)
                server.wait_for("/clicked")
                # 720 x 1280 fitted into 90 % of the 1920 x 1040 work area, as at 96 dpi.
                wait_until(lambda: self.display.client_geometry(window).size == (526, 936), 15,
                           f"{what}: the client area 526 x 936, now {self.display.client_geometry(window)}")
                work = self.display.work_area()
                outer = self.display.outer_geometry(window)
                centre = (work[0] + (work[2] - outer.w) // 2, work[1] + (work[3] - outer.h) // 2)
                self.assertLessEqual(abs(outer.x - centre[0]), ratio - 1, f"centred: {outer} in {work}")
                self.assertLessEqual(abs(outer.y - centre[1]), ratio - 1, f"centred: {outer} in {work}")


class SmallScreenHiDpiTest(ScaledDesktopTestCase):
    """A laptop's 1366 x 768 screen, where the design size does not fit the work area."""

    @classmethod
    def setUpClass(cls):
        cls.display = Display(kavri_e2e.WORK / "display-small", width=1366, height=768).start()

    def test_a_tall_game_opens_wholly_inside_the_work_area(self):
        for what, resources, env, ratio in DESKTOPS:
            with self.subTest(what), self.desktop("/plain.html", resources, env, f"Kavri small {what}") as (
                    server, _, window):
                server.wait_for("/loaded", timeout=30)
                x, y, w, h = self.display.work_area()

                def inside():
                    outer = self.display.outer_geometry(window)
                    return (outer.x >= x and outer.y >= y and outer.right <= x + w and outer.bottom <= y + h and
                            outer.h >= h - ratio and outer)
                if not wait_for_truth(inside, 20):
                    self.fail(f"{what}: the window filling the height of the work area {(x, y, w, h)} and wholly "
                              f"inside it, now {self.display.outer_geometry(window)}")
                client = self.display.client_geometry(window)
                self.assertAlmostEqual(client.w / client.h, PORTRAIT, delta=0.01, msg=f"{what}: {client}")

    def test_a_scale_past_what_the_screen_holds_is_brought_within_it(self):
        # (what, X resources, environment, devicePixelRatio taken, the start's line): 768 pixels hold a scale of
        # 2.4 at 320 logical pixels; window scales are whole.
        cases = [
            ("GDK_SCALE=-1", None, {"GDK_SCALE": "-1"}, 1, "Ignored window scale -1; using 1"),
            ("GDK_SCALE=1000", None, {"GDK_SCALE": "1000"}, 2, "Ignored window scale 1000; using 2"),
            # GTK holds a font DPI at 1024 at most: not a whole multiple of 96, so a zoom alone.
            ("Xft.dpi 9600", "Xft.dpi: 9600\n", {}, 1, "Ignored font DPI 1024; using 230"),
        ]
        for what, resources, env, ratio, line in cases:
            with self.subTest(what), self.desktop("/pixels.html", resources, env, f"Kavri scale {what}") as (
                    server, app, window):
                def drawn():
                    drawings = server.received("/drawn")
                    return drawings and {key: float(query_value(drawings[-1], key))
                                         for key in ("ratio", "width", "height")}
                wait_until(drawn, 30, f"{what}: the page drawing")
                x, y, w, h = self.display.work_area()
                outer = self.display.outer_geometry(window)
                self.assertTrue(outer.x >= x and outer.y >= y and outer.right <= x + w and outer.bottom <= y + h,
                                f"{what}: the window {outer} inside the work area {(x, y, w, h)}")
                # The page has room for a game: a hundred CSS pixels and more each way, at the ratio taken.
                wait_until(lambda: drawn()["ratio"] == ratio and min(drawn()["width"], drawn()["height"]) >= 100,
                           15, f"{what}: devicePixelRatio {ratio} and a viewport of 100 CSS pixels or more, "
                           f"last {drawn()}")
                log = app.log()
                self.assertEqual(log[0], "Application starting")
                self.assertEqual([entry for entry in log if entry.startswith("Ignored ")], [line], log)
                self.assertIn(line, log[1:3], "among the start's first lines")


if __name__ == "__main__":
    main()
