"""The Windows build under Wine with the WebView2 test double: the player's browser opens once per press of a
button or key on the window, however many windows the page asks for after it; without a press, none. The shell
hands an https URL to winebrowser, which hands it to xdg-open on the host: a test-only stand-in first on PATH
records what arrives."""

import os
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wine_harness as wine  # noqa: E402
from loader_double import GAME_URL, LINE, DoubleTestCase, Run, config  # noqa: E402

OPENED = "Opened external link in the default browser"
REFUSED = "Blocked external link beyond one per click or key press"


class WebView2Presses(DoubleTestCase):
    desktop_name = "webview2-presses"

    def messages(self):
        return [LINE.match(line).group(1) for line in self.desktop.log_lines()]

    def test_one_launch_per_press_of_a_button_or_key(self):
        record = self.record_browser_launches("presses-launched.txt")
        self.run_ = run = Run(self.desktop, "presses", "Kavri presses")
        (run.folder / "config.ini").write_text(config("Kavri presses") +
                                                "[Security]\nExternalBrowserHosts=pay.example.test\n",
                                                encoding="utf-8")
        run.stop()  # the first start had no ExternalBrowserHosts yet
        self.forget_log()
        run.record.unlink(missing_ok=True)
        run.client = self.desktop.start_client(run.folder)
        run.wait_for(f'webview#1 shows url "{GAME_URL}"')

        def launches():
            return record.read_text().splitlines() if record.exists() else []

        def ask(first, count):
            run.after(*[f"new-window https://pay.example.test/buy?n={first + i}" for i in range(count)])

        ask(0, 5)
        time.sleep(2.0)
        self.assertEqual(launches(), [], "no press, no launch")
        outer = run.x_outer()
        self.desktop.display.activate(run.x_window())
        for number, press in enumerate([lambda: self.desktop.display.click(outer.x + outer.w // 2,
                                                                           outer.y + outer.h // 2),
                                        lambda: self.desktop.display.key(None, "space"),
                                        lambda: self.desktop.display.click(outer.x + outer.w // 3,
                                                                           outer.y + outer.h // 3)], start=1):
            press()
            time.sleep(0.5)  # the press reaches the window before the page asks
            ask(100 * number, 20)
            wine.wait_until(lambda: len(launches()) >= number, timeout=30, what=f"launch {number}")
            time.sleep(1.5)
            self.assertEqual(len(launches()), number, launches())
            self.assertEqual(launches()[-1], f"https://pay.example.test/buy?n={100 * number}",
                             "the first window after the press")
        self.assertEqual(run.shown(), f'url "{GAME_URL}"', "the game stays")
        self.assertEqual(run.close(), 0)
        messages = self.messages()
        self.assertEqual(sum(1 for m in messages if m == OPENED), 3, messages)
        self.assertTrue(any(m.startswith(REFUSED) for m in messages), messages)
        self.assertLessEqual(len(messages), 20, messages)


if __name__ == "__main__":
    unittest.main(verbosity=2)
