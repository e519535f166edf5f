#!/usr/bin/env python3
"""A game document answered with an HTTP error: the server's own page shows when it sent one (an operator's
maintenance page), the failure page when it sent nothing (an empty 502 from a proxy); for 429, 502, 503 and 504
the client asks the server again by itself, at its Retry-After (seconds or a date) or on the failure page's waits,
so a maintenance page turns into the game once the server answers 200, with no press of the player's. Every
answer comes from a real loopback server, which records what reached it."""

import time
from email.utils import formatdate

from kavri_e2e import (FAILURE_BG, FAILURE_TEXT, FIXTURES, LOG_FAILED_ANSWER, LOG_NAV_FAILED, LOG_STARTING, E2ETestCase,
                       RecordingServer, main, near, wait_until)
from test_failure import LOG_AUTO_RETRY

GREEN = (0x2A, 0x7F, 0x3F)  # plain.html, the game
ORANGE = (0xC8, 0x64, 0x1E)  # the operator's page
PORTRAIT = 450 / 800
LOG_SERVER_PAGE = "Showing the server's page, http status="
OPERATORS_PAGE = b"<!doctype html><body style='margin:0;background:#c8641e'>Maintenance: back at 14:00</body>"
# Longer than the failure page's first wait (2 s): a retry that was going to come has come by then.
NO_RETRY_WINDOW_S = 4.5
# The answer's body: the operator's page or nothing, with its length given (Content-Length) or not (chunked).
PAGE, EMPTY, CHUNKED_PAGE, CHUNKED_EMPTY = "page", "empty", "chunked page", "chunked empty"


class Answers:
    """The game document's answers, one per request in order (the last repeats): (status, body, Retry-After)."""

    def __init__(self, answers):
        self.answers = list(answers)
        self.page = (FIXTURES / "plain.html").read_bytes()

    def __call__(self, request):
        status, body, retry_after = self.answers.pop(0) if len(self.answers) > 1 else self.answers[0]
        if status == 200:
            return 200, {"Content-Type": "text/html; charset=utf-8"}, self.page
        headers = {"Content-Type": "text/html; charset=utf-8"}
        if retry_after is not None:
            headers["Retry-After"] = retry_after() if callable(retry_after) else retry_after
        if body in (CHUNKED_PAGE, CHUNKED_EMPTY):
            headers["Transfer-Encoding"] = "chunked"
        return status, headers, OPERATORS_PAGE if body in (PAGE, CHUNKED_PAGE) else b""


def in_seconds(seconds):
    """Retry-After as an HTTP-date that far from the moment the server answers."""
    return lambda: formatdate(time.time() + seconds, usegmt=True)


