#!/usr/bin/env python3
"""Failure and recovery: a game server that cannot be reached, and a web process that dies, each show the dark
failure page with its log line; a real click on its retry button brings the game back."""

import os
import signal
import time

from kavri_e2e import (FAILURE_BG, FAILURE_TEXT, FIXTURES, LOG_NAV_FAILED, LOG_PROCESS_FAILED, LOG_STARTING,
                       STATUS_CANNOT_CONNECT, E2ETestCase, RecordingServer, Rect, reserve_port, main, near, wait_until)

GREEN = (0x2A, 0x7F, 0x3F)
# A crashed web process is the page's process exiting, logged with WebView2's number for that kind.
LOG_PAGE_PROCESS_EXITED = f"{LOG_PROCESS_FAILED}: 1"


def failure_page_bands(image, view):
    """Rows of the failure page that hold something besides its background, grouped into bands (heading, text,
    button), each as a Rect around what it holds."""
    background = near(FAILURE_BG, 6)
    bands, start = [], None
    for y in range(view.y, view.bottom):
        row = Rect(view.x, y, view.w, 1)
        busy = image.count(row, lambda p: not background(p)) > 0
        if busy and start is None:
            start = y
        if not busy and start is not None:
            bands.append(Rect(view.x, start, view.w, y - start))
            start = None
    return [image.bbox(band, lambda p: not background(p)) for band in bands]


class FailureTest(E2ETestCase):
    def wait_failure_page(self, view):
        """Waits for the failure page: the dark background nearly everywhere, light text, a heading, a line and a
        button; returns the button's rectangle on the screen."""
        def probe():
            image = self.shot("failure-page")
            if image.share(view, near(FAILURE_BG, 6)) < 0.9:
                return None
            if image.count(view, near(FAILURE_TEXT, 40)) < 40:
                return None
            bands = failure_page_bands(image, view)
            return bands if len(bands) >= 3 else None
        bands = wait_until(probe, 20, "the failure page (dark background, light text, a button)", interval=0.2)
        button = bands[-1]
        # The button is the last band and the only one that is a filled box.
        self.assertGreater(button.w, 40)
        self.assertLess(button.w, view.w // 2)
        return button

    def click_middle(self, rect):
        self.display.click(rect.x + rect.w // 2, rect.y + rect.h // 2)

    def test_unreachable_game_then_retry(self):
        reserved = reserve_port()  # connections are refused until the server listens on it
        port = reserved.getsockname()[1]
        client = self.client({"Game": {"Url": f"http://127.0.0.1:{port}/plain.html", "Title": "Kavri failure"}})
        client.start()
        window = client.window()
        view = self.display.game_rect(window, 0.5625)
        client.wait_log(LOG_NAV_FAILED, prefix=True)
        self.assertEqual(client.log(), [LOG_STARTING, f"{LOG_NAV_FAILED}{STATUS_CANNOT_CONNECT}"])
        button = self.wait_failure_page(view)

        # Retry while the server is still down: a fresh failure, a fresh line, the same page.
        self.click_middle(button)
        client.wait_log(f"{LOG_NAV_FAILED}{STATUS_CANNOT_CONNECT}", count=2)
        button = self.wait_failure_page(view)

        server = RecordingServer(root=FIXTURES, reserved=reserved).start()
        self.addCleanup(server.stop)
        self.click_middle(button)
        server.wait_for("/plain.html")
        self.display.wait_colour(view, GREEN, what="the game after retry")
        self.assertEqual(client.log_count(LOG_NAV_FAILED, prefix=True), 2)

    def test_web_process_dies_then_retry(self):
        server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(server.stop)
        client = self.client({"Game": {"Url": server.url("/plain.html"), "Title": "Kavri crash"}})
        client.start()
        window = client.window()
        view = self.display.game_rect(window, 0.5625)
        server.wait_for("/loaded")
        self.display.wait_colour(view, GREEN, what="the game")

        web = wait_until(client.web_process_pids, 10, "the client's web process")
        for pid in web:
            os.kill(pid, signal.SIGKILL)
        client.wait_log(LOG_PAGE_PROCESS_EXITED)
        button = self.wait_failure_page(view)
        time.sleep(0.5)
        self.assertEqual(client.log(), [LOG_STARTING, LOG_PAGE_PROCESS_EXITED], "one line for one crash, no load failure")
        self.assertTrue(client.alive(), "the client survives its web process")

        self.click_middle(button)
        server.wait_for("/plain.html", count=2)
        self.display.wait_colour(view, GREEN, what="the game after retry")
        self.assertTrue(set(client.web_process_pids()).isdisjoint(web), "a new web process shows the game")
        self.assertEqual(client.log(), [LOG_STARTING, LOG_PAGE_PROCESS_EXITED])


if __name__ == "__main__":
    main()
