"""What a page's long messages cost the WebView2 host, in the real exe under Wine with the test double of
WebView2Loader.dll: a message past the bound (WebView2 hands it over whole; the host measures it before it copies
or reads it) is dropped and logged in the folded form, one at the bound is still read, and the host goes on
answering the page. Past 1 MiB of messages in a second the rest of that second's are dropped unread too, and a
second after its first message they are read again."""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wine_harness as wine  # noqa: E402
from loader_double import GAME_URL, LINE, Run, DoubleTestCase  # noqa: E402

MAX_MESSAGE = 64 * 1024  # browser/page_bridge.h, kMaxPageMessageLength: of the JSON text, quotation marks included
LOG_DROPPED = f"Dropped page message over {MAX_MESSAGE} characters"
BUDGET = 1024 * 1024  # kPageMessageBudgetPerSecond: the JSON texts, plus CROSSING each
CROSSING = 16  # kPageMessageCrossingCost
LOG_OVER_BUDGET = f"Dropped page message over {BUDGET} characters a second"
FLOOD_TEXT = 59998  # a JSON text of 60,000 characters: 17 fit in the budget, the 18th passes it
FLOOD_READ = BUDGET // (FLOOD_TEXT + 2 + CROSSING)
WINDOW_SECONDS = 1.0  # kPageMessageWindowMs


class WebView2Limits(DoubleTestCase):
    desktop_name = "webview2-limits"

    def messages(self):
        return [LINE.match(line).group(1) for line in self.desktop.log_lines()]

    def test_long_messages_are_dropped_unread_and_folded(self):
        run = Run(self.desktop, "long", "W2 long")
        run.wait_for(f'webview#1 shows url "{GAME_URL}"')
        start = run.x_outer()
        # At the bound: read (its string form asked for); past it: neither read nor asked for.
        lines = run.after(f"web-message-long {MAX_MESSAGE - 2}", "mark at-bound")
        self.assertIn(f"TryGetWebMessageAsString hands out {MAX_MESSAGE - 2} characters", lines)
        self.assertEqual(self.messages(), ["Application starting"])
        lines = run.after(*[f"web-message-long {MAX_MESSAGE - 1}"] * 25)
        self.assertEqual(self.messages(), ["Application starting"] + [LOG_DROPPED] * 10, "ten, then counted")
        self.assertEqual(sum(1 for line in lines if "TryGetWebMessageAsString" in line), 0, lines[:5])
        # The host still answers the page at once.
        run.after("web-message-string orientation:landscape")
        frame = (start.w - 450, start.h - 800)
        wine.wait_until(lambda: run.x_outer() == wine.Rect(*start.origin, 800 + frame[0], 450 + frame[1]),
                        what="the window turned after the long messages")
        self.assertEqual([line for line in run.lines() if line.startswith("NOT IMPLEMENTED")], [])
        self.assertEqual(run.close(), 0)
        self.assertEqual(self.messages()[-1], f"{LOG_DROPPED} (repeated 15 more times)", "counted at the close")

    def test_past_the_budget_the_rest_of_the_seconds_messages_go_unread_and_a_second_later_are_read_again(self):
        run = Run(self.desktop, "budget", "W2 budget")
        run.wait_for(f'webview#1 shows url "{GAME_URL}"')
        start = run.x_outer()
        read_line = f"TryGetWebMessageAsString hands out {FLOOD_TEXT} characters"
        # Twice: within the budget each is read; past it neither read nor its string form asked for.
        for flood in range(2):
            if flood:
                time.sleep(WINDOW_SECONDS + 0.2)  # the first flood's window has passed
            lines = run.after(f"web-message-flood 40 {FLOOD_TEXT}")
            self.assertEqual(sum(1 for line in lines if "event WebMessageReceived" in line), 40, lines[:3])
            self.assertEqual([line for line in lines if "TryGetWebMessageAsString" in line], [read_line] * FLOOD_READ,
                             f"flood {flood}")
        self.assertEqual(self.messages(), ["Application starting"] + [LOG_OVER_BUDGET] * 10, "ten, then counted")
        # A second on, the page is heard again at once.
        time.sleep(WINDOW_SECONDS + 0.2)
        run.after("web-message-string orientation:landscape")
        frame = (start.w - 450, start.h - 800)
        wine.wait_until(lambda: run.x_outer() == wine.Rect(*start.origin, 800 + frame[0], 450 + frame[1]),
                        what="the window turned after the floods")
        self.assertEqual([line for line in run.lines() if line.startswith("NOT IMPLEMENTED")], [])
        self.assertEqual(run.close(), 0)
        dropped = 2 * (40 - FLOOD_READ)
        self.assertEqual(self.messages()[-1], f"{LOG_OVER_BUDGET} (repeated {dropped - 10} more times)",
                         "counted at the close")


if __name__ == "__main__":
    unittest.main(verbosity=2)
