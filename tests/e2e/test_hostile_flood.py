#!/usr/bin/env python3
"""A page cannot grow the log or the work without bound: a 30 s flood of blocked windows and navigations leaves a
log of a few kilobytes with summary lines that count what was left out, and 100,000 "retry" messages reload the
game once, at once."""

import re
import time

from kavri_e2e import (FIXTURES, LOG_BLOCKED_NAV, LOG_BLOCKED_WINDOW, LOG_STARTING, E2ETestCase, RecordingServer,
                       main)

FLOOD_SECONDS = 30
# Ten lines and one summary per message and ten seconds, about 60 bytes each: some 4 KB for this flood.
MAX_LOG_BYTES = 8 * 1024
LOG_BLOCKED_DOWNLOAD = "Blocked download"
SUMMARY = re.compile(r"^(.*) \(repeated (\d+) more times\)$")


class HostileFloodTest(E2ETestCase):
    def test_blocks_flood_leaves_a_bounded_log_with_summaries(self):
        other = RecordingServer(root=FIXTURES, host="127.0.0.2").start()
        server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(other.stop)
        self.addCleanup(server.stop)
        url = server.url(f"/hostile/flood.html?mode=blocks&seconds={FLOOD_SECONDS}&other={other.origin}")
        app = self.client({"Game": {"Url": url, "Title": "Kavri flood"}}).start()
        app.window()
        server.wait_for("/loaded")
        began = time.monotonic()
        server.wait_for("/flood-done", timeout=FLOOD_SECONDS + 30)
        flood_seconds = time.monotonic() - began
        self.assertGreater(flood_seconds, FLOOD_SECONDS - 5, "the flood ran its time")
        self.assertTrue(app.alive(), "the client stayed up")
        size = len(app.log_raw())
        self.assertLess(size, MAX_LOG_BYTES, f"the log grew to {size} bytes in {flood_seconds:.0f} s")
        log = app.log()
        self.assertEqual(log[0], LOG_STARTING)
        summaries = {}
        for line in log[1:]:
            match = SUMMARY.match(line)
            if match:
                summaries.setdefault(match.group(1), []).append(int(match.group(2)))
            else:
                self.assertIn(line, (LOG_BLOCKED_NAV, LOG_BLOCKED_WINDOW), "only fixed lines, never a URL")
        for message in (LOG_BLOCKED_NAV, LOG_BLOCKED_WINDOW):
            with self.subTest(message=message):
                self.assertIn(message, summaries, f"a summary of the left-out repeats: {log}")
                self.assertGreater(sum(summaries[message]), 100, "the summaries count what was left out")
        self.assertEqual(other.received(), [], "the blocked host received a request")
        self.assertEqual(len(server.received("/hostile/flood.html")), 1, "the game was never reloaded")

    def test_a_varied_flood_shares_one_budget_and_a_full_log_moves_aside_at_start(self):
        other = RecordingServer(root=FIXTURES, host="127.0.0.2").start()
        server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(other.stop)
        self.addCleanup(server.stop)
        url = server.url(f"/hostile/flood.html?mode=varied&seconds={FLOOD_SECONDS}&other={other.origin}")
        app = self.client({"Game": {"Url": url, "Title": "Kavri varied flood"}})
        # A log at the cap from earlier sessions: the start moves it aside, replacing the older one.
        earlier = b"2025-1-1 0:0:0 earlier\r\n" * (1024 * 1024 // 24 + 1)
        app.data_folder.mkdir(parents=True, exist_ok=True)
        app.log_path.write_bytes(earlier)
        older = app.log_path.with_name("client.log.1")
        older.write_bytes(b"the oldest")
        app.start()
        app.window()
        server.wait_for("/loaded")
        began = time.monotonic()
        server.wait_for("/flood-done", timeout=FLOOD_SECONDS + 30)
        flood_seconds = time.monotonic() - began
        self.assertGreater(flood_seconds, FLOOD_SECONDS - 5, "the flood ran its time")
        self.assertTrue(app.alive(), "the client stayed up")
        self.assertEqual(older.read_bytes(), earlier, "the full log moved to client.log.1")
        log = app.log()
        self.assertEqual(log[0], LOG_STARTING)
        lines = [line for line in log[1:] if not SUMMARY.match(line)]
        summaries = [SUMMARY.match(line).group(1) for line in log[1:] if SUMMARY.match(line)]
        for line in lines + summaries:
            self.assertIn(line, (LOG_BLOCKED_NAV, LOG_BLOCKED_WINDOW, LOG_BLOCKED_DOWNLOAD), f"only fixed lines, never a URL: {log}")
        # One budget of ten lines per ten seconds for all three kinds together (the windows the flood spans, and
        # one more for its edges), and at most one summary per kind and window.
        windows = int(flood_seconds // 10) + 2
        self.assertLessEqual(len(lines), 10 * windows, f"{len(lines)} lines in {flood_seconds:.0f} s: {log}")
        self.assertLessEqual(len(summaries), 3 * windows, log)
        self.assertGreaterEqual(len(set(summaries)), 2, f"the left-out lines are counted per message: {log}")
        size = len(app.log_raw())
        self.assertLess(size, 4 * 1024, f"the log grew to {size} bytes in {flood_seconds:.0f} s")
        self.assertEqual(other.received(), [], "the blocked host received a request")

    def test_a_retry_flood_reloads_the_game_once(self):
        server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(server.stop)
        app = self.client({"Game": {"Url": server.url("/hostile/flood.html?mode=retry"),
                                    "Title": "Kavri retry flood"}}).start()
        window = app.window()
        server.wait_for("/loaded")
        client = self.display.client_geometry(window)
        self.display.click(client.x + client.w // 2, client.y + client.h // 2)
        server.wait_for("/flood-done")
        server.wait_for("/loaded", count=2, timeout=10)  # the reload comes at once, not after the whole flood
        time.sleep(3.0)  # further reloads from the flood would have come by now
        self.assertEqual(len(server.received("/hostile/flood.html")), 2, "one reload for the whole flood")
        self.assertTrue(app.alive(), "the client stayed up")


if __name__ == "__main__":
    main()
