#!/usr/bin/env python3
"""Memory a page cannot take: a page that posts oversized messages, or messages within the bound as fast as it can,
for seconds on end leaves the host's memory and its answer to a key flat, the dropped messages folded into the log;
a message at the bound is still read and one past it is not. A page whose process grows past the configured memory
limit ends as a process failure: the failure page, and its retry brings the game back.

The machine is protected: a guard thread reads the client's processes twice a second and ends the client's own
process group when they hold more than GUARD_TREE_MIB together, far below the machine's memory; the pages' own
loops stop by themselves."""

import os
import re
import signal
import threading
import time
from pathlib import Path

from kavri_e2e import (FAILURE_BG, FIXTURES, process_failed_lines, LOG_STARTING, E2ETestCase, RecordingServer,
                       descendants, main, near, wait_until)
from test_failure import failure_page_bands

GREEN = (0x2A, 0x7F, 0x3F)
MAX_MESSAGE = 64 * 1024  # browser/page_bridge.h, kMaxPageMessageLength
LOG_DROPPED = f"Dropped page message over {MAX_MESSAGE} characters"
LOG_OVER_BUDGET = "Dropped page message over 1048576 characters a second"  # kPageMessageBudgetPerSecond
SUMMARY = re.compile(r"^(.*) \(repeated (\d+) more times\)$")
# The guard: the client's whole tree (host, web and network processes), anonymous memory.
GUARD_TREE_MIB = 3072
# What the host itself may hold while a page floods it: some 30 MiB at rest; a backlog of 16 MiB messages held
# gigabytes within seconds.
MAX_HOST_MIB = 200
# An F10 during the flood turns the window within this; with a backlog it took 8 to 11 s.
MAX_KEY_SECONDS = 3.0
# The page's process limit for the runaway page, far below the guard; the page stops by itself at 2 GiB.
MEMORY_LIMIT_MIB = 512
LOG_OVER_MEMORY_LIMIT = f"Page process ended past its memory limit of {MEMORY_LIMIT_MIB} MiB"
# A page that grows about 1 GB a second, stopping at 2 GiB; green and still when its load is mended.
RUNAWAY = (b"<!doctype html><style>html,body{margin:0;height:100%;background:#2a7f3f}</style><script>"
           b"const chunks = []; const timer = setInterval(() => { chunks.push(new Float64Array(6.5e6).fill(chunks.length));"
           b" if (chunks.length >= 40) clearInterval(timer); }, 50);</script>")
GAME = b"<!doctype html><style>html,body{margin:0;height:100%;background:#2a7f3f}</style>"


def anon_mib(pid):
    """The process's resident anonymous memory (RssAnon), MiB; 0 when it has gone."""
    try:
        status = Path(f"/proc/{pid}/status").read_text()
    except OSError:
        return 0.0
    match = re.search(r"^RssAnon:\s+(\d+) kB", status, re.M)
    return int(match.group(1)) / 1024 if match else 0.0


