#!/usr/bin/env python3
"""Frames never speak to the host: whatever a same-origin, srcdoc, sandboxed or data: frame posts ("retry" in a
loop, orientation and size messages), the window keeps its shape and the game is not reloaded; the top document's
own messages still work."""

import time
from urllib.parse import unquote

from kavri_e2e import FIXTURES, E2ETestCase, RecordingServer, main, query_value, wait_until

PORTRAIT = 0.5625
FRAME_KINDS = ["data", "same-origin", "sandboxed", "srcdoc"]


class HostileFramesTest(E2ETestCase):
    def test_frames_change_nothing_and_the_top_document_still_does(self):
        server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(server.stop)
        app = self.client({"Game": {"Url": server.url("/hostile/frames.html"), "Title": "Kavri frames",
                                    "Width": 450, "Height": 800}}).start()
        window = app.window()
        server.wait_for("/loaded")
        tried = server.wait_for("/all-tried")
        self.assertEqual(sorted(k.split(":")[0] for k in unquote(tried.query).split(",")), FRAME_KINDS,
                         "every frame ran its attack")
        for request in server.received("/frame-tried"):
            with self.subTest(frame=query_value(request, "kind")):
                self.assertEqual(query_value(request, "found"), "none", "a frame found a way to the host")
        # 600 messages per frame are on their way: anything the host obeyed would show within this time.
        time.sleep(2.0)
        self.assertEqual(self.display.client_geometry(window).size, (450, 800), "a frame reshaped the window")
        self.assertEqual(len(server.received("/hostile/frames.html")), 1, "a frame's retry reloaded the game")

        game = self.display.game_rect(window, PORTRAIT)
        self.display.click(game.x + 55, game.y + 55)  # the top document posts "orientation:landscape"
        server.wait_for("/clicked")
        wait_until(lambda: self.display.client_geometry(window).size == (800, 450), 15,
                   "the top document's orientation message to turn the window")
        game = self.display.game_rect(window, 16 / 9)
        self.display.click(game.x + 155, game.y + 55)  # the top document posts "retry"
        server.wait_for("/hostile/frames.html", count=2)


if __name__ == "__main__":
    main()
