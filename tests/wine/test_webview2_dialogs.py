"""A page's alert, confirm and prompt under Wine with the WebView2 test double: the runtime's own dialogs are off
from the first document on, each dialog reaches the player in a box of the host's own with the page's text, shown
from the message loop once the event handler has returned (the page's script waits on the event's deferral), a
second dialog while one is up is answered without showing, and so is a flood; a page's text past the bound is cut
before the box lays it out."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wine_harness as wine  # noqa: E402
from loader_double import DoubleTestCase, GAME_URL, Run, escaped  # noqa: E402

SUPPRESSED = "Script dialog answered without showing"


class WebView2Dialogs(DoubleTestCase):
    desktop_name = "webview2-dialogs"

    def setUp(self):
        # Each row of a table starts afresh: a run a failed row left is stopped first.
        if getattr(self, "run_", None):
            self.run_.stop()
        super().setUp()

    def start(self, name):
        if self.run_:
            self.run_.stop()
        self.run_ = Run(self.desktop, name, f"W2 {name}")
        self.run_.wait_for(f'webview#1 shows url "{GAME_URL}"')
        self.main_x = self.run_.x_window()
        return self.run_

    def messages(self):
        return [line.split(" ", 2)[2] for line in self.desktop.log_lines()]

    def box(self):
        """The box the main window owns, once it holds the keyboard focus."""
        state = self.desktop.wait_for_box()
        # No active window reads as 0.
        wine.wait_until(lambda: self.desktop.display.active_window() not in (0, self.main_x), timeout=10,
                        what="the box to hold the focus")
        return state["box"]

    def box_gone(self):
        wine.wait_until(lambda: (self.desktop.probe() or {}).get("box", 1) is None, what="the box to close")

    def test_each_kind_reaches_the_player_with_the_pages_text(self):
        cases = [
            # name, command, what the player does, the page's answer
            ("alert", "script-dialog alert 存档已保存", ["Return"], "accepted=1 result=\"\""),
            ("confirm OK", "script-dialog confirm 确定要重新开始吗？", ["Return"], "accepted=1 result=\"\""),
            ("confirm cancelled", "script-dialog confirm 确定要重新开始吗？", ["Escape"], "accepted=0 result=\"\""),
            ("prompt typed", "script-dialog prompt 你的名字？|玩家一", ["ctrl+a", "B", "o", "b", "Return"],
             "accepted=1 result=\"Bob\""),
            ("prompt default kept", "script-dialog prompt 你的名字？|玩家一", ["Return"],
             "accepted=1 result=\"玩家一\""),
            ("prompt cancelled", "script-dialog prompt 你的名字？|玩家一", ["Escape"], "accepted=0 result=\"\""),
        ]
        for name, command, keys, answer in cases:
            with self.subTest(name):
                self.setUp()
                run = self.start(name.replace(" ", "-"))
                kind, text = command.split(" ", 2)[1:]
                message = text.split("|")[0]
                lines = run.after(command)
                # The handler took the deferral and returned before any box: the page's script waits on it.
                self.assertIn(f"webview#1 event ScriptDialogOpening kind={kind} message={escaped(message)} "
                              "deferred -> 0x00000000", lines)
                self.assertIn(f"webview#1 page waits for its {kind} (script held by the deferral)", lines)
                self.assertFalse([line for line in lines if "the runtime's own" in line])
                box = self.box()
                self.assertEqual(box["caption"], run.title)
                self.assertIn(message, box["texts"])
                if kind == "prompt":
                    self.assertIn(text.split("|")[1], box["texts"], "the default text in the line")
                self.desktop.display.key(None, *keys)
                run.wait_for(f"webview#1 page's {kind} answered {answer}")
                self.box_gone()
                self.assertEqual(run.shown(), f'url "{GAME_URL}"', "the game stays")
                self.assertEqual(self.messages(), ["Application starting"])
                self.assertEqual(run.close(), 0)
                self.run_ = None

    def test_a_page_cannot_stack_boxes_and_a_flood_is_answered_without_showing(self):
        run = self.start("flood")
        run.after("script-dialog alert 第一个")
        self.assertIn("第一个", self.box()["texts"])
        # Another frame asks while the box is up: answered at once, no second box.
        for _ in range(3):
            lines = run.after("script-dialog confirm 第二个")
            self.assertIn("webview#1 page's confirm answered accepted=0 result=\"\"", lines)
            self.assertEqual(self.desktop.probe()["box"]["texts"].count("第二个"), 0)
        self.desktop.display.key(None, "Return")
        run.wait_for("webview#1 page's alert answered accepted=1 result=\"\"")
        self.box_gone()
        # Two more are shown one after the other (three in ten seconds) ...
        for text in ("第三个", "第四个"):
            run.after(f"script-dialog alert {text}")
            self.assertIn(text, self.box()["texts"])
            self.desktop.display.key(None, "Return")
            self.box_gone()
        # ... and a page that keeps asking is answered without a box.
        lines = run.after(*[f"script-dialog alert 又一个{i}" for i in range(5)])
        self.assertEqual(len([line for line in lines if "page's alert answered accepted=0" in line]), 5)
        self.assertIsNone(self.desktop.probe()["box"])
        self.assertEqual(self.messages(), ["Application starting"] + [SUPPRESSED] * 8)
        self.assertEqual(run.close(), 0)
        self.run_ = None

    def test_a_huge_text_reaches_the_box_cut_at_the_bound(self):
        """A page's alert of 32,768 lines: the box shows its first 32 lines, the last ending in an ellipsis, as a
        browser cuts a dialog's text; the page's answer is the player's as before."""
        run = self.start("huge-text")
        run.after("script-dialog-lines alert 32768 行")
        texts = self.box()["texts"]
        shown = [text for text in texts if "行" in text]
        self.assertEqual(shown, ["\n".join(["行"] * 32) + "\u2026"], "32 lines and an ellipsis")
        self.desktop.display.key(None, "Return")
        run.wait_for("webview#1 page's alert answered accepted=1 result=\"\"")
        self.box_gone()
        self.assertEqual(self.messages(), ["Application starting"])
        self.assertEqual(run.close(), 0)
        self.run_ = None

    def test_a_close_while_a_box_is_up_answers_it_first_and_the_page_unloads(self):
        """The window is asked to close while the player has a page's box in front of them (a program asks it with
        WM_CLOSE, as taskkill without /F does): the box goes with the window, the page's script goes on, and its
        unload runs, which the runtime lets run only once the dialog's deferral has completed."""
        run = self.start("close-with-box")
        run.after("script-dialog alert 存档已保存")
        self.box()
        result = wine._run(["wine", str(wine.PROBE), "close"], self.desktop.env, timeout=60)
        self.assertIn('"posted":true', result.stdout.decode())
        self.assertEqual(run.client.wait(timeout=20), 0)
        lines = run.lines()
        self.assertIn("webview#1 page runs pagehide and unload", lines, "the page unloaded")
        self.assertLess(lines.index("webview#1 page's alert answered accepted=0 result=\"\""),
                        lines.index("webview#1 page runs pagehide and unload"), "the box was answered first")
        self.assertEqual(self.messages(), ["Application starting"], "no bound passed")
        self.run_ = None


if __name__ == "__main__":
    unittest.main(verbosity=2)
