"""Closing the window under Wine with the WebView2 test double: the control is hidden and the page navigated away
(its beforeunload, pagehide and unload run) before Controller::Close, and a page that never lets go holds the
close for no longer than the bound."""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from loader_double import GAME_URL, DoubleTestCase, Run, game_load  # noqa: E402

TIMED_OUT = "Page did not unload in time; closing"


class WebView2Closing(DoubleTestCase):
    desktop_name = "webview2-closing"

    def start(self, name, settings=()):
        self.run_ = Run(self.desktop, name, f"W2 {name}", settings=list(settings))
        self.run_.wait_for(f'webview#1 shows url "{GAME_URL}"')
        return self.run_

    def close(self, run):
        began = time.monotonic()
        self.assertEqual(run.close(), 0)
        return time.monotonic() - began

    def messages(self):
        return [line.split(" ", 2)[2] for line in self.desktop.log_lines()]

    def index(self, lines, text):
        found = [i for i, line in enumerate(lines) if text in line]
        self.assertTrue(found, f"{text!r} in the record")
        return found[0]

    def test_the_page_is_hidden_and_unloads_before_the_control_closes(self):
        run = self.start("closing-normal")
        self.close(run)
        lines = run.lines()
        order = ["controller#1 put_IsVisible 0",
                 "webview#1 page visibility hidden (visibilitychange)",
                 'webview#1 Navigate "about:blank"',
                 "webview#1 page runs beforeunload",
                 'webview#1 event NavigationStarting id=2 uri="about:blank" cancel=0',
                 "webview#1 page runs pagehide and unload",
                 "controller#1 Close"]
        positions = [self.index(lines, text) for text in order]
        self.assertEqual(positions, sorted(positions), "in this order")
        # The blank page's completion is what closes the window (its record line follows the handler's return).
        self.assertLess(self.index(lines, "controller#1 Close"),
                        self.index(lines, "webview#1 event NavigationCompleted id=2 success=1"))
        self.assertEqual([line for line in lines if line.startswith("NOT IMPLEMENTED")], [])
        self.assertEqual(self.messages(), ["Application starting"])

    def test_a_page_that_never_lets_go_closes_when_the_bound_passes(self):
        run = self.start("closing-never", ["set page-unload never"])
        took = self.close(run)
        lines = run.lines()
        self.assertLess(self.index(lines, "page runs beforeunload: it never returns"),
                        self.index(lines, "controller#1 Close"))
        self.assertFalse([line for line in lines if 'NavigationStarting id=2 uri="about:blank"' in line])
        self.assertEqual(self.messages(), ["Application starting", TIMED_OUT])
        self.assertGreater(took, 0.9, "the page had its second")
        self.assertLess(took, 8.0, "the bound ends the wait")

    def test_a_page_asking_to_confirm_leaving_cannot_hold_the_close(self):
        # The runtime's own dialogs are off before the first document loads: the game's "leave site?" reaches the
        # host, which confirms it, and the page runs its pagehide and unload at once instead of waiting out the bound.
        for round_number in range(3):
            with self.subTest(round=round_number):
                self.setUp()
                run = self.start(f"closing-confirm-{round_number}", ["set page-unload confirm"])
                self.close(run)
                lines = run.lines()
                self.assertLess(self.index(lines, "settings#1 put_AreDefaultScriptDialogsEnabled 0"),
                                self.index(lines, game_load()))
                self.assertIn("webview#1 event ScriptDialogOpening kind=beforeunload accepted=1 -> 0x00000000", lines)
                self.assertFalse([line for line in lines if "beforeunload dialog (the runtime's own)" in line])
                self.assertLess(self.index(lines, "webview#1 page runs pagehide and unload"),
                                self.index(lines, "controller#1 Close"))
                self.assertEqual(self.messages(), ["Application starting"], "no wait for the bound")
                self.run_ = None

if __name__ == "__main__":
    unittest.main(verbosity=2)
