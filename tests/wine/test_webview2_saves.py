"""Saves on close under Wine with the WebView2 test double: a save the page begins as it is hidden is in before the
page unloads (within the unload's bound); after Controller::Close the runtime's browser processes run on while
they write the profile, and the exe exits only once the environment raises BrowserProcessExited, or once the
engine's bound has passed. At the session's end the runtime's processes end with the question, as reported: the
game ends by the time WM_ENDSESSION returns, and comes back when the session goes on instead."""

import json
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wine_harness as wine  # noqa: E402
from loader_double import GAME_URL, DoubleTestCase, Run, process_failed_lines  # noqa: E402

ENGINE_TIMED_OUT = "Browser did not shut down in time; exiting"
EXITED = "environment#1 event BrowserProcessExited kind=0 pid=4242 delivered -> 0x00000000"
RUNTIME_ENDS = "runtime processes end with the session's question (WM_QUERYENDSESSION)"
SESSION_GOES_ON = "the session goes on: the runtime's processes may start again"
REFUSED = "CreateCoreWebView2EnvironmentWithOptions failed: -2147024272"  # ERROR_DLL_INIT_FAILED_LOGOFF
# The page's unload bound and the engine's, as app/close_sequence.h has them.
UNLOAD_BOUND_S, ENGINE_BOUND_S = 1.0, 1.5


