#!/usr/bin/env python3
"""No browser habits: an empty HTTP error answer is a failed load (failure page, a log line with the status, retry),
neither the mouse's back button nor the page's history.back() brings the failure page back, Ctrl with the wheel
does not zoom, and links to the hosts of Security.ExternalBrowserHosts reach the player's browser (here a
test-only xdg-open first on PATH that records its arguments) while the game stays."""

import os
import signal
import time

from kavri_e2e import (FAILURE_BG, FAILURE_TEXT, FIXTURES, LOG_BLOCKED_NAV, LOG_FAILED_ANSWER, LOG_NAV_FAILED, LOG_STARTING,
                       E2ETestCase, RecordingServer, main, near, wait_until)
from test_failure import failure_page_bands

GREEN = (0x2A, 0x7F, 0x3F)
BLUE = (0x1F, 0x4F, 0xA0)
LOG_EXTERNAL = "Opened external link in the default browser"
PORTRAIT = 450 / 800


class Answers:
    """A game page whose answer the test switches: an HTTP error status (with the server's page, or empty, and a
    Retry-After), or the page itself."""

    def __init__(self, page):
        self.status = 404
        self.error_body = b"<body style='background:#fff'>server error</body>"
        self.retry_after = None
        self.page = (FIXTURES / page).read_bytes()

    def __call__(self, request):
        if self.status >= 400:
            headers = {"Content-Type": "text/html"}
            if self.retry_after:
                headers["Retry-After"] = self.retry_after
            return self.status, headers, self.error_body
        return 200, {"Content-Type": "text/html; charset=utf-8"}, self.page


