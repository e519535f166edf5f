#!/usr/bin/env python3
"""Shape messages are applied in order, however they come: two orientation messages in one task, or a burst of a
hundred size reports, leave the window in the shape of the last one, its game area at that shape's ratio, and the
window inside the work area."""

import json
import time
from urllib.parse import quote

from kavri_e2e import FIXTURES, SCREEN_H, SCREEN_W, TOP_MARGIN, E2ETestCase, RecordingServer, Rect, main, wait_until

GREEN = (0x2A, 0x7F, 0x3F)
LANDSCAPE = 16 / 9
PORTRAIT = 0.5625
WORK = Rect(0, TOP_MARGIN, SCREEN_W, SCREEN_H - TOP_MARGIN)


def reports(count, last):
    """`count` size reports of changing shapes, the last one `last`."""
    sizes = [{"width": 400 + 37 * i, "height": 900 - 23 * i} if i % 2 else {"width": 1600 - 41 * i, "height": 500 + 7 * i}
             for i in range(count - 1)]
    return sizes + [last]


class HostileShapeTest(E2ETestCase):
    def run_bursts(self, width, height, bursts, expected):
        server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(server.stop)
        url = server.url("/hostile/bursts.html#" + quote(json.dumps([b for b, _ in bursts])))
        app = self.client({"Game": {"Url": url, "Title": "Kavri bursts", "Width": width, "Height": height}}).start()
        window = app.window()
        server.wait_for("/loaded")
        for number, ((burst, what), (size, ratio)) in enumerate(zip(bursts, expected), start=1):
            with self.subTest(what):
                client = self.display.client_geometry(window)
                self.display.click(client.x + 50, client.y + 50)
                server.wait_for("/sent", count=number)
                wait_until(lambda: self.display.client_geometry(window).size == size, 15,
                           f"{what}: client area {size}, now {self.display.client_geometry(window).size}")
                time.sleep(1.0)  # a late message of the burst would still move the window
                self.assertEqual(self.display.client_geometry(window).size, size, f"{what}: the size stays")
                outer = self.display.outer_geometry(window)
                self.assertTrue(outer.x >= WORK.x and outer.y >= WORK.y and outer.right <= WORK.right
                                and outer.bottom <= WORK.bottom, f"{what}: {outer} inside the work area {WORK}")
                self.assert_game_area(window, ratio, what)

    def assert_game_area(self, window, ratio, what):
        self.assert_letterboxed(window, ratio, GREEN, what, min_share=0.95)

    def test_orientation_messages_in_one_task_end_in_the_last_shape(self):
        self.run_bursts(450, 800, [
            (["orientation:landscape", "orientation:portrait"], "landscape then portrait"),
            (["orientation:landscape", "orientation:portrait", "orientation:landscape"], "and back to landscape"),
            (["orientation:portrait", "orientation:landscape"] * 10 + ["orientation:portrait"], "twenty-one turns"),
        ], [((450, 800), PORTRAIT), ((800, 450), LANDSCAPE), ((450, 800), PORTRAIT)])

    def test_a_burst_of_size_reports_ends_in_the_last_and_stays_on_the_screen(self):
        self.run_bursts(450, 800, [
            (reports(100, {"width": 720, "height": 1280}), "a hundred reports ending portrait"),
            (reports(100, {"width": 1280, "height": 720}), "a hundred reports ending landscape"),
            # The last report's window turns and turns back inside the work area, so each turn keeps its size.
            (reports(50, {"width": 960, "height": 540}) + ["orientation:portrait", "orientation:landscape"],
             "reports and turns ending in landscape"),
        ], [((526, 936), 720 / 1280), ((1280, 720), 1280 / 720), ((960, 540), LANDSCAPE)])


if __name__ == "__main__":
    main()