class WebView2Saves(DoubleTestCase):
    desktop_name = "webview2-saves"

    def setUp(self):
        # Each row of a table starts afresh: a run a failed row left is stopped first.
        if getattr(self, "run_", None):
            self.run_.stop()
        super().setUp()

    def start(self, name, settings=()):
        self.run_ = Run(self.desktop, name, f"W2 {name}", settings=list(settings))
        self.run_.wait_for(f'webview#1 shows url "{GAME_URL}"')
        return self.run_

    def messages(self):
        return [line.split(" ", 2)[2] for line in self.desktop.log_lines()]

    def index(self, lines, text):
        found = [i for i, line in enumerate(lines) if text in line]
        self.assertTrue(found, f"{text!r} in the record")
        return found[0]

    def test_the_exit_waits_for_the_browser_processes(self):
        # Repeated: the event and the bound's timer race in a broken build.
        for round_number in range(3):
            with self.subTest(round=round_number):
                self.setUp()
                run = self.start(f"saves-wait-{round_number}", ["set browser-exit-delay 1200"])
                self.desktop.display.key(run.x_window(), "alt+F4")
                run.wait_for("controller#1 Close")
                closed = time.monotonic()
                # The window went at once; the process runs on while the runtime writes.
                wine.wait_until(lambda: not self.desktop.display.windows_named(run.title), timeout=5,
                                what="the window to leave the screen")
                while EXITED not in run.lines():
                    self.assertIsNone(run.client.poll(), "the exe waits for BrowserProcessExited")
                    time.sleep(0.05)
                exited = time.monotonic()
                self.assertEqual(run.client.wait(timeout=10), 0)
                self.assertGreater(exited - closed, 1.0, "the browser processes ran on for their 1.2 s")
                self.assertLess(time.monotonic() - exited, 1.5, "the exit follows the event")
                lines = run.lines()
                order = ["webview#1 page runs pagehide and unload",
                         "environment#1 QueryInterface ICoreWebView2Environment5 -> answered",
                         "environment#1 add_BrowserProcessExited -> 0x00000000",
                         "controller#1 Close",
                         "environment#1 browser processes exited: user data folder released",
                         EXITED]
                positions = [self.index(lines, text) for text in order]
                self.assertEqual(positions, sorted(positions), "in this order")
                self.assertEqual([line for line in lines if line.startswith("NOT IMPLEMENTED")], [])
                self.assertEqual(self.messages(), ["Application starting"], "no bound passed")
                self.run_ = None

    def test_a_save_begun_as_the_page_is_hidden_is_in_before_the_page_unloads(self):
        # Repeated: the save's commit and the unload race in a broken build.
        for round_number in range(3):
            with self.subTest(round=round_number):
                self.setUp()
                run = self.start(f"saves-hidden-{round_number}", ["set hidden-save-ms 400"])
                self.desktop.display.key(run.x_window(), "alt+F4")
                self.assertEqual(run.client.wait(timeout=20), 0)
                lines = run.lines()
                order = ["controller#1 put_IsVisible 0",
                         "webview#1 page begins save 1 in visibilitychange (IndexedDB)",
                         'webview#1 CallDevToolsProtocolMethod "Runtime.evaluate"',
                         "webview#1 page's save 1 committed",
                         "webview#1 page's promise settles",
                         'webview#1 Navigate "about:blank"',
                         "webview#1 page runs pagehide and unload",
                         "controller#1 Close"]
                positions = [self.index(lines, text) for text in order]
                self.assertEqual(positions, sorted(positions), "in this order")
                self.assertFalse([line for line in lines if line.endswith("lost")], "no save was lost")
                self.assertEqual([line for line in lines if line.startswith("NOT IMPLEMENTED")], [])
                self.assertEqual(self.messages(), ["Application starting"], "no bound passed")
                self.run_ = None

    def test_a_save_that_outlasts_the_unload_bound_holds_the_close_for_the_bound_only(self):
        run = self.start("saves-hidden-slow", ["set hidden-save-ms 5000"])
        began = time.monotonic()
        self.desktop.display.key(run.x_window(), "alt+F4")
        self.assertEqual(run.client.wait(timeout=20), 0)
        took = time.monotonic() - began
        self.assertEqual(self.messages(), ["Application starting", "Page did not unload in time; closing"])
        self.assertGreater(took, UNLOAD_BOUND_S, "the page had its bound")
        self.assertLess(took, UNLOAD_BOUND_S + ENGINE_BOUND_S + 3.0, "the bound ends the wait")
        self.assertNotIn('webview#1 Navigate "about:blank"', run.lines(), "not asked to unload after the bound")
        self.run_ = None

    def test_browser_processes_that_never_exit_hold_the_exit_for_the_bound_only(self):
        run = self.start("saves-never", ["set browser-exit-delay never"])
        began = time.monotonic()
        self.desktop.display.key(run.x_window(), "alt+F4")
        run.wait_for("environment#1 browser processes run on after the last Close and never exit")
        self.assertEqual(run.client.wait(timeout=20), 0)
        took = time.monotonic() - began
        self.assertEqual(self.messages(), ["Application starting", ENGINE_TIMED_OUT])
        self.assertNotIn(EXITED, run.lines())
        self.assertGreater(took, ENGINE_BOUND_S, "the engine had its bound")
        self.assertLess(took, UNLOAD_BOUND_S + ENGINE_BOUND_S + 3.0, "the bound ends the wait")
        self.run_ = None

    def test_a_page_that_never_unloads_and_an_engine_that_never_ends_are_both_bounded(self):
        run = self.start("saves-both-never", ["set page-unload never", "set browser-exit-delay never"])
        began = time.monotonic()
        self.desktop.display.key(run.x_window(), "alt+F4")
        self.assertEqual(run.client.wait(timeout=20), 0)
        took = time.monotonic() - began
        self.assertEqual(self.messages(),
                         ["Application starting", "Page did not unload in time; closing", ENGINE_TIMED_OUT])
        self.assertGreater(took, UNLOAD_BOUND_S + ENGINE_BOUND_S - 0.1, "about 1 s + 1.5 s")
        self.assertLess(took, UNLOAD_BOUND_S + ENGINE_BOUND_S + 3.0)
        self.run_ = None

    def test_a_runtime_without_the_event_exits_once_the_control_is_closed(self):
        run = self.start("saves-old-runtime", ["set environment5 0"])
        began = time.monotonic()
        self.desktop.display.key(run.x_window(), "alt+F4")
        self.assertEqual(run.client.wait(timeout=20), 0)
        lines = run.lines()
        self.assertIn("environment#1 QueryInterface ICoreWebView2Environment5 -> E_NOINTERFACE", lines)
        self.assertFalse([line for line in lines if "add_BrowserProcessExited" in line])
        self.assertEqual(self.messages(), ["Application starting"], "nothing to wait for, no bound")
        self.assertLess(time.monotonic() - began, ENGINE_BOUND_S + 1.5)
        self.run_ = None

    # The session's end in the runtime's order, as reported (WebView2 feedback #3700, #3620, #3574): the runtime's
    # processes end at WM_QUERYENDSESSION, whatever anyone answers; the double's stand-in window for them is asked
    # first. Microsoft's documentation: answer the question at once, end only at WM_ENDSESSION TRUE.

    def test_the_session_end_closes_the_game_before_wm_endsession_returns(self):
        for round_number in range(2):
            with self.subTest(round=round_number):
                self.setUp()
                run = self.start(f"saves-session-{round_number}", ["set browser-exit-delay 800"])
                result = wine._run(["wine", str(wine.PROBE), "end-session"], self.desktop.env, timeout=60)
                report = json.loads(result.stdout.decode().strip().splitlines()[-1])
                self.assertTrue(report["answered"] and report["answer"] == 1, report)
                self.assertLess(report["queryMs"], 1000, "the question is answered at once")
                self.assertIn(RUNTIME_ENDS, run.lines())
                self.assertLess(report["endSessionMs"], 5000, "within what Windows allows")
                self.assertEqual(run.client.wait(timeout=20), 0)
                # The runtime's end is logged as the process failure it is; the start that follows it is refused
                # (the window station is shutting down) and logged, with no box.
                self.assertEqual(self.messages(), ["Application starting", *process_failed_lines(0), REFUSED])
                self.run_ = None

    def test_a_cancelled_session_end_gives_the_game_back(self):
        for round_number in range(2):
            with self.subTest(round=round_number):
                self.setUp()
                run = self.start(f"saves-cancelled-{round_number}")
                result = wine._run(["wine", str(wine.PROBE), "end-session-cancelled"], self.desktop.env, timeout=60)
                report = json.loads(result.stdout.decode().strip().splitlines()[-1])
                self.assertTrue(report["answered"] and report["answer"] == 1, report)
                # The game comes back in a control of its own, once the session goes on; the window never went.
                run.wait_for(f'webview#2 shows url "{GAME_URL}"')
                lines = run.lines()
                self.assertLess(self.index(lines, RUNTIME_ENDS), self.index(lines, SESSION_GOES_ON))
                environments = [i for i, line in enumerate(lines) if "CreateCoreWebView2EnvironmentWithOptions" in line]
                self.assertEqual(len(environments), 3, "the start, the refused one, and one once the session goes on")
                self.assertLess(self.index(lines, SESSION_GOES_ON), environments[2],
                                "the control is brought up again only once the session goes on")
                self.assertTrue(self.desktop.display.is_viewable(run.x_window()), "the game's window stayed")
                self.assertIsNone(run.client.poll(), "the game runs on")
                self.assertIsNone(self.desktop.probe()["box"], "no start-up box")
                self.assertEqual(self.messages(), ["Application starting", *process_failed_lines(0), REFUSED])
                self.assertEqual(run.close(), 0)
                self.run_ = None

    def test_wineboot_ending_the_session_closes_the_game(self):
        # Wine's own session end: wineboot sends every window WM_QUERYENDSESSION and WM_ENDSESSION, and returns
        # once they have been answered.
        run = self.start("saves-wineboot", ["set browser-exit-delay 800"])
        subprocess.run(["wine", "wineboot", "--end-session"], env=self.desktop.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60, check=True)
        self.assertEqual(run.client.wait(timeout=20), 0)
        self.assertIn(RUNTIME_ENDS, run.lines())
        self.assertEqual(self.messages()[:3], ["Application starting", *process_failed_lines(0)])
        self.assertLessEqual(set(self.messages()[3:]), {REFUSED}, "at most the refused start")
        self.run_ = None

if __name__ == "__main__":
    unittest.main(verbosity=2)
