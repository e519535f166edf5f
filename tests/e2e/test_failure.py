#!/usr/bin/env python3
"""Failure and recovery: a game server that cannot be reached, and a web process that dies, each show the dark
failure page with its log line; a real click on its retry button brings the game back. After a network error the
failure page also loads the game again by itself (2, 4, 8 ... s apart), and at once when a connection to the game's
server succeeds again; a certificate error or an HTTP error answer waits for the player."""

import os
import signal
import socket
import ssl
import subprocess
import threading
import time

import kavri_e2e
from kavri_e2e import (FAILURE_BG, FAILURE_TEXT, FIXTURES, LOG_NAV_FAILED, process_failed_lines, LOG_STARTING,
                       STATUS_CANNOT_CONNECT, E2ETestCase, RecordingServer, Rect, reserve_port, main, near, wait_until)

GREEN = (0x2A, 0x7F, 0x3F)
LOG_AUTO_RETRY = "Retrying the game by itself"
# The game's server comes up this long after the client starts.
SERVER_LATE_S = 5.0
# The page's own waits are 2 s, then 4 s: a server up 5 s after the start is reached by the retry after the 4 s wait
# at the latest, whatever the start cost; without a retry of its own the game never comes back.
BACK_WITHIN_S = 10.0
# Longer than the first two waits together: a retry of the failure page's own would have been made by then.
NO_RETRY_WATCH_S = 7.0
# The game's server is gone this long after the first failed load: past the timed retries at 2, 6 and 14 s, the next
# one (30 s) is 12 s away when it comes back. The failure page's connection checks bring the game back within
# BACK_AFTER_OUTAGE_S of its server.
OUTAGE_S = 18.0
BACK_AFTER_OUTAGE_S = 5.0
# The loads of the game the waits alone make in the outage: the failed one, and the retries at 2, 6 and 14 s.
BACKOFF_LOADS_IN_OUTAGE = 4


class CountingTlsServer:
    """A loopback TLS listener with a self-signed certificate (one the engine refuses): counts the connections it
    accepts, so a retry shows even though no HTTP request ever gets through."""

    def __init__(self, folder):
        folder.mkdir(parents=True, exist_ok=True)
        self.cert, self.key = folder / "cert.pem", folder / "key.pem"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                        "/CN=127.0.0.1", "-keyout", str(self.key), "-out", str(self.cert)],
                       check=True, capture_output=True)
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(self.cert, self.key)
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.connections = 0
        self._lock = threading.Lock()
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with self._lock:
                self.connections += 1
            try:
                with self.context.wrap_socket(conn, server_side=True) as tls:
                    tls.recv(1)
            except (OSError, ssl.SSLError):
                pass
            finally:
                conn.close()

    def count(self):
        with self._lock:
            return self.connections

    def stop(self):
        self.sock.close()


# A crashed web process is the page's process exiting, logged with WebView2's number for that kind.
LOG_PAGE_PROCESS_EXITED = process_failed_lines(1)


def failure_page_bands(image, view):
    """Rows of the failure page that hold something besides its background, grouped into bands (heading, text,
    button), each as a Rect around what it holds."""
    background = near(FAILURE_BG, 6)
    bands, start = [], None
    for y in range(view.y, view.bottom):
        row = Rect(view.x, y, view.w, 1)
        busy = image.count(row, lambda p: not background(p)) > 0
        if busy and start is None:
            start = y
        if not busy and start is not None:
            bands.append(Rect(view.x, start, view.w, y - start))
            start = None
    return [image.bbox(band, lambda p: not background(p)) for band in bands]


def wait_for_failure_page(case, view, timeout, what):
    """Waits for the failure page in `view`: its dark background, light text and three bands (heading, line, button);
    returns the button's band. `case` is the test case whose screenshots are kept."""
    def probe():
        image = case.shot(what)
        if image.share(view, near(FAILURE_BG, 6)) < 0.9 or image.count(view, near(FAILURE_TEXT, 40)) < 40:
            return None
        bands = failure_page_bands(image, view)
        return bands[-1] if len(bands) >= 3 else None
    return wait_until(probe, timeout, f"{what}: the failure page", interval=0.2)


