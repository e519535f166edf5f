#!/usr/bin/env python3
"""Saves are on disk when the client exits: a game that writes its save to local storage, IndexedDB or a cookie
when it is hidden, when it goes, or during play just before the close finds it at the next start, however the
window was closed. The page's handlers only write (no beacon, no fetch), and each case runs several closes in a row
on one data folder, so a close that exits before the engine has written loses a save the test sees."""

import json
import os
import signal
import subprocess
import time

from kavri_e2e import (FIXTURES, LOG_STARTING, SESSION_BUS_CONFIG, E2ETestCase, RecordingServer, Started,
                       descendants, main, query_value, running, wait_until)
from desktop import start_xvfb
from session_manager_double import INHIBIT_LOGOUT, SessionManagerDouble

GREEN = (0x2A, 0x7F, 0x3F)
SLOTS = ["hidden", "pagehide", "beforeunload", "unload", "play"]
KINDS = ["ls", "idb", "ck"]
CLOSES_PER_WAY = 4
# Three delays after a save each time: 15 closes of each signal.
GROUP_CLOSES_PER_DELAY = 5
# WebKit aborts the IndexedDB transactions of a document that unloads: what a page begins in unload never commits,
# whatever the client does (docs/game-developers.md, "Saving in the Linux build"). The client tells the page it goes
# (beforeunload, pagehide) before the unload, and waits for what those handlers begin. Everything else is kept.
LOST_BY_THE_ENGINE = {"idb-unload"}


class SavesTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(self.server.stop)

    def start(self, app, run, page="saves.html"):
        """Starts the client on run `run` and returns its window and what the page found of the last run."""
        app.write_config({"Game": {"Url": self.server.url(f"/{page}?run={run}"), "Title": "Kavri saves"}})
        app.start()
        window = app.window()
        loaded = wait_until(lambda: [r for r in self.server.received("/loaded") if query_value(r, "run") == str(run)],
                            20, f"run {run} to load")[0]
        return window, json.loads(query_value(loaded, "found"))

    def play(self, window):
        """The player saves: a click into the game, as a player's save button would be."""
        view = self.display.game_rect(window, 0.5625)
        self.display.wait_colour(view, GREEN)
        self.display.click(view.x + view.w // 2, view.y + view.h // 2)

    def close(self, app, window, way):
        if way == "window manager":
            self.display.key(window, "alt+F4")
        elif isinstance(way, tuple):  # ("group", signal): to the client's whole process group
            os.killpg(app.proc.pid, way[1])
        else:
            app.proc.send_signal(way)

    def missing(self, found, run):
        """The saves of run `run` that the next start did not find."""
        return sorted(f"{kind}-{slot}" for kind in KINDS for slot in SLOTS
                      if f"{kind}-{slot}" not in LOST_BY_THE_ENGINE and found.get(f"{kind}-{slot}") != f"run-{run}")

    def test_every_save_survives_every_way_of_closing(self):
        app = self.client()
        ways = ["window manager", signal.SIGTERM, signal.SIGINT, signal.SIGHUP]
        run = 1
        window, _ = self.start(app, run)
        lost = []
        for way in ways:
            for _ in range(CLOSES_PER_WAY):
                self.play(window)
                self.close(app, window, way)
                self.assertEqual(app.wait_exit(10), 0, f"closed by {way}")
                window, found = self.start(app, run + 1)
                missing = self.missing(found, run)
                if missing:
                    lost.append((str(way), run, missing))
                run += 1
        self.assertEqual(lost, [], "saves lost at the next start (way, run, saves)")
        self.assertEqual(app.log(), [LOG_STARTING] * run)

    def test_a_save_made_just_before_the_close_survives(self):
        app = self.client()
        run = 1
        window, _ = self.start(app, run)
        lost = []
        for delay in [0.0, 0.05, 0.5] * 2:
            self.play(window)
            time.sleep(delay)
            self.display.key(window, "alt+F4")
            self.assertEqual(app.wait_exit(10), 0)
            window, found = self.start(app, run + 1)
            missing = [m for m in self.missing(found, run) if m.endswith("-play")]
            if missing:
                lost.append((delay, run, missing))
            run += 1
        self.assertEqual(lost, [], "play saves lost (delay before the close, run, saves)")

    def test_a_signal_to_the_whole_process_group_keeps_every_save(self):
        """Ctrl+C in the terminal that started the game, `kill -- -PGID`, a launcher or service manager ending the
        tree: the signal reaches WebKit's processes together with the client (the client is started as a launcher
        does, in a process group of its own). The game closes as on any other close: exit status 0, every save kept,
        a save made just before included."""
        app = self.client()
        run = 1
        window, _ = self.start(app, run)
        lost = []
        for sig in [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]:
            for delay in [0.0, 0.05, 0.5] * GROUP_CLOSES_PER_DELAY:
                self.play(window)
                time.sleep(delay)
                os.killpg(app.proc.pid, sig)
                self.assertEqual(app.wait_exit(10), 0, f"run {run}: {sig.name} to the group, {delay} s after a save")
                window, found = self.start(app, run + 1)
                missing = self.missing(found, run)
                if missing:
                    lost.append((sig.name, delay, run, missing))
                run += 1
        self.assertEqual(lost, [], "saves lost at the next start (signal, delay after the save, run, saves)")
        self.assertEqual(app.log(), [LOG_STARTING] * run)

    def test_each_close_handler_runs_once_frames_included(self):
        """The client tells the page it goes (beforeunload, pagehide) ahead of the unload, so that what those handlers
        save to IndexedDB is kept; the unload's own events then reach none of them. Every listener runs once per
        close: on the window in the capture and in the bubble phase, as a handler property, and in a frame."""
        handlers = ["top-beforeunload", "top-beforeunload-capture", "top-onbeforeunload", "top-pagehide",
                    "top-pagehide-capture", "top-onpagehide", "top-visibilitychange-hidden", "frame-beforeunload",
                    "frame-pagehide", "frame-pagehide-capture"]
        app = self.client()
        run = 1
        window, _ = self.start(app, run, page="once.html")
        wrong = []
        for way in ["window manager", signal.SIGTERM, ("group", signal.SIGINT)] * 2:
            view = self.display.game_rect(window, 0.5625)
            self.display.wait_colour(view, GREEN)
            self.close(app, window, way)
            self.assertEqual(app.wait_exit(10), 0, f"closed by {way}")
            window, found = self.start(app, run + 1, page="once.html")
            expected = dict({name: "1" for name in handlers}, **{"idb-frame-pagehide": f"run-{run}"})
            if found != expected:
                wrong.append((str(way), run, {k: v for k, v in found.items() if expected.get(k) != v},
                              sorted(set(expected) - set(found))))
            run += 1
        self.assertEqual(wrong, [], "(way, run, handlers that ran other than once, handlers that never ran)")

    def test_logging_out_keeps_every_save(self):
        """A session manager on the bus: the client registers, holds the logout while it saves, and exits. One
        session manager waits for it (the logout held until the client is gone), another ends the session at
        once (EndSession right after QueryEndSession, which makes GTK end the main loop itself)."""
        manager = SessionManagerDouble(os.environ["DBUS_SESSION_BUS_ADDRESS"]).start()
        self.addCleanup(manager.stop)
        app = self.client()
        run = 1
        window, _ = self.start(app, run)
        lost = []
        for patience in [10, 0] * 2:
            self.assertEqual(manager.wait_registered(), "io.kavri.KavriGameClient")
            manager.registered.clear()
            self.play(window)
            held = manager.log_out(inhibit_timeout=patience)
            self.assertEqual(app.wait_exit(10), 0, f"logged out, the session manager waiting {patience} s")
            if patience:
                self.assertLess(held, 4.0, "the logout is held no longer than the close's bounds")
            window, found = self.start(app, run + 1)
            missing = self.missing(found, run)
            if missing:
                lost.append((patience, run, missing))
            run += 1
        self.assertEqual(lost, [], "saves lost at the next start (the session manager's patience, run, saves)")
        self.assertEqual(len(manager.ever_inhibited), 4)
        self.assertTrue(all(flags & INHIBIT_LOGOUT for _, flags, _ in manager.ever_inhibited))
        self.assertEqual(app.log(), [LOG_STARTING] * run)

    def own_bus(self):
        """A session bus for one client alone, which the test can end under it."""
        bus = subprocess.Popen(["dbus-daemon", f"--config-file={SESSION_BUS_CONFIG}", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        Started.add(bus)
        return bus, bus.stdout.readline().strip()

    def test_the_session_bus_going_away_neither_crashes_nor_loses_saves(self):
        """At a real logout the session bus ends, alone or together with the termination signal."""
        app = self.client()
        plain_env = app.env
        lost = []
        run = 1
        for together in [True, False] * 2:
            bus, address = self.own_bus()
            app.env = lambda: dict(plain_env(), DBUS_SESSION_BUS_ADDRESS=address)
            window, _ = self.start(app, run)
            self.play(window)
            bus.terminate()
            if together:
                app.proc.send_signal(signal.SIGTERM)
            self.assertEqual(app.wait_exit(10), 0, f"the bus ended{' with SIGTERM' if together else ''}")
            Started.stop(bus)
            app.env = plain_env
            _, found = self.start(app, run + 1)
            missing = self.missing(found, run)
            if missing:
                lost.append((together, run, missing))
            app.stop()
            run += 2
        self.assertEqual(lost, [], "saves lost (with SIGTERM, run, saves)")

    def test_losing_the_display_does_not_crash(self):
        """The X server goes away under the client (a session that ends without asking): GDK ends the client with
        exit code 1, not a crash, and none of its processes is left behind."""
        for attempt in range(2):
            xvfb, name = start_xvfb(Started, self.folder / f"xvfb-{attempt}.log")
            app = self.client()
            plain_env = app.env
            app.env = lambda: dict(plain_env(), DISPLAY=name)
            run = 100 + attempt
            app.write_config({"Game": {"Url": self.server.url(f"/saves.html?run={run}"), "Title": "Kavri saves"}})
            app.start()
            wait_until(lambda: [r for r in self.server.received("/loaded") if query_value(r, "run") == str(run)], 20,
                       f"run {run} to load")
            engine = descendants(app.proc.pid)
            Started.stop(xvfb)
            self.assertEqual(app.wait_exit(10), 1, "GDK's own exit, not a signal")
            wait_until(lambda: not running(engine), 5, "the client's processes to end with it")


if __name__ == "__main__":
    main()