class MemoryGuard:
    """Reads the client's memory twice a second while it runs: the host's own highest figure, and the tree's. Ends
    the client's process group (the client leads its own) when the tree passes `limit_mib`."""

    def __init__(self, proc, limit_mib=GUARD_TREE_MIB):
        self.proc, self.limit_mib = proc, limit_mib
        self.host_peak = self.tree_peak = 0.0
        self.tripped = False
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self):
        while not self._stop.is_set() and self.proc.poll() is None:
            host = anon_mib(self.proc.pid)
            tree = host + sum(anon_mib(pid) for pid in descendants(self.proc.pid))
            self.host_peak, self.tree_peak = max(self.host_peak, host), max(self.tree_peak, tree)
            if tree > self.limit_mib:
                self.tripped = True
                try:
                    os.killpg(self.proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                return
            self._stop.wait(0.5)

    def stop(self):
        self._stop.set()
        self._thread.join()


class HostileLimitsTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(self.server.stop)

    def start(self, query, name, title="Kavri limits", extra=None, wait_page=True):
        config = {"Game": {"Url": self.server.url(f"/limits/messages.html?{query}"), "Title": title,
                           "Width": 450, "Height": 800}}
        config.update(extra or {})
        app = self.client(config, name=name).start()
        self.addCleanup(app.stop)  # also when a case fails: the next start must not hand over to this one
        guard = MemoryGuard(app.proc)
        self.addCleanup(guard.stop)
        window = app.window()
        if wait_page:
            self.display.wait_colour(self.display.game_rect(window, 450 / 800), GREEN, what="the page")
        return app, window, guard

    def wait_landscape(self, window, timeout):
        def probe():
            client = self.display.client_geometry(window)
            return client if client.w > client.h else None
        return wait_until(probe, timeout, "the window turned to landscape", interval=0.05)

    def test_a_flood_of_messages_leaves_the_host_flat(self):
        seconds = 15
        rows = (  # what the page posts, every `every` ms, `burst` at a time; the line its drops write
            ("16 MiB strings", f"kind=string&length={16 << 20}&every=10&burst=1", LOG_DROPPED),
            ("16 MiB objects", f"kind=object&length={16 << 20}&every=10&burst=1", LOG_DROPPED),
            ("60,000-character strings", "kind=string&length=60000&every=1&burst=50", LOG_OVER_BUDGET),
            ("empty strings", "kind=string&length=0&every=1&burst=5000", LOG_OVER_BUDGET),
        )
        for name, query, line in rows:
            with self.subTest(name):
                app, window, guard = self.start(f"mode=flood&{query}&seconds={seconds}", name.replace(" ", "-"),
                                                wait_page=False)
                began = time.monotonic()
                time.sleep(5)  # five seconds of posting: the last build held gigabytes by now
                pressed = time.monotonic()
                self.display.key(window, "F10")
                self.wait_landscape(window, MAX_KEY_SECONDS + 5)
                key_seconds = time.monotonic() - pressed
                time.sleep(max(0.0, seconds + 1 - (time.monotonic() - began)))
                guard.stop()
                self.assertFalse(guard.tripped, f"the client's tree passed {GUARD_TREE_MIB} MiB")
                self.assertTrue(app.alive(), "the client stayed up")
                print(f"  {name}: host peak {guard.host_peak:.0f} MiB, tree peak {guard.tree_peak:.0f} MiB, "
                      f"F10 answered in {key_seconds:.2f} s")
                self.assertLess(guard.host_peak, MAX_HOST_MIB, "the host's own memory stayed flat")
                self.assertLess(key_seconds, MAX_KEY_SECONDS, "F10 was answered at once")
                # The drops' counts reach the log once the first ten seconds' window has passed; a slow start
                # of the page moves that past the flood's end on a loaded machine.
                summarised = lambda: any(m and m.group(1) == line for m in map(SUMMARY.match, app.log()))
                wait_until(summarised, 10, f"the summary of what was left out: {app.log()}")
                log = app.log()
                self.assertEqual(log[0], LOG_STARTING)
                written = [entry for entry in log[1:] if entry == line]
                summaries = [int(m.group(2)) for m in map(SUMMARY.match, log[1:]) if m and m.group(1) == line]
                self.assertEqual(len(written) + len(summaries), len(log) - 1, f"only the drop's lines: {log}")
                self.assertGreaterEqual(len(written), 1, f"the drop is logged: {log}")
                # Ten lines per ten seconds at most: two windows of the flood, and the first of a third.
                self.assertLessEqual(len(written), 10 * (seconds // 10 + 1), "the drop's lines are folded")
                self.assertGreater(sum(summaries), 100, f"the summaries count what was left out: {log}")
                app.stop()

    def test_a_message_at_the_bound_is_read_and_one_past_it_is_dropped(self):
        for length, turns in ((MAX_MESSAGE, True), (MAX_MESSAGE + 1, False)):
            with self.subTest(length=length):
                app, window, _ = self.start(f"mode=turn&length={length}", f"length-{length}", wait_page=False)
                if turns:
                    self.wait_landscape(window, 10)
                    self.assertEqual(app.log(), [LOG_STARTING])
                else:
                    app.wait_log(LOG_DROPPED)
                    time.sleep(1.0)  # a turn on its way would show by now
                    client = self.display.client_geometry(window)
                    self.assertLess(client.w, client.h, "the dropped report did not turn the window")
                    self.assertEqual(app.log(), [LOG_STARTING, LOG_DROPPED])
                app.stop()

    def test_a_deeply_nested_message_is_read_and_the_game_goes_on(self):
        # The deepest array whose report stays under the length bound (two characters a level), and a shallow one.
        for depth in (32, (MAX_MESSAGE - 100) // 2):
            with self.subTest(depth=depth):
                app, window, _ = self.start(f"mode=deep&depth={depth}", f"deep-{depth}", wait_page=False)
                self.wait_landscape(window, 10)
                view = self.display.game_rect(window, 800 / 450)
                self.display.wait_colour(view, GREEN, what="the game, still there after the report")
                time.sleep(1.0)  # a page process that went would be reported by now
                self.assertEqual(app.log(), [LOG_STARTING])
                self.assertTrue(app.alive())
                app.stop()

    def test_a_runaway_page_ends_as_a_process_failure_and_retry_brings_the_game_back(self):
        served = {"page": RUNAWAY}
        self.server.routes["/runaway"] = lambda request: (200, {"Content-Type": "text/html"}, served["page"])
        app = self.client({"Game": {"Url": self.server.url("/runaway"), "Title": "Kavri runaway", "Width": 450,
                                    "Height": 800}, "Browser": {"MemoryLimitMB": MEMORY_LIMIT_MIB}}, name="runaway")
        app.start()
        guard = MemoryGuard(app.proc)
        self.addCleanup(guard.stop)
        window = app.window()
        view = self.display.game_rect(window, 450 / 800)
        app.wait_log(process_failed_lines(1)[-1], timeout=30)
        served["page"] = GAME

        def failure_page():
            image = self.shot("failure-page")
            if image.share(view, near(FAILURE_BG, 6)) < 0.9:
                return None
            bands = failure_page_bands(image, view)
            return bands[-1] if len(bands) >= 3 else None
        button = wait_until(failure_page, 20, "the failure page", interval=0.2)
        print(f"  runaway page: tree peak {guard.tree_peak:.0f} MiB with a limit of {MEMORY_LIMIT_MIB} MiB")
        self.assertFalse(guard.tripped, f"the client's tree passed {GUARD_TREE_MIB} MiB")
        self.assertLess(guard.tree_peak, 4 * MEMORY_LIMIT_MIB, "the page was ended near its limit")
        self.assertTrue(app.alive(), "the client survives its page's process")
        self.display.click(button.x + button.w // 2, button.y + button.h // 2)
        self.server.wait_for("/runaway", count=2)
        self.display.wait_colour(view, GREEN, what="the game after retry")
        self.assertEqual(app.log(), [LOG_STARTING, LOG_OVER_MEMORY_LIMIT, *process_failed_lines(1)])


if __name__ == "__main__":
    main()