class BrowserHabitsTest(E2ETestCase):
    def start_game(self, page="plain.html", status=200, config=None, env=None, name="client", answers=None):
        answers = answers or Answers(page)
        answers.status = status
        server = RecordingServer(root=FIXTURES, routes={"/game.html": answers}).start()
        self.addCleanup(server.stop)
        settings = {"Game": {"Url": server.url("/game.html"), "Title": "Kavri habits"}}
        settings.update(config or {})
        client = self.client(settings, name=name)
        if env:
            plain_env = client.env
            client.env = lambda: dict(plain_env(), **env)
        client.start()
        window = client.window()
        return server, answers, client, window, self.display.game_rect(window, PORTRAIT)

    def wait_failure_page(self, view):
        """Waits for the failure page (dark background, light text, a heading, a line and a button); returns the
        button's rectangle on the screen."""
        def probe():
            image = self.shot("failure-page")
            if image.share(view, near(FAILURE_BG, 6)) < 0.9 or image.count(view, near(FAILURE_TEXT, 40)) < 40:
                return None
            bands = failure_page_bands(image, view)
            return bands if len(bands) >= 3 else None
        return wait_until(probe, 20, "the failure page", interval=0.2)[-1]

    def click_retry(self, view):
        button = self.wait_failure_page(view)
        self.display.click(button.x + button.w // 2, button.y + button.h // 2)

    def assert_game_stays(self, view, when, seconds=1.5):
        """The game's colour fills the view on every screenshot for a while (a failure page would show within it)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            image = self.shot("stays")
            self.assertGreater(image.share(view, near(GREEN)), 0.98, f"the game is gone {when}")
            time.sleep(0.1)

    def test_empty_http_errors_show_the_failure_page_and_retry_loads_the_game(self):
        # An answer with the server's own page shows that page (test_http_errors.py); an empty one has nothing to
        # show. The 503 asks to be tried again in ten minutes, so only the player's press is seen here.
        for status in (404, 503):
            with self.subTest(status=status):
                answers = Answers("plain.html")
                answers.error_body = b""
                answers.retry_after = "600" if status == 503 else None
                server, answers, client, window, view = self.start_game(status=status, name=f"client-{status}",
                                                                        answers=answers)
                client.wait_log(f"{LOG_FAILED_ANSWER}{status}")
                self.wait_failure_page(view)
                self.assertEqual(client.log(), [LOG_STARTING, f"{LOG_NAV_FAILED}0", f"{LOG_FAILED_ANSWER}{status}"])
                answers.status = 200
                self.click_retry(view)
                server.wait_for("/loaded")
                self.display.wait_colour(view, GREEN, what="the game after retry")
                self.assertEqual(len(server.received("/game.html")), 2)
                self.assertEqual(client.log_count(LOG_NAV_FAILED, prefix=True), 1)
                client.stop()

    def test_back_after_retry_keeps_the_game(self):
        # The game loads, its web process dies, the failure page shows and retry brings the game back: the session
        # history now holds the game, the failure page and the game again.
        server, answers, client, window, view = self.start_game(page="back.html")
        server.wait_for("/loaded")
        self.display.wait_colour(view, GREEN, what="the game")
        for pid in wait_until(client.web_process_pids, 10, "the client's web process"):
            os.kill(pid, signal.SIGKILL)
        self.click_retry(view)
        server.wait_for("/loaded", count=2)
        self.display.wait_colour(view, GREEN, what="the game after retry")

        # The page's own history.back(), then the mouse's back button on the page: whatever the engine keeps in its
        # history, the player goes on seeing the game, never the failure page.
        self.display.key(window, "b")
        server.wait_for("/going-back")
        self.assert_game_stays(view, "after history.back()")
        self.display.click(view.x + view.w // 2, view.y + view.h // 2, button=8)
        self.assert_game_stays(view, "after the back button")
        self.assertEqual(client.log_count(LOG_NAV_FAILED, prefix=True), 0)

    def test_ctrl_wheel_does_not_zoom(self):
        server, answers, client, window, view = self.start_game(page="links.html")
        server.wait_for("/loaded")
        middle = view.y + view.h // 2
        wait_until(lambda: self.shot("before").share(type(view)(view.x, view.y, view.w, view.h // 2 - 4),
                                                     near(GREEN)) > 0.98, 20, "the page")
        before = self.shot("before")
        self.display.activate(window)
        self.display.move_pointer(view.x + view.w // 2, middle)
        self.display.run("xdotool", "keydown", "ctrl")
        try:
            self.display.run("xdotool", "click", "--repeat", "5", "--delay", "60", "4")
        finally:
            self.display.run("xdotool", "keyup", "ctrl")
        time.sleep(1.0)  # zoom would have redrawn by now; what counts is the comparison below
        after = self.shot("after")
        # The boundary between the two halves stays exactly where it was.
        column = view.x + view.w // 2
        boundary = [y for y in range(view.y, view.bottom - 1)
                    if near(GREEN)(before.pixel(column, y)) and near(BLUE)(before.pixel(column, y + 1))]
        boundary_after = [y for y in range(view.y, view.bottom - 1)
                          if near(GREEN)(after.pixel(column, y)) and near(BLUE)(after.pixel(column, y + 1))]
        self.assertEqual(len(boundary), 1)
        self.assertEqual(boundary_after, boundary, "Ctrl+wheel changed the page's layout")

    def test_links_to_named_hosts_open_in_the_default_browser(self):
        bin_dir = self.folder / "bin"
        bin_dir.mkdir()
        record = self.folder / "launched.txt"
        blocked = self.folder / "launcher-blocked-signals.txt"
        launcher = bin_dir / "xdg-open"
        # Test-only stand-in for the desktop's URI launcher: it records each argument on a line of its own, and the
        # signals it was started with blocked.
        launcher.write_text(f"#!/bin/sh\ngrep '^SigBlk:' /proc/$$/status > '{blocked}'\n"
                            f"for a in \"$@\"; do printf '%s\\n' \"$a\" >> '{record}'; done\n")
        launcher.chmod(0o755)
        env = {"PATH": f"{bin_dir}{os.pathsep}{os.environ.get('PATH', '')}"}
        server, answers, client, window, view = self.start_game(
            page="links.html", config={"Security": {"ExternalBrowserHosts": "Pay.Example.Test"}}, env=env)
        server.wait_for("/loaded")
        top = type(view)(view.x, view.y, view.w, view.h // 2 - 4)
        bottom = type(view)(view.x, view.y + view.h // 2 + 4, view.w, view.h // 2 - 8)
        self.display.wait_colour(top, GREEN, what="the link page")

        self.display.click(view.x + view.w // 2, view.y + view.h // 4)
        client.wait_log(LOG_EXTERNAL)
        wait_until(lambda: record.exists() and record.read_text(), 10, "the launcher to be called")
        self.assertEqual(record.read_text().splitlines(), ["https://pay.example.test/buy?item=7&user=me"])
        mask = int(blocked.read_text().split()[1], 16)
        held = {name: bit for name, bit in (("SIGHUP", 1), ("SIGINT", 2), ("SIGTERM", 15)) if mask & 1 << (bit - 1)}
        self.assertEqual(held, {}, "the player's browser ends on these signals as any program does")

        self.display.click(view.x + view.w // 2, view.y + 3 * view.h // 4)
        client.wait_log(LOG_BLOCKED_NAV)
        time.sleep(0.5)
        self.assertEqual(record.read_text().splitlines(), ["https://pay.example.test/buy?item=7&user=me"],
                         "another host never reaches the launcher")
        self.display.wait_colour(top, GREEN, what="the game after both links")
        self.display.wait_colour(bottom, BLUE, what="the game after both links")
        self.assertEqual(len(server.received("/game.html")), 1, "the game stayed loaded")
        self.assertEqual(client.log(), [LOG_STARTING, LOG_EXTERNAL, LOG_BLOCKED_NAV])


if __name__ == "__main__":
    main()
