"""The Windows build as an installed game, under Wine with the WebView2 test double: an empty HTTP error answer shows
the failure page with its status in the log and retry brings the game; after a network error the game comes back by
itself, at once when the network or the game's server (a real connection) is back; a step back onto the failure
page is refused;
the window stays inside the work area after F10 and opens where it was closed; links to the hosts of
Security.ExternalBrowserHosts reach the desktop's browser through the shell."""

import json
import os
import socket
import sys
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wine_harness as wine  # noqa: E402
from loader_double import (BLOCKED_NAVIGATION, GAME_URL, LINE, LOAD_FAILED_PAGE,  # noqa: E402
                           DoubleTestCase, Run, config, escaped, game_load)

BLOCKED_HISTORY = "Blocked history navigation"


class ConnectionCounter:
    """Test double of the game's server for connection checks: a loopback socket that refuses connections until
    listen(), then accepts and counts them, and the bytes they carry, and closes each when its client does."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self._connections = 0
        self._bytes = 0
        self._lock = threading.Lock()

    def listen(self):
        self.sock.listen(16)
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with self._lock:
                self._connections += 1
            threading.Thread(target=self._drain, args=(conn,), daemon=True).start()

    def _drain(self, conn):
        with conn:
            conn.settimeout(30)
            try:
                while data := conn.recv(4096):
                    with self._lock:
                        self._bytes += len(data)
            except OSError:
                pass

    def count(self):
        with self._lock:
            return self._connections

    def bytes_received(self):
        with self._lock:
            return self._bytes

    def close(self):
        self.sock.close()


def inside(outer, work):
    return outer.x >= work.x and outer.y >= work.y and outer.right <= work.right and outer.bottom <= work.bottom


class WebView2Habits(DoubleTestCase):
    desktop_name = "webview2-habits"

    def launch(self, name, title, width=450, height=800, settings=(), url=GAME_URL):
        if self.run_:
            self.run_.stop()
        self.run_ = Run(self.desktop, name, title, width, height, settings, url=url)
        return self.run_

    def messages(self):
        return [LINE.match(line).group(1) for line in self.desktop.log_lines()]

    def test_empty_http_error_answers_show_the_failure_page_and_retry_loads_the_game(self):
        # Empty answers: one with the server's page shows that page (test_webview2_http_errors.py). The 503 asks to
        # be tried again in ten minutes, so only the player's retry is seen here.
        for status in (404, 503):
            with self.subTest(status=status):
                self.forget_log()
                settings = [f"set http-next {status}", "set http-body empty"]
                if status == 503:
                    settings.append("set http-retry-after 600")
                run = self.launch(f"http-{status}", f"Kavri http {status}", settings=settings)
                run.wait_for(f"webview#1 shows markup {escaped(LOAD_FAILED_PAGE)}")
                self.assertEqual(self.messages(), ["Application starting", "Navigation failed, status=0",
                                                   f"Failed load's http status: {status}"])
                run.after("web-message-string retry")
                run.wait_for(f'webview#1 shows url "{GAME_URL}"')
                self.assertEqual(run.shown(), f'url "{GAME_URL}"')
                self.assertEqual(len(self.messages()), 3, "the game's load after retry logs nothing")
                self.assertEqual(run.close(), 0)

    def test_a_cached_permanent_redirect_never_keeps_the_game_away(self):
        # The runtime's cache holds a 301 of the game's address to a page that is gone, as a server's mistake of
        # yesterday leaves it. The game's start and every retry ask the server; the page's own navigations keep the
        # cache's answer.
        moved = "http://127.0.0.1:8080/moved/"
        cached = f"set cached-redirect {GAME_URL} {moved}"
        run = self.launch("cached-301", "Kavri cached 301", settings=[cached, "set fail-next 12"])
        run.wait_for(f"webview#1 shows markup {escaped(LOAD_FAILED_PAGE)}")
        lines = run.settle()
        self.assertIn(game_load(), lines)
        self.assertIn(f"webview#1 cache passed over for {escaped(GAME_URL)}: the request says no-cache", lines)
        self.assertIn(f"webview#1 server asked for {escaped(GAME_URL)}", lines)
        self.assertFalse([line for line in lines if " cache answers " in line], "the cache never answers the game")
        # The same mistake cached again; the player's retry asks the server too, and the game shows.
        lines = run.after(cached, "web-message-string retry")
        self.assertIn(game_load(), lines)
        self.assertIn(f"webview#1 server asked for {escaped(GAME_URL)}", lines)
        self.assertNotIn(f"webview#1 server asked for {escaped(moved)}", lines)
        run.wait_for(f'webview#1 shows url "{GAME_URL}"')
        # What the page itself navigates to follows the cache, as in any browser.
        lines = run.after(cached, f"navigation-starting {GAME_URL}")
        self.assertIn(f"webview#1 cache answers {escaped(GAME_URL)} with its permanent redirect to {escaped(moved)}",
                      lines)
        self.assertNotIn(f"webview#1 server asked for {escaped(GAME_URL)}", lines)
        run.wait_for(f"webview#1 shows url {escaped(moved)}")
        self.assertEqual(run.close(), 0)

    def probe(self, *args):
        result = wine._run(["wine", str(wine.PROBE), *map(str, args)], self.desktop.env, timeout=60, check=False)
        return json.loads(result.stdout.decode().strip().splitlines()[-1])

    def game_loads(self, run, url=GAME_URL):
        return [line for line in run.lines() if line == game_load(url=url)]

    def failure_pages(self, run):
        return [line for line in run.lines() if f"shows markup {escaped(LOAD_FAILED_PAGE)}" in line]

    def test_the_games_server_taking_connections_again_brings_the_game_at_once(self):
        # The double fails the loads as told; the connection check is the exe's own, to a real loopback listener at
        # the game address's port, which refuses connections until it listens.
        listener = ConnectionCounter()
        self.addCleanup(listener.close)
        url = f"http://127.0.0.1:{listener.port}/h5/site/"
        run = self.launch("server-back", "Kavri server back", settings=["set fail-next 12"], url=url)
        run.wait_for(f"webview#1 shows markup {escaped(LOAD_FAILED_PAGE)}")
        # The retries after the 2 s and 4 s waits fail too; the wait after them is 8 s.
        for failures in (2, 3):
            run.send("set fail-next 12")
            wine.wait_until(lambda: len(self.failure_pages(run)) >= failures, timeout=30,
                            what=f"failure page {failures} after a retry by itself")
        self.assertEqual(len(self.game_loads(run, url)), 3)
        self.assertEqual(listener.count(), 0, "nothing connected while the port refused connections")

        # The server takes connections again but still fails the game: the check's connection brings one load
        # at once, long before the 8 s wait is over.
        run.send("set fail-next 12")
        listening_at = time.monotonic()
        listener.listen()
        wine.wait_until(lambda: len(self.failure_pages(run)) >= 4, timeout=30, what="the load a connection brought")
        self.assertLess(time.monotonic() - listening_at, 6.0, "the load came on the 8 s timer, not a connection")
        self.assertEqual(len(self.game_loads(run, url)), 4)
        self.assertEqual(listener.count(), 1)
        self.assertEqual(listener.bytes_received(), 0, "the check sends nothing: no request reached the server")
        # It failed: no more checks in this outage (the next wait is 16 s), however long the server listens.
        time.sleep(7)
        self.assertEqual(listener.count(), 1, "no check after a load that a connection brought failed")
        self.assertEqual(len(self.game_loads(run, url)), 4)

        # The player's retry allows the checks again; with the game shown, none runs.
        run.after("web-message-string retry")
        run.wait_for(f'webview#1 shows url "{url}"')
        self.assertEqual(len(self.game_loads(run, url)), 5)
        time.sleep(5)
        self.assertEqual(listener.count(), 1, "no check while the game shows")
        self.assertEqual(len(self.game_loads(run, url)), 5)
        self.assertEqual(run.close(), 0)

    def test_a_network_failure_retries_by_itself_and_at_once_when_the_network_is_back(self):
        run = self.launch("auto-retry", "Kavri auto retry", settings=["set fail-next 12"])
        run.wait_for(f"webview#1 shows markup {escaped(LOAD_FAILED_PAGE)}")
        # The failure page's own retries, 2 s and then 4 s after the failures, fail again while the server is away.
        for failures in (2, 3):
            run.send("set fail-next 12")
            wine.wait_until(lambda: len(self.failure_pages(run)) >= failures, timeout=30,
                            what=f"failure page {failures} after a retry by itself")
        self.assertEqual(len(self.game_loads(run)), 3)
        self.assertIn("Retrying the game by itself", " ".join(self.messages()))
        # The next wait is 8 s: the system reporting a new address brings the game at once.
        failed_at = time.monotonic()
        self.assertTrue(self.probe("network-changed")["posted"])
        run.wait_for(f'webview#1 shows url "{GAME_URL}"', timeout=20)
        self.assertLess(time.monotonic() - failed_at, 6.0, "the retry came on the 8 s timer, not the report")
        self.assertEqual(len(self.game_loads(run)), 4)
        # With the game shown, a report changes nothing.
        self.assertTrue(self.probe("network-changed")["posted"])
        self.assertFalse([line for line in run.after() if "Navigate" in line])
        self.assertEqual(len(self.game_loads(run)), 4)
        self.assertEqual(run.close(), 0)

    def test_a_certificate_error_waits_for_the_player_even_when_the_network_changes(self):
        run = self.launch("no-auto-retry", "Kavri no auto retry", settings=["set fail-next 1"])
        run.wait_for(f"webview#1 shows markup {escaped(LOAD_FAILED_PAGE)}")
        self.assertTrue(self.probe("network-changed")["posted"])
        time.sleep(3)  # past the first wait a network error would have had
        self.assertFalse([line for line in run.after() if "Navigate" in line])
        self.assertEqual(len(self.game_loads(run)), 1)
        self.assertNotIn("Retrying the game by itself", " ".join(self.messages()))
        run.after("web-message-string retry")
        run.wait_for(f'webview#1 shows url "{GAME_URL}"')
        self.assertEqual(run.close(), 0)

    def test_a_step_back_onto_the_failure_page_is_refused(self):
        run = self.launch("history", "Kavri history", settings=["set fail-next 12"])
        run.wait_for(f"webview#1 shows markup {escaped(LOAD_FAILED_PAGE)}")
        run.after("web-message-string retry")
        run.wait_for(f'webview#1 shows url "{GAME_URL}"')
        cases = [
            ("about:blank", 1),  # the failure page, shown from markup
            ("https://elsewhere.example.com/", 1),
            (GAME_URL + "level1.html", 0),  # another page of the game itself
        ]
        for uri, cancel in cases:
            with self.subTest(uri):
                lines = run.after(f"history-navigation {uri}")
                self.assertIn(f'kind=back-or-forward cancel={cancel} -> 0x00000000',
                              " ".join(line for line in lines if "event NavigationStarting" in line))
        self.assertEqual(self.messages().count(BLOCKED_HISTORY), 2)
        self.assertEqual(run.shown(), f'url "{GAME_URL}level1.html"')
        self.assertEqual(run.close(), 0)

    def test_f10_keeps_a_landscape_game_inside_the_work_area(self):
        run = self.launch("turn", "Kavri turn", 1280, 720)
        run.wait_for(f'webview#1 shows url "{GAME_URL}"')
        state = wine.wait_until(self.desktop.probe, what="the window")
        work = state["work"]
        self.desktop.display.key(run.x_window(), "F10")
        state = self.desktop.wait_for_state(lambda s: s["client"].h > s["client"].w, "the turned window")
        width, height = state["client"].size
        self.assertTrue(inside(state["outer"], work), f"{state['outer']} leaves the work area {work}")
        self.assertAlmostEqual(width / height, 720 / 1280, delta=0.01)
        self.assertEqual(run.close(), 0)

    def test_the_window_opens_where_it_was_closed(self):
        run = self.launch("place", "Kavri place")
        run.wait_for(f'webview#1 shows url "{GAME_URL}"')
        self.desktop.display.run("xdotool", "windowmove", str(run.x_window()), "333", "77")
        moved = self.desktop.wait_for_state(lambda s: s["outer"].origin == (333, 77), "the moved window")
        self.assertEqual(run.close(), 0)
        run.client = self.desktop.start_client(run.folder)
        state = self.desktop.wait_for_state(lambda s: s["outer"] == moved["outer"],
                                            "the window in the place it was closed", timeout=30)
        self.assertEqual(state["client"].size, moved["client"].size)
        self.assertEqual(run.close(), 0)

    def test_links_to_named_hosts_reach_the_desktops_browser(self):
        record = self.record_browser_launches("launched.txt")
        run = self.launch("external", "Kavri external")
        (run.folder / "config.ini").write_text(config("Kavri external") +
                                                "[Security]\nExternalBrowserHosts=pay.example.test\n",
                                                encoding="utf-8")
        run.stop()  # the first start had no ExternalBrowserHosts yet
        self.forget_log()
        run.record.unlink(missing_ok=True)
        run.client = self.desktop.start_client(run.folder)
        run.wait_for(f'webview#1 shows url "{GAME_URL}"')
        # The player's click on the link: one press allows one launch.
        outer = run.x_outer()
        self.desktop.display.click(outer.x + outer.w // 2, outer.y + outer.h // 2)
        time.sleep(0.5)
        run.after("navigation-starting https://pay.example.test/buy?item=7&user=me",
                  "navigation-starting https://other.example.test/x")
        wine.wait_until(lambda: record.exists() and record.read_text(), timeout=30, what="the launcher to be called")
        self.assertEqual(record.read_text().splitlines(), ["https://pay.example.test/buy?item=7&user=me"])
        self.assertEqual(self.messages(), ["Application starting", "Opened external link in the default browser",
                                           BLOCKED_NAVIGATION])
        self.assertEqual(run.shown(), f'url "{GAME_URL}"', "the game stays")
        self.assertEqual(run.close(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
