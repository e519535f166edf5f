"""The Windows build under Wine with the WebView2 test double: a game document answered with an HTTP error shows
the server's page when it brought one and the failure page when it was empty (the runtime's own error page then,
ContentLoading's IsErrorPage), and for 429, 502, 503 and 504 the host asks for the game again by itself: at the
Retry-After the document's WebResourceResponseReceived shows (seconds or a date), or on the failure page's waits."""

import sys
import time
import unittest
from email.utils import formatdate
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from loader_double import GAME_URL, LINE, LOAD_FAILED_PAGE, DoubleTestCase, Run, escaped  # noqa: E402

SERVER_ASKED = f"webview#1 server asked for {escaped(GAME_URL)}"
SHOWS_GAME = f'url "{GAME_URL}"'
SHOWS_FAILURE_PAGE = f"markup {escaped(LOAD_FAILED_PAGE)}"
LOG_SERVER_PAGE = "Showing the server's page, http status="
LOG_AUTO_RETRY = "Retrying the game by itself"
# Longer than the failure page's first wait (2 s): a retry that was going to come has come by then.
NO_RETRY_WINDOW_S = 4.5
FAR_AWAY = formatdate(4102444800, usegmt=True)  # 2100-01-01: the host's bound, ten minutes, applies


def answer(status, body=True, retry_after=None):
    commands = [f"set http-next {status}"]
    if not body:
        commands.append("set http-body empty")
    if retry_after is not None:
        commands.append(f"set http-retry-after {retry_after}")
    return commands


class WebView2HttpErrors(DoubleTestCase):
    desktop_name = "webview2-http-errors"

    def launch(self, name, settings):
        if self.run_:
            self.run_.stop()
        self.run_ = Run(self.desktop, name, f"Kavri {name}", settings=settings)
        return self.run_

    def messages(self):
        return [LINE.match(line).group(1) for line in self.desktop.log_lines()]

    def test_what_the_player_sees_and_whether_the_game_is_asked_for_again(self):
        # status, body, Retry-After -> what shows, whether the host asks for the game again by itself
        cases = [
            (404, True, None, "server", False),
            (403, True, None, "server", False),
            (500, True, "1", "server", False),
            (404, False, None, "failure", False),
            (500, False, "1", "failure", False),
            (503, True, None, "server", True),
            (502, True, "1", "server", True),
            (504, True, "1", "server", True),
            (429, True, "1", "server", True),
            (503, True, "600", "server", False),  # the failure page's waits would have asked again at 2 s
            (503, True, FAR_AWAY, "server", False),  # the same, as a date
            (502, False, None, "failure", True),
            (503, False, "1", "failure", True),
        ]
        for status, body, retry_after, shows, retries in cases:
            label = f"{status} {'page' if body else 'empty'} Retry-After={retry_after}"
            with self.subTest(case=label):
                self.forget_log()
                run = self.launch(f"http-{status}-{int(body)}-{len(str(retry_after))}",
                                  answer(status, body, retry_after))
                if shows == "server":
                    run.wait_for(f"webview#1 shows server error page http={status}")
                    first_logs = [f"{LOG_SERVER_PAGE}{status}"]
                else:
                    run.wait_for(f"webview#1 shows {SHOWS_FAILURE_PAGE}")
                    first_logs = ["Navigation failed, status=0", f"Failed load's http status: {status}"]
                if retries:
                    # The next answer is the game's: the retry shows it.
                    wait = lambda: run.lines().count(SERVER_ASKED) >= 2  # noqa: E731
                    run.wait_for(f"webview#1 shows {SHOWS_GAME}", timeout=20)
                    self.assertTrue(wait(), label)
                    self.assertEqual(self.messages(), ["Application starting", *first_logs, LOG_AUTO_RETRY], label)
                else:
                    time.sleep(NO_RETRY_WINDOW_S)
                    self.assertEqual(run.lines().count(SERVER_ASKED), 1, f"asked again by itself ({label})")
                    self.assertEqual(self.messages(), ["Application starting", *first_logs], label)
                    self.assertNotEqual(run.shown(), SHOWS_GAME, label)
                self.assertEqual(run.close(), 0)

    def test_a_maintenance_page_turns_into_the_game_when_maintenance_ends(self):
        # Three maintenance answers in a row, then the game: the operator's page between the tries, never the
        # failure page, and no press of the player's.
        run = self.launch("maintenance", answer(503, True, "2") * 3)
        run.wait_for(f"webview#1 shows {SHOWS_GAME}", timeout=30)
        lines = run.lines()
        shows = [line.split(" shows ", 1)[1] for line in lines if " shows " in line]
        self.assertEqual(lines.count(SERVER_ASKED), 4)
        self.assertNotIn(SHOWS_FAILURE_PAGE, shows)
        self.assertEqual([s for s in shows if s.startswith("server error page")], ["server error page http=503"] * 3)
        self.assertEqual(shows[-1], SHOWS_GAME)
        self.assertEqual(self.messages(), ["Application starting"] + [f"{LOG_SERVER_PAGE}503", LOG_AUTO_RETRY] * 3)
        # The game stays: no retry is left over.
        time.sleep(3)
        self.assertEqual(run.lines().count(SERVER_ASKED), 4)
        self.assertEqual(run.shown(), SHOWS_GAME)
        self.assertEqual(run.close(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
