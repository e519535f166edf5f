#!/usr/bin/env python3
"""A game server that stalls never leaves the player in front of a black window: one that accepts and never
answers, drips its headers, or stops sending its body fails the load as a timeout ("Navigation failed, status=7")
with the failure page, and its retry reaches the server again; a slow body that keeps arriving is never cut.

The client's bounds are 30 s. One case waits the real 30 s; the others shorten both bounds to BOUND_S through the
client's test variable, so that three more stalls fit in the test's time."""

import socket
import threading
import time

from kavri_e2e import LOG_STARTING, E2ETestCase, main, wait_until
from test_failure import wait_for_failure_page

PORTRAIT = 450 / 800
GREEN = (0x2A, 0x7F, 0x3F)
GAME = b"<!doctype html><style>html,body{margin:0;height:100%;background:#2a7f3f}</style>"
LOG_TIMED_OUT = "Navigation failed, status=7"
REAL_BOUND_S = 30
BOUND_S = 4
# No loop of the server's runs longer than this, whatever the client does.
SERVER_LIMIT_S = 90


class StallServer:
    """An HTTP server on the loopback that misbehaves as `mode` says, one thread per connection, each with a
    bounded loop: "never" (accepts and never answers), "headers" (one byte of its headers a second), "body" (the
    headers and the start of the body, then nothing), "steady" (a body in small pieces, one every 0.5 s, for
    3 x BOUND_S), "game" (the game at once). Records each request's path and, for "steady", whether the whole body
    went out."""

    def __init__(self, mode):
        self.mode = mode
        self.requests = []
        self.steady_done = False
        self._stop = threading.Event()
        self._listener = socket.socket()
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(8)
        self._listener.settimeout(0.2)
        self.port = self._listener.getsockname()[1]
        self._thread = threading.Thread(target=self._accept, daemon=True)

    def url(self, path="/game"):
        return f"http://127.0.0.1:{self.port}{path}"

    def start(self):
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        self._thread.join(5)
        self._listener.close()

    def wait_requests(self, count, timeout=20):
        wait_until(lambda: len(self.requests) >= count, timeout, f"{count} requests; seen {self.requests}")

    def _accept(self):
        deadline = time.monotonic() + SERVER_LIMIT_S * 3
        while not self._stop.is_set() and time.monotonic() < deadline:
            try:
                connection, _ = self._listener.accept()
            except socket.timeout:
                continue
            threading.Thread(target=self._serve, args=(connection,), daemon=True).start()

    def _pause(self, seconds):
        """False once the server is stopping."""
        return not self._stop.wait(seconds)

    def _serve(self, connection):
        with connection:
            connection.settimeout(5)
            try:
                head = b""
                while b"\r\n\r\n" not in head and len(head) < 65536:
                    chunk = connection.recv(4096)
                    if not chunk:
                        return
                    head += chunk
                path = head.split(b" ", 2)[1].decode("latin-1")
                if path == "/favicon.ico":
                    return
                self.requests.append(path)
                getattr(self, "_" + self.mode)(connection)
            except OSError:
                pass  # the client went away: its stop, or the player's retry

    def _never(self, connection):
        began = time.monotonic()
        while time.monotonic() - began < SERVER_LIMIT_S and self._pause(0.5):
            pass

    def _headers(self, connection):
        headers = b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nX-Slow: " + b"x" * 200 + b"\r\n\r\n" + GAME
        for byte in headers[:SERVER_LIMIT_S]:
            connection.sendall(bytes([byte]))
            if not self._pause(1.0):
                return

    def _body(self, connection):
        body = GAME + b"<p>" + b"x" * 4000
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n\r\n" % len(body)
                           + body[:200])
        # The next byte would come long after the bound: never, within the server's limit.
        self._never(connection)

    def _steady(self, connection):
        pieces = int(3 * BOUND_S / 0.5)
        piece = b"<!--" + b"." * 56 + b"-->"
        body = GAME + piece * pieces
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n\r\n" % len(body)
                           + GAME)
        for _ in range(pieces):
            if not self._pause(0.5):
                return
            connection.sendall(piece)
        self.steady_done = True

    def _game(self, connection):
        connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n"
                           b"Connection: close\r\n\r\n" % len(GAME) + GAME)


class HostileStallsTest(E2ETestCase):
    def start(self, server, bound_s, name):
        app = self.client({"Game": {"Url": server.url(), "Title": "Kavri stalls", "Width": 450, "Height": 800}},
                          name=name)
        if bound_s != REAL_BOUND_S:
            app.extra_env["KAVRI_TEST_LOAD_BOUND_MS"] = str(bound_s * 1000)
        app.start()
        window = app.window()
        return app, self.display.game_rect(window, PORTRAIT)

    def wait_failure_page(self, view, timeout, what):
        return wait_for_failure_page(self, view, timeout, what)

    def assert_times_out(self, mode, bound_s):
        server = StallServer(mode).start()
        self.addCleanup(server.stop)
        app, view = self.start(server, bound_s, mode)
        began = time.monotonic()
        server.wait_requests(1)
        button = self.wait_failure_page(view, bound_s + 20, f"{mode}-failure")
        waited = time.monotonic() - began
        self.assertGreater(waited, bound_s - 1, f"{mode}: the load was cut before its bound")
        self.assertEqual(app.log(), [LOG_STARTING, LOG_TIMED_OUT])
        # The player's retry asks the server again, and a server that answers now brings the game.
        server.mode = "game"
        self.display.click(button.x + button.w // 2, button.y + button.h // 2)
        server.wait_requests(2, timeout=10)
        self.display.wait_colour(view, GREEN, what=f"{mode}: the game after the retry")
        self.assertEqual(app.log(), [LOG_STARTING, LOG_TIMED_OUT])
        app.stop()

    def test_a_server_that_never_answers_times_out_at_the_real_bound(self):
        self.assert_times_out("never", REAL_BOUND_S)

    def test_stalled_headers_and_bodies_time_out(self):
        for mode in ("never", "headers", "body"):
            with self.subTest(mode=mode):
                self.assert_times_out(mode, BOUND_S)

    def test_a_slow_body_that_keeps_arriving_is_never_cut(self):
        for attempt in range(2):  # the pieces' timing against the bound is the racy part: twice
            with self.subTest(attempt=attempt):
                server = StallServer("steady").start()
                self.addCleanup(server.stop)
                app, view = self.start(server, BOUND_S, f"steady{attempt}")
                wait_until(lambda: server.steady_done, 3 * BOUND_S + 20, "the whole slow body sent")
                self.display.wait_colour(view, GREEN, what="the slowly sent game")
                time.sleep(BOUND_S + 1)  # a cut would have come by now
                self.assertEqual(app.log(), [LOG_STARTING])
                self.assertEqual(server.requests, ["/game"])
                app.stop()


if __name__ == "__main__":
    main()
