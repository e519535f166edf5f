"""The WebView2 host's start-up, restarts and second starts under Wine with the test double: the first navigation
waits for the page script's completion; boxes and the shell run after the handler that asked has returned; a
script's navigation never opens the player's browser; completions that arrive after the window closed create
nothing; restarts of a browser that keeps dying are capped; a second start that meets a closing window waits for
it and then runs."""

import os
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wine_harness as wine  # noqa: E402
from loader_double import (process_failed_lines, CONTROLLER_FAILED, DoubleTestCase, E_FAIL, ENVIRONMENT_FAILED, GAME_URL,  # noqa: E402
                           LOAD_FAILED_PAGE, PROCESS_FAILED_PAGE, Run, config, escaped, game_load)

RESTARTS_EXHAUSTED = "WebView2 browser process keeps exiting; not restarted"


class WebView2Lifecycle(DoubleTestCase):
    desktop_name = "webview2-lifecycle"

    def setUp(self):
        # Each row of a table starts afresh: a run a failed row left is stopped first.
        if getattr(self, "run_", None):
            self.run_.stop()
        super().setUp()

    def start(self, name, settings=(), wait=True):
        if self.run_:
            self.run_.stop()
        self.run_ = Run(self.desktop, name, f"W2 {name}", settings=list(settings))
        if wait:
            self.run_.wait_for(f'webview#1 shows url "{GAME_URL}"')
        return self.run_

    def messages(self):
        return [line.split(" ", 2)[2] for line in self.desktop.log_lines()]

    # -- 1: the page script is in the first document ---------------------------------------------------------

    def test_the_first_document_has_the_page_script_however_late_its_completion(self):
        for hops in (0, 3, 40):
            with self.subTest(hops=hops):
                self.setUp()
                run = self.start(f"script-{hops}", [f"set script-hops {hops}"])
                lines = run.settle()
                self.assertIn("webview#1 document runs the page script", lines)
                self.assertNotIn("webview#1 document misses the page script", lines)
                completed = lines.index("webview#1 AddScriptToExecuteOnDocumentCreated completed -> 0x00000000")
                navigate = lines.index(game_load())
                self.assertLess(navigate, completed, "navigated from inside the completion, not before it")
                self.assertEqual(run.close(), 0)
                self.run_ = None

    # -- 3: boxes after the handler has returned -------------------------------------------------------------

    def test_failure_boxes_show_after_the_completion_has_returned(self):
        cases = [
            ("environment", f"set environment-result {E_FAIL}", ENVIRONMENT_FAILED,
             f"loader environment completion code={E_FAIL} environment=(null) -> {E_FAIL}"),
            ("controller", f"set controller-result {E_FAIL}", CONTROLLER_FAILED,
             f"environment#1 controller completion code={E_FAIL} controller=(null) -> {E_FAIL}"),
        ]
        for name, setting, text, completion in cases:
            with self.subTest(name):
                self.setUp()
                run = self.start(f"box-{name}", [setting], wait=False)
                state = self.desktop.wait_for_box()
                self.assertIn(text, state["box"]["texts"])
                # The completion had returned to the runtime before the box came up.
                self.assertIn(completion, run.lines())
                self.desktop.dismiss_box_with_key()
                self.assertEqual(run.close(), 0)
                self.run_ = None

    # -- 4: external links only on the player's gesture ------------------------------------------------------

    def test_a_scripts_navigation_to_a_listed_host_never_opens_the_players_browser(self):
        record = self.record_browser_launches("launched.txt")
        run = self.start("gesture", wait=False)
        run.stop()
        (run.folder / "config.ini").write_text(config(run.title) + "[Security]\nExternalBrowserHosts=pay.example.test\n",
                                                encoding="utf-8")
        self.forget_log()
        run.record.unlink(missing_ok=True)
        run.client = self.desktop.start_client(run.folder)
        run.wait_for(f'webview#1 shows url "{GAME_URL}"')
        # The player has pressed the button on the window: one launch is allowed (a link needs a press since the
        # press rule), so only the gesture the control reports can keep the script's navigations from the browser.
        outer = run.x_outer()
        self.desktop.display.click(outer.x + outer.w // 2, outer.y + outer.h // 2)
        time.sleep(0.5)  # the press reaches the window before the page asks
        lines = run.after(*["script-navigation https://pay.example.test/buy?item=7"] * 5)
        self.assertEqual(len([line for line in lines if "NavigationStarting" in line and "cancel=1" in line]), 5)
        time.sleep(2)
        self.assertFalse(record.exists(), "no browser opened without a click")
        run.after("navigation-starting https://pay.example.test/buy?item=8")
        wine.wait_until(lambda: record.exists() and record.read_text(), timeout=30, what="the launcher to be called")
        time.sleep(1)
        self.assertEqual(record.read_text().splitlines(), ["https://pay.example.test/buy?item=8"])
        self.assertEqual(run.shown(), f'url "{GAME_URL}"', "the game stays")
        self.assertEqual(run.close(), 0)
        self.run_ = None

    # -- 7: completions after the window closed --------------------------------------------------------------

    def test_a_completion_that_arrives_after_the_close_creates_nothing(self):
        cases = [
            # name, setting, what must not happen, what must
            ("environment", "set environment-delay-ms 3000", "CreateCoreWebView2Controller",
             "loader environment completion code=0x00000000 environment=environment#1 -> 0x00000000"),
            ("controller", "set controller-delay-ms 3000", "put_Bounds", "controller#1 Close"),
        ]
        for name, setting, never, closed in cases:
            for round_number in range(2):
                with self.subTest(name, round=round_number):
                    self.setUp()
                    run = self.start(f"late-{name}-{round_number}", [setting], wait=False)
                    wine.wait_until(self.desktop.probe, what="the window")
                    # Posted behind the completion still on its way, as the task bar's Close is.
                    wine._run(["wine", str(wine.PROBE), "close"], self.desktop.env, check=False)
                    self.assertEqual(run.client.wait(timeout=30), 0)
                    lines = run.lines()
                    self.assertIn(closed, lines)
                    self.assertFalse([line for line in lines if never in line], lines)
                    self.assertFalse([line for line in lines if "Navigate" in line], lines)
                    self.run_ = None

    # -- a start that never completes ------------------------------------------------------------------------

    def test_a_start_that_never_completes_fails_at_its_bound_with_its_stage(self):
        """Runtimes that never complete a stage's callback are known (the WebView2 feedback tracker's #920, #5706):
        past the core's bound the start fails with the stage it waited on. Before the control is in the window the
        player gets the start-up box; once it is, the failure page, whose retry loads the game."""
        timed_out = "failed: -2147023436"  # HRESULT_FROM_WIN32(ERROR_TIMEOUT)
        cases = [
            # name, the stage whose completion never comes, the log's line, what the player gets
            ("environment", "set environment-delay-ms never", f"WebView2 environment initialization {timed_out}",
             ENVIRONMENT_FAILED),
            ("controller", "set controller-delay-ms never", f"WebView2 controller initialization {timed_out}",
             CONTROLLER_FAILED),
            ("page script", "set script-never-completes 1", f"AddScriptToExecuteOnDocumentCreated {timed_out}",
             LOAD_FAILED_PAGE),
        ]
        for name, setting, line, shown in cases:
            with self.subTest(name):
                self.setUp()
                self.run_ = Run(self.desktop, f"never-{name.replace(' ', '-')}", f"W2 never {name}",
                                settings=[setting], extra_env={"KAVRI_TEST_START_BOUND_MS": "2000"})
                if shown == LOAD_FAILED_PAGE:
                    self.run_.wait_for(f"webview#1 shows markup {escaped(LOAD_FAILED_PAGE)}")
                else:
                    state = self.desktop.wait_for_box()
                    self.assertIn(shown, state["box"]["texts"])
                    self.desktop.dismiss_box_with_key()
                self.assertEqual(self.messages(), ["Application starting", line])
                self.assertEqual(self.run_.close(), 0)
                self.run_ = None

    # -- 8: restarts are capped ------------------------------------------------------------------------------

    def test_a_browser_that_keeps_dying_is_restarted_three_times_then_the_box(self):
        run = self.start("restart-cap")
        for restart in range(2, 5):
            run.after("process-failed 0")
            run.wait_for(f"webview#{restart} shows markup {escaped(PROCESS_FAILED_PAGE)}")
        lines = run.after("process-failed 0")
        self.assertFalse([line for line in lines if "CreateCoreWebView2EnvironmentWithOptions" in line], lines)
        self.assertIn("controller#4 Close (already closed)", lines)
        state = self.desktop.wait_for_box()
        self.assertIn(CONTROLLER_FAILED, state["box"]["texts"])
        self.assertEqual(self.messages(), ["Application starting"] + process_failed_lines(0) * 4 +
                         [RESTARTS_EXHAUSTED])
        self.desktop.dismiss_box_with_key()
        self.assertEqual(run.close(), 0)
        self.run_ = None

    def test_a_failed_restart_closes_the_old_controller_after_the_handler_returned(self):
        run = self.start("restart-fails")
        # The new browser's loader refuses at once, from inside the ProcessFailed handler.
        run.send("set loader-result 0x80070002", "process-failed 0")
        state = self.desktop.wait_for_box()
        self.assertIn(wine.RUNTIME_NOT_FOUND, state["box"]["texts"])
        lines = run.lines()
        # The box came once the ProcessFailed handler had returned, and the dead controller was let go.
        self.assertIn("webview#1 event ProcessFailed kind=0 delivered -> 0x00000000", lines)
        self.assertIn("controller#1 Close (already closed)", lines)
        self.desktop.dismiss_box_with_key()
        self.assertEqual(run.close(), 0)
        self.run_ = None

    # -- 6: a second start during the close ------------------------------------------------------------------

    def test_a_second_start_during_the_close_waits_and_then_runs(self):
        for round_number in range(3):
            with self.subTest(round=round_number):
                self.setUp()
                # The page takes the whole bound to unload: the first window is closing for a second.
                run = self.start(f"second-{round_number}", ["set page-unload never"])
                self.desktop.display.key(run.x_window(), "alt+F4")
                second = self.desktop.start_client(run.folder)
                self.assertEqual(run.client.wait(timeout=20), 0, "the first instance closes")
                # The second start did not hand over to the closing window: it runs its own game.
                wine.wait_until(lambda: len([line for line in run.lines()
                                             if line == f'webview#1 shows url "{GAME_URL}"']) == 2,
                                timeout=30, what="the second start's game")
                self.assertIsNone(second.poll(), "the second start runs on")
                wine.wait_until(lambda: self.desktop.display.windows_named(run.title), what="the second window")
                run.client = second
                self.assertEqual(run.close(), 0)
                self.run_ = None


if __name__ == "__main__":
    unittest.main(verbosity=2)
