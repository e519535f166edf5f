#!/usr/bin/env python3
"""Closing: a game that saves when it is hidden or unloaded keeps its save, however the window is closed (the
window manager's close, SIGTERM, SIGINT); and a page whose beforeunload never returns cannot hold the close."""

import signal
import time

from kavri_e2e import (FIXTURES, LOG_STARTING, E2ETestCase, RecordingServer, descendants, main, query_value, running,
                       wait_until)

GREEN = (0x2A, 0x7F, 0x3F)
# What the page saves on.
LIFECYCLE = {"visibilitychange-hidden", "beforeunload", "pagehide", "unload"}
LOG_UNLOAD_TIMED_OUT = "Page did not unload in time; closing"
LOG_ENGINE_TIMED_OUT = "Browser did not shut down in time; exiting"



class ClosingTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(self.server.stop)

    def start(self, app, run, query=""):
        app.write_config({"Game": {"Url": self.server.url(f"/lifecycle.html?run={run}{query}"),
                                   "Title": "Kavri closing"}})
        app.start()
        window = app.window()
        loaded = wait_until(lambda: [r for r in self.server.received("/loaded") if query_value(r, "run") == str(run)],
                            20, f"run {run} to load")[0]
        # The player has played: a click gives the page its user activation, as a real session would.
        view = self.display.game_rect(window, 0.5625)
        self.display.wait_colour(view, GREEN)
        self.display.click(view.x + view.w // 2, view.y + view.h // 2)
        wait_until(lambda: [r for r in self.server.received("/clicked") if query_value(r, "run") == str(run)], 10,
                   f"run {run}'s click to reach the page")
        return window, query_value(loaded, "found")

    def events(self, run):
        return [query_value(r, "name") for r in self.server.received("/event") if query_value(r, "run") == str(run)]

    def close_and_check(self, app, run, close):
        began = time.monotonic()
        close()
        self.assertEqual(app.wait_exit(10), 0)
        took = time.monotonic() - began
        # A beacon from each event reaches the server (beacons may overtake each other on the way).
        wait_until(lambda: LIFECYCLE <= set(self.events(run)), 5, f"run {run}'s lifecycle beacons; so far "
                   f"{self.events(run)}")
        self.assertEqual(set(self.events(run)), LIFECYCLE)
        self.assertEqual(self.events(run).count("beforeunload"), 1, "beforeunload runs once")
        self.assertEqual(self.events(run).count("visibilitychange-hidden"), 1, "the page is told once it is hidden")
        hidden = [r for r in self.server.received("/event") if query_value(r, "run") == str(run)]
        self.assertTrue(all(query_value(r, "visibility") == "hidden" for r in hidden), "the page was hidden first")
        self.assertLess(took, 3.0, "a page that unloads promptly closes promptly")

    def test_saves_survive_the_window_managers_close_every_time(self):
        app = self.client()
        found = None
        for run in range(1, 4):
            window, found = self.start(app, run)
            # unload is the last thing the page runs: its save is the one kept.
            self.assertEqual(found, f"run-{run - 1}-unload" if run > 1 else "")
            self.close_and_check(app, run, lambda: self.display.key(window, "alt+F4"))
        self.assertEqual(app.log(), [LOG_STARTING] * 3)

    def test_saves_survive_termination_signals(self):
        app = self.client()
        for run, sig in [(1, signal.SIGTERM), (2, signal.SIGINT)]:
            self.start(app, run)
            self.close_and_check(app, run, lambda: app.proc.send_signal(sig))
        _, found = self.start(app, 3)
        self.assertEqual(found, "run-2-unload")

    def test_a_page_asking_to_confirm_leaving_is_not_asked_and_saves(self):
        app = self.client()
        window, _ = self.start(app, 1, "&confirm=1")
        self.close_and_check(app, 1, lambda: self.display.key(window, "alt+F4"))
        self.assertEqual(app.log(), [LOG_STARTING])

    def test_a_page_that_never_finishes_unloading_cannot_hold_the_close(self):
        app = self.client()
        window, _ = self.start(app, 1, "&hang=1")
        engine = descendants(app.proc.pid)
        self.assertTrue(engine, "WebKit's processes run under the client")
        began = time.monotonic()
        self.display.key(window, "alt+F4")
        self.assertEqual(app.wait_exit(10), 0)
        took = time.monotonic() - began
        self.assertLess(took, 4.0, "the bounds (a second for the page, a second and a half for the engine) end the wait")
        self.assertGreater(took, 0.8, "the page had its second to unload")
        # The page's process spins in beforeunload and cannot end by itself: the client ends it, and nothing of the
        # client's own outlives it.
        self.assertEqual(app.log(), [LOG_STARTING, LOG_UNLOAD_TIMED_OUT, LOG_ENGINE_TIMED_OUT])
        self.assertEqual(running(engine), [])
        self.assertIn("beforeunload", self.events(1))


if __name__ == "__main__":
    main()