class HttpErrorsTest(E2ETestCase):
    def start_game(self, answers, name):
        server = RecordingServer(root=FIXTURES, routes={"/game.html": Answers(answers)}).start()
        self.addCleanup(server.stop)
        client = self.client({"Game": {"Url": server.url("/game.html"), "Title": "Kavri errors"}}, name=name)
        client.start()
        window = client.window()
        return server, client, self.display.game_rect(window, PORTRAIT)

    def wait_server_page(self, view, what):
        def probe():
            return self.shot("server-page").share(view, near(ORANGE, 8)) > 0.95
        wait_until(probe, 20, f"the server's page ({what})", interval=0.2)

    def wait_failure_page(self, view, what):
        def probe():
            image = self.shot("failure-page")
            return image.share(view, near(FAILURE_BG, 6)) > 0.9 and image.count(view, near(FAILURE_TEXT, 40)) >= 40
        wait_until(probe, 20, f"the failure page ({what})", interval=0.2)

    def test_what_the_player_sees_and_whether_the_server_is_asked_again(self):
        # status, body, Retry-After -> what shows, whether the game is asked for again by itself
        cases = [
            (404, PAGE, None, "server", False),
            (403, PAGE, None, "server", False),
            (500, PAGE, "1", "server", False),
            (404, EMPTY, None, "failure", False),
            (500, EMPTY, "1", "failure", False),
            (503, PAGE, None, "server", True),
            (502, PAGE, "1", "server", True),
            (504, PAGE, in_seconds(2), "server", True),
            (429, PAGE, "1", "server", True),
            (503, PAGE, "600", "server", False),  # the failure page's waits would have asked again at 2 s
            (503, PAGE, in_seconds(86400), "server", False),  # the same, as a date
            (502, EMPTY, None, "failure", True),
            (503, EMPTY, "1", "failure", True),
            (503, CHUNKED_PAGE, "1", "server", True),
            (502, CHUNKED_EMPTY, "1", "failure", True),
        ]
        for index, (status, body, retry_after, shows, retries) in enumerate(cases):
            label = f"{status} {body} Retry-After={'date' if callable(retry_after) else retry_after}"
            with self.subTest(case=label):
                # The second answer is the game, so a retry shows the game.
                server, client, view = self.start_game([(status, body, retry_after), (200, PAGE, None)],
                                                       name=f"client-{index}")
                server.wait_for("/game.html")
                if shows == "server":
                    self.wait_server_page(view, label)
                    client.wait_log(f"{LOG_SERVER_PAGE}{status}")
                    first_logs = [f"{LOG_SERVER_PAGE}{status}"]
                else:
                    self.wait_failure_page(view, label)
                    client.wait_log(f"{LOG_FAILED_ANSWER}{status}")
                    first_logs = [f"{LOG_NAV_FAILED}0", f"{LOG_FAILED_ANSWER}{status}"]
                if retries:
                    server.wait_for("/game.html", count=2, timeout=15)
                    server.wait_for("/loaded")
                    self.display.wait_colour(view, GREEN, what=f"the game after the retry ({label})")
                    self.assertEqual(client.log(), [LOG_STARTING, *first_logs, LOG_AUTO_RETRY], label)
                else:
                    time.sleep(NO_RETRY_WINDOW_S)
                    self.assertEqual(len(server.received("/game.html")), 1, f"asked again by itself ({label})")
                    self.assertEqual(client.log(), [LOG_STARTING, *first_logs], label)
                client.stop()

    def test_empty_answers_of_unsaid_length_show_the_failure_page_every_time(self):
        # Whether such a body held anything is known only once it is in, which may be before or after the engine
        # commits the document: five in a row, each the failure page and then the retry, then the game.
        empty = (502, CHUNKED_EMPTY, "1")
        server, client, view = self.start_game([empty] * 5 + [(200, PAGE, None)], name="client-chunked")
        server.wait_for("/loaded", timeout=40)
        self.display.wait_colour(view, GREEN, what="the game after five empty answers")
        self.assertEqual(len(server.received("/game.html")), 6)
        self.assertEqual(client.log(),
                         [LOG_STARTING] + [f"{LOG_NAV_FAILED}0", f"{LOG_FAILED_ANSWER}502", LOG_AUTO_RETRY] * 5)

    def test_a_maintenance_page_turns_into_the_game_when_maintenance_ends(self):
        # Three maintenance answers in a row, then the game: the operator's page stays between the tries, the
        # failure page never shows, and the player presses nothing.
        maintenance = (503, PAGE, "2")
        server, client, view = self.start_game([maintenance, maintenance, maintenance, (200, PAGE, None)],
                                               name="client-maintenance")
        self.wait_server_page(view, "maintenance")
        seen_failure_page = []

        def game_or_failure():
            image = self.shot("maintenance")
            if image.share(view, near(FAILURE_BG, 6)) > 0.5:
                seen_failure_page.append(True)
            return image.share(view, near(GREEN)) > 0.95
        wait_until(game_or_failure, 30, "the game after maintenance", interval=0.2)
        self.assertEqual(seen_failure_page, [], "the failure page showed during maintenance")
        server.wait_for("/loaded")
        requests = server.received("/game.html")
        self.assertEqual(len(requests), 4)
        gaps = [later.time - earlier.time for earlier, later in zip(requests, requests[1:])]
        # Retry-After: 2 is honoured each time, where the failure page's waits would have grown to 4 and 8 s.
        for gap in gaps:
            self.assertGreater(gap, 1.5, f"asked again sooner than the server said: {gaps}")
            self.assertLess(gap, 3.9, f"asked again later than the server said: {gaps}")
        self.assertEqual(client.log(), [LOG_STARTING] + [f"{LOG_SERVER_PAGE}503", LOG_AUTO_RETRY] * 3)
        # The game stays: no retry is left over.
        time.sleep(3)
        self.assertEqual(len(server.received("/game.html")), 4)


if __name__ == "__main__":
    main()
