#!/usr/bin/env python3
"""A page's dialog cannot freeze the client: one alert with a text no player reads (32,768 lines, one 16 MiB line,
the same from a sandboxed frame of an opaque origin) shows a box that fits on the screen, and while it is up the
window still answers F10 and Alt+F4 at once; WebKit's own dialog laid such a text out for half a minute and more
before the window answered anything. A second dialog while the box is up is answered without showing."""

import re
import time

from kavri_e2e import LOG_STARTING, SCREEN_H, E2ETestCase, RecordingServer, main, wait_until

TITLE = "Kavri dialogs"
SUPPRESSED = "Script dialog answered without showing"
# What a player feels as "at once", with room for a loaded machine; WebKit's own dialog took 33 s and more.
MAX_KEY_SECONDS = 3.0

LINES = b"<!doctype html><script>alert('x\\n'.repeat(32768))</script>"
ONE_LINE = b"<!doctype html><script>alert('x'.repeat(16 << 20))</script>"
# No allow-same-origin: the frame's origin is opaque.
SANDBOXED = (b"<!doctype html><iframe sandbox=\"allow-scripts allow-modals\" "
             b"srcdoc=\"<script>alert('x\\n'.repeat(32768))</script>\"></iframe>")


def page(body):
    return lambda request: (200, {"Content-Type": "text/html; charset=utf-8"}, body)


class HostileDialogsTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.server = RecordingServer(routes={"/lines": page(LINES), "/one-line": page(ONE_LINE),
                                              "/sandboxed": page(SANDBOXED)}).start()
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


if __name__ == "__main__":
    main()
