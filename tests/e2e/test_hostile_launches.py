#!/usr/bin/env python3
"""One press, one launch: however many times a click's or a key's handler opens a host of
Security.ExternalBrowserHosts (window.open in a loop, target=_blank links clicked by script, a microtask, a
setTimeout(0) chain, a plain link), the player's browser (here a test-only xdg-open first on PATH that records its
arguments) is launched once per press of a button or key; the rest are refused, and logged folded."""

import os
import time

from kavri_e2e import FIXTURES, LOG_STARTING, E2ETestCase, RecordingServer, main, wait_until

LOG_OPENED = "Opened external link in the default browser"
LOG_REFUSED = "Blocked external link beyond one per click or key press"
PORTRAIT = 450 / 800


class HostileLaunchesTest(E2ETestCase):
    def start(self, page="/hostile/launches.html"):
        server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(server.stop)
        bin_dir = self.folder / "bin"
        bin_dir.mkdir()
        self.record = self.folder / "launched.txt"
        launcher = bin_dir / "xdg-open"
        # Test-only stand-in for the desktop's URI launcher: each argument on a line of its own.
        launcher.write_text(f"#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '{self.record}'; done\n")
        launcher.chmod(0o755)
        client = self.client({"Game": {"Url": server.url(page), "Title": "Kavri launches"},
                              "Security": {"ExternalBrowserHosts": "pay.example.test"}})
        plain_env = client.env
        client.env = lambda: dict(plain_env(), PATH=f"{bin_dir}{os.pathsep}{os.environ.get('PATH', '')}")
        client.start()
        window = client.window()
        server.wait_for("/loaded")
        return server, client, window

    def launches(self):
        return self.record.read_text().splitlines() if self.record.exists() else []

    def test_each_press_launches_the_players_browser_once(self):
        server, client, window = self.start()
        view = self.display.game_rect(window, PORTRAIT)
        presses = [("click", lambda: self.display.click(view.x + view.w // 2, view.y + view.h // 2)),
                   ("key", lambda: self.display.key(window, "space"))] * 3
        for number, (what, press) in enumerate(presses, start=1):
            with self.subTest(f"press {number}: {what}"):
                press()
                server.wait_for("/tried", count=number)
                wait_until(lambda: len(self.launches()) >= number, 10, f"launch {number}")
                time.sleep(1.0)  # the handler's timer chain and any late launch
                launches = self.launches()
                self.assertEqual(len(launches), number, f"one launch per press, now {launches}")
                self.assertTrue(all(url.startswith("https://pay.example.test/buy?n=") for url in launches), launches)
        self.assertEqual(client.log_count(LOG_OPENED), len(presses))
        # Each press tried 252 times: all but one refused, the log bounded all the same.
        refused = [m for m in client.log() if m.startswith(LOG_REFUSED)]
        self.assertTrue(refused, client.log())
        self.assertLessEqual(len(client.log()), 40, client.log())
        self.assertEqual(client.log()[0], LOG_STARTING)
        self.assertEqual(len(server.received("/hostile/launches.html")), 1, "the game stayed")

    def test_a_page_trying_from_its_own_timer_launches_nothing_and_a_press_still_one(self):
        server, client, window = self.start("/hostile/launches.html#timer")
        server.wait_for("/tried", count=5)
        self.assertEqual(self.launches(), [], "no press, no launch")
        view = self.display.game_rect(window, PORTRAIT)
        self.display.click(view.x + view.w // 2, view.y + view.h // 2)
        wait_until(lambda: len(self.launches()) >= 1, 10, "the press's launch")
        server.wait_for("/tried", count=len(server.received("/tried")) + 5)
        self.assertEqual(len(self.launches()), 1, self.launches())


if __name__ == "__main__":
    main()
