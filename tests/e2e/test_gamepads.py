#!/usr/bin/env python3
"""Gamepads: the page has the Gamepad API (WebKitGTK reads pads through libmanette from /dev/input/event*). This
machine has no input devices at all, so what is checked is what a game sees without a pad: the API is there,
getGamepads() lists none, and no gamepadconnected comes. What a player needs for a pad to show: docs/game-developers.md,
"What plays how on the Linux build"."""

import json
import os
import time

from kavri_e2e import FIXTURES, E2ETestCase, RecordingServer, main, query_value, wait_until

GREEN = (0x2A, 0x7F, 0x3F)


class GamepadTest(E2ETestCase):
    def test_the_gamepad_api_is_there_and_lists_no_pad_without_one(self):
        if any(name.startswith("event") for name in (os.listdir("/dev/input") if os.path.isdir("/dev/input") else [])):
            self.skipTest("this machine has input devices: a pad among them would be listed")
        server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(server.stop)
        app = self.client({"Game": {"Url": server.url("/gamepads.html"), "Title": "Kavri pads"}}).start()
        window = app.window()

        def report(what):
            found = [r for r in server.received("/report") if query_value(r, "what") == what]
            return json.loads(query_value(found[-1], "detail")) if found else None
        loaded = wait_until(lambda: report("loaded"), 30, "the page's first report")
        self.display.wait_colour(self.display.game_rect(window, 0.5625), GREEN)
        # A pad already plugged in is announced within a moment of the page's first input; give it two seconds.
        time.sleep(2)
        self.display.key(window, "space")
        later = wait_until(lambda: report("pads"), 10, "the page's report after the watch")
        for got in (loaded, later):
            self.assertEqual(got["api"], "function", f"navigator.getGamepads: {got}")
            self.assertEqual(got["listed"], [], f"pads listed: {got}")
        self.assertEqual(later["connected"], [], f"gamepadconnected: {later}")


if __name__ == "__main__":
    main()
