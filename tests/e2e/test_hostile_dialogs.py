#!/usr/bin/env python3
"""A page's dialog cannot freeze the client: one alert with a text no player reads (32,768 lines, one 16 MiB line,
the same from a sandboxed frame of an opaque origin) shows a box that fits on the screen, and while it is up the
window still answers F10 and Alt+F4 at once; WebKit's own dialog laid such a text out for half a minute and more
before the window answered anything. Each kind reaches the player in the host's box, and the page gets the
player's answer."""

import re
import time

from kavri_e2e import LOG_STARTING, SCREEN_H, E2ETestCase, RecordingServer, main, query_value, wait_until

TITLE = "Kavri dialogs"
SUPPRESSED = "Script dialog answered without showing"
# What a player feels as "at once", with room for a loaded machine; WebKit's own dialog took 33 s and more.
MAX_KEY_SECONDS = 3.0

LINES = b"<!doctype html><script>alert('x\\n'.repeat(32768))</script>"
ONE_LINE = b"<!doctype html><script>alert('x'.repeat(16 << 20))</script>"
# No allow-same-origin: the frame's origin is opaque.
SANDBOXED = (b"<!doctype html><iframe sandbox=\"allow-scripts allow-modals\" "
             b"srcdoc=\"<script>alert('x\\n'.repeat(32768))</script>\"></iframe>")


# Each kind as the page asks it; the page tells the server what it got back.
ASKS = {
    "alert": "alert('存档已保存')",
    "confirm": "confirm('确定要重新开始吗？')",
    "prompt": "prompt('你的名字？', '玩家一')",
}


def asking(call):
    return (f"<!doctype html><script>const answer = {call}; "
            "fetch('/answer?value=' + encodeURIComponent(JSON.stringify(answer)));</script>").encode()


def page(body):
    return lambda request: (200, {"Content-Type": "text/html; charset=utf-8"}, body)


class HostileDialogsTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        routes = {"/lines": page(LINES), "/one-line": page(ONE_LINE), "/sandboxed": page(SANDBOXED)}
        routes.update({f"/{kind}": page(asking(call)) for kind, call in ASKS.items()})
        self.server = RecordingServer(routes=routes).start()
        self.addCleanup(self.server.stop)

    def start(self, path, name):
        app = self.client({"Game": {"Url": self.server.url(path), "Title": TITLE, "Width": 450, "Height": 800}},
                          name=name).start()
        return app

    def windows(self, app):
        """The client's main window and its box (the window transient for another), once both are on the screen."""
        def probe():
            main_window = box = None
            for window in self.display.windows_of_pid(app.proc.pid):
                if not self.display.is_viewable(window):
                    continue
                transient = self.display.run("xprop", "-id", str(window), "WM_TRANSIENT_FOR", check=False)
                if re.search(r"window id # 0x", transient):
                    box = window
                else:
                    main_window = window
            return (main_window, box) if main_window and box else None
        return wait_until(probe, 20, "the main window and the dialog's box")

    def test_a_dialog_with_a_huge_text_leaves_the_window_its_keys(self):
        rows = (("32,768 lines", "/lines"), ("one 16 MiB line", "/one-line"),
                ("32,768 lines from a sandboxed frame", "/sandboxed"))
        for name, path in rows:
            with self.subTest(name):
                app = self.start(path, path.strip("/"))
                window, box = self.windows(app)
                self.shot(f"{path.strip('/')}-box")
                self.assertEqual(self.display.title(box), TITLE)
                self.assertLess(self.display.client_geometry(box).h, SCREEN_H, "the box fits on the screen")
                client = self.display.client_geometry(window)
                self.assertGreater(client.h, client.w, "portrait before F10")
                pressed = time.monotonic()
                self.display.key(window, "F10")
                wait_until(lambda: (lambda c: c if c.w > c.h else None)(self.display.client_geometry(window)),
                           MAX_KEY_SECONDS + 10, "the window turned to landscape", interval=0.05)
                f10_seconds = time.monotonic() - pressed
                self.assertTrue(self.display.is_viewable(box), "the box is still up")
                pressed = time.monotonic()
                self.display.key(window, "alt+F4")
                wait_until(lambda: not self.display.is_viewable(window), MAX_KEY_SECONDS + 10,
                           "the window to leave the screen", interval=0.05)
                close_seconds = time.monotonic() - pressed
                print(f"  {name}: F10 answered in {f10_seconds:.2f} s, Alt+F4 in {close_seconds:.2f} s")
                self.assertLess(f10_seconds, MAX_KEY_SECONDS, "F10 was answered at once")
                self.assertLess(close_seconds, MAX_KEY_SECONDS, "Alt+F4 was answered at once")
                self.assertEqual(app.wait_exit(), 0)
                self.assertEqual(app.log(), [LOG_STARTING], "the dialog went with the window, unseen bounds passed none")

    def test_each_kind_reaches_the_player_and_the_page_gets_the_answer(self):
        rows = (  # name, the page, what the player presses in the box, what the page got
            ("alert", "/alert", ["Return"], "undefined"),
            ("confirm OK", "/confirm", ["Return"], "true"),
            ("confirm cancelled", "/confirm", ["Escape"], "false"),
            ("prompt typed", "/prompt", ["ctrl+a", "B", "o", "b", "Return"], '"Bob"'),
            ("prompt default kept", "/prompt", ["Return"], '"玩家一"'),
            ("prompt cancelled", "/prompt", ["Escape"], "null"),
        )
        for count, (name, path, keys, answer) in enumerate(rows, start=1):
            with self.subTest(name):
                app = self.start(path, name.replace(" ", "-"))
                _, box = self.windows(app)
                self.assertEqual(self.display.title(box), TITLE)
                self.assertEqual(len(self.server.received("/answer")), count - 1, "the page waits for the player")
                self.display.key(box, *keys)
                got = self.server.wait_for("/answer", count=count)
                self.assertEqual(query_value(got, "value"), answer)
                wait_until(lambda: not self.display.is_viewable(box), 10, "the box to close")
                self.assertEqual(app.log(), [LOG_STARTING])
                app.stop()


if __name__ == "__main__":
    main()
