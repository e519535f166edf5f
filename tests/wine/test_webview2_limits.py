"""What a page's long messages cost the WebView2 host, in the real exe under Wine with the test double of
WebView2Loader.dll: a message past the bound (WebView2 hands it over whole; the host measures it before it copies
or reads it) is dropped and logged in the folded form, one at the bound is still read, and the host goes on
answering the page."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wine_harness as wine  # noqa: E402
from loader_double import GAME_URL, LINE, Run, DoubleTestCase  # noqa: E402

MAX_MESSAGE = 64 * 1024  # browser/page_bridge.h, kMaxPageMessageLength: of the JSON text, quotation marks included
LOG_DROPPED = f"Dropped page message over {MAX_MESSAGE} characters"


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


if __name__ == "__main__":
    unittest.main(verbosity=2)