class FailureTest(E2ETestCase):
    def wait_failure_page(self, view):
        """Waits for the failure page: the dark background nearly everywhere, light text, a heading, a line and a
        button; returns the button's rectangle on the screen."""
        def probe():
            image = self.shot("failure-page")
            if image.share(view, near(FAILURE_BG, 6)) < 0.9:
                return None
            if image.count(view, near(FAILURE_TEXT, 40)) < 40:
                return None
            bands = failure_page_bands(image, view)
            return bands if len(bands) >= 3 else None
        bands = wait_until(probe, 20, "the failure page (dark background, light text, a button)", interval=0.2)
        button = bands[-1]
        # The button is the last band and the only one that is a filled box.
        self.assertGreater(button.w, 40)
        self.assertLess(button.w, view.w // 2)
        return button

    def click_middle(self, rect):
        self.display.click(rect.x + rect.w // 2, rect.y + rect.h // 2)

    def test_unreachable_game_then_retry(self):
        reserved = reserve_port()  # connections are refused until the server listens on it
        port = reserved.getsockname()[1]
        client = self.client({"Game": {"Url": f"http://127.0.0.1:{port}/plain.html", "Title": "Kavri failure"}})
        client.start()
        window = client.window()
        view = self.display.game_rect(window, 0.5625)
        client.wait_log(LOG_NAV_FAILED, prefix=True)
        self.assertEqual(client.log(), [LOG_STARTING, f"{LOG_NAV_FAILED}{STATUS_CANNOT_CONNECT}"])
        button = self.wait_failure_page(view)

        # Retry while the server is still down: a fresh failure, a fresh line, the same page.
        self.click_middle(button)
        client.wait_log(f"{LOG_NAV_FAILED}{STATUS_CANNOT_CONNECT}", count=2)
        button = self.wait_failure_page(view)

        server = RecordingServer(root=FIXTURES, reserved=reserved).start()
        self.addCleanup(server.stop)
        self.click_middle(button)
        server.wait_for("/plain.html")
        self.display.wait_colour(view, GREEN, what="the game after retry")
        # The failure page's own retries may have come between the presses: each failure but the player's last
        # is followed by one of them, and each of them is one line.
        failures = client.log_count(LOG_NAV_FAILED, prefix=True)
        self.assertGreaterEqual(failures, 2)
        self.assertLessEqual(client.log_count(LOG_AUTO_RETRY), failures)
        self.assertEqual(len(server.received("/plain.html")), 1, "one load reached the server: the one that showed")

    def test_game_server_up_late_brings_the_game_back_by_itself(self):
        # Five times in a row: a race between the page's own retry and the server's start would show in one of them.
        seconds = []
        for attempt in range(5):
            with self.subTest(attempt=attempt):
                reserved = reserve_port()
                port = reserved.getsockname()[1]
                client = self.client({"Game": {"Url": f"http://127.0.0.1:{port}/plain.html", "Title": "Kavri late"}},
                                     name=f"client-{attempt}")
                started = time.monotonic()
                client.start()
                window = client.window()
                view = self.display.game_rect(window, 0.5625)
                client.wait_log(f"{LOG_NAV_FAILED}{STATUS_CANNOT_CONNECT}")
                time.sleep(max(0.0, started + SERVER_LATE_S - time.monotonic()))
                server = RecordingServer(root=FIXTURES, reserved=reserved).start()
                self.addCleanup(server.stop)
                up = time.monotonic()
                self.display.wait_colour(view, GREEN, timeout=BACK_WITHIN_S, what="the game back by itself")
                seconds.append(time.monotonic() - up)
                # Nobody pressed anything: every failed load was followed by one retry of the page's own, each
                # written once, and the last of them brought the game.
                lines = client.log()
                failures = [line for line in lines if line.startswith(LOG_NAV_FAILED)]
                self.assertEqual(set(failures), {f"{LOG_NAV_FAILED}{STATUS_CANNOT_CONNECT}"}, lines)
                self.assertEqual(lines.count(LOG_AUTO_RETRY), len(failures), lines)
                self.assertEqual(lines[-1], LOG_AUTO_RETRY, lines)
                self.assertEqual(len(server.received("/plain.html")), 1)
                client.stop()
                server.stop()
        print(f"  game back {', '.join(f'{s:.1f}' for s in seconds)} s after its server came up",
              file=kavri_e2e.sys.stderr)

    def test_game_back_within_seconds_of_its_server_after_an_outage(self):
        # Twice in a row: a race between a connection check and the server's return would show in one of them.
        seconds = []
        for attempt in range(2):
            with self.subTest(attempt=attempt):
                self.outage_once(attempt, seconds)
        print(f"  game back {', '.join(f'{s:.1f}' for s in seconds)} s after an outage of {OUTAGE_S:.0f} s",
              file=kavri_e2e.sys.stderr)

    def outage_once(self, attempt, seconds):
        # Every answer closes its connection, so the server going away leaves no connection to reuse.
        routes = {"/reconnect.html": lambda request: (
            200, {"Content-Type": "text/html; charset=utf-8", "Connection": "close"},
            (FIXTURES / "reconnect.html").read_bytes())}
        # The connections it accepts share the port with the socket that holds it in the outage.
        reserved = socket.socket()
        reserved.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        reserved.bind(("127.0.0.1", 0))
        port = reserved.getsockname()[1]
        server = RecordingServer(routes=routes, reserved=reserved).start()
        self.addCleanup(server.stop)
        client = self.client({"Game": {"Url": server.url("/reconnect.html"), "Title": "Kavri outage"}},
                             name=f"client-outage-{attempt}")
        client.start()
        try:
            window = client.window()
            view = self.display.game_rect(window, 0.5625)
            self.display.wait_colour(view, GREEN, what="the game")

            # The server goes away: its listening socket is closed, and the port is held, refusing connections, until
            # it comes back. The player presses the game's own key that loads it again.
            server.stop()
            held = socket.socket()
            held.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            held.bind(("127.0.0.1", port))
            self.addCleanup(held.close)
            self.display.key(window, "r")
            client.wait_log(f"{LOG_NAV_FAILED}{STATUS_CANNOT_CONNECT}")
            failed = time.monotonic()
            time.sleep(max(0.0, failed + OUTAGE_S - time.monotonic()))
            back = RecordingServer(routes=routes, reserved=held).start()
            self.addCleanup(back.stop)
            up = time.monotonic()
            self.display.wait_colour(view, GREEN, timeout=20, what="the game back by itself")
            seconds.append(time.monotonic() - up)
            self.assertLess(seconds[-1], BACK_AFTER_OUTAGE_S, "the game back within seconds of its server")

            lines = client.log()
            failures = [line for line in lines if line.startswith(LOG_NAV_FAILED)]
            self.assertEqual(set(failures), {f"{LOG_NAV_FAILED}{STATUS_CANNOT_CONNECT}"}, lines)
            self.assertEqual(lines.count(LOG_AUTO_RETRY), len(failures), lines)
            self.assertEqual(lines[-1], LOG_AUTO_RETRY, lines)
            self.assertLessEqual(len(failures), BACKOFF_LOADS_IN_OUTAGE, "no more loads than the waits make")
            # The server saw one request for the game, the one that showed (the waits alone allow one more than they
            # made); before it, a connection that carried nothing: the check that found the server back.
            self.assertEqual(len(back.received("/reconnect.html")), 1, back.received())
            self.assertGreaterEqual(back.silent_connections, 1, "a bare connection check reached the server")
            back.stop()
        finally:
            client.stop()

    def test_certificate_error_and_http_error_wait_for_the_player(self):
        tls = CountingTlsServer(self.folder / "tls")
        self.addCleanup(tls.stop)
        # An empty 404: one with a page of the server's shows that page instead (test_http_errors.py), and waits for
        # the player all the same.
        empty_404 = {"/no-such-game.html": lambda request: (404, {}, b"")}
        missing = RecordingServer(root=FIXTURES, routes=empty_404).start()
        self.addCleanup(missing.stop)
        cases = [("certificate", f"https://127.0.0.1:{tls.port}/plain.html", tls.count),
                 ("404", missing.url("/no-such-game.html"), lambda: len(missing.received("/no-such-game.html")))]
        for name, url, attempts in cases:
            with self.subTest(case=name):
                client = self.client({"Game": {"Url": url, "Title": "Kavri refused"}}, name=f"client-{name}")
                client.start()
                view = self.display.game_rect(client.window(), 0.5625)
                client.wait_log(LOG_NAV_FAILED, prefix=True)
                self.wait_failure_page(view)
                reached = attempts()
                self.assertGreaterEqual(reached, 1, "the load reached the server")
                time.sleep(NO_RETRY_WATCH_S)
                self.assertEqual(attempts(), reached, "nothing more reached the server")
                self.assertEqual(client.log_count(LOG_AUTO_RETRY), 0)
                self.assertEqual(client.log_count(LOG_NAV_FAILED, prefix=True), 1)
                client.stop()

    def test_web_process_dies_then_retry(self):
        server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(server.stop)
        client = self.client({"Game": {"Url": server.url("/plain.html"), "Title": "Kavri crash"}})
        client.start()
        window = client.window()
        view = self.display.game_rect(window, 0.5625)
        server.wait_for("/loaded")
        self.display.wait_colour(view, GREEN, what="the game")

        web = wait_until(client.web_process_pids, 10, "the client's web process")
        for pid in web:
            os.kill(pid, signal.SIGKILL)
        client.wait_log(LOG_PAGE_PROCESS_EXITED[-1])
        button = self.wait_failure_page(view)
        time.sleep(0.5)
        self.assertEqual(client.log(), [LOG_STARTING, *LOG_PAGE_PROCESS_EXITED], "one failure's lines for one crash, no load failure")
        self.assertTrue(client.alive(), "the client survives its web process")

        self.click_middle(button)
        server.wait_for("/plain.html", count=2)
        self.display.wait_colour(view, GREEN, what="the game after retry")
        self.assertTrue(set(client.web_process_pids()).isdisjoint(web), "a new web process shows the game")
        self.assertEqual(client.log(), [LOG_STARTING, *LOG_PAGE_PROCESS_EXITED])


if __name__ == "__main__":
    main()
