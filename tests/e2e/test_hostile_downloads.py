#!/usr/bin/env python3
"""Downloads never start: an attachment (in a frame and as the top document), a link with a download attribute and
a data: link with a page-chosen name and content leave no file anywhere under the player's home, data or program
folders; each is logged with one fixed line and no URL, and the game keeps showing."""

import time

from kavri_e2e import FIXTURES, LOG_NAV_FAILED, LOG_STARTING, E2ETestCase, RecordingServer, main

GREEN = (0x2A, 0x7F, 0x3F)
PORTRAIT = 0.5625
LOG_BLOCKED_DOWNLOAD = "Blocked download"
MARKER = b"KAVRI-DOWNLOAD-MARKER"
NAMES = ("kavri-attachment.txt", "kavri-linked.bin", "kavri-data.sh", "payload.bin", "attachment")


def attachment(request):
    return 200, {"Content-Type": "text/plain", "Content-Disposition": 'attachment; filename="kavri-attachment.txt"'}, \
        MARKER + b" attachment"


def payload(request):
    return 200, {"Content-Type": "application/octet-stream"}, MARKER + b" linked"


class HostileDownloadsTest(E2ETestCase):
    def test_no_download_writes_a_file(self):
        server = RecordingServer(root=FIXTURES, routes={"/attachment": attachment, "/payload.bin": payload}).start()
        self.addCleanup(server.stop)
        app = self.client({"Game": {"Url": server.url("/hostile/downloads.html"), "Title": "Kavri downloads",
                                    "Width": 450, "Height": 800}}).start()
        window = app.window()
        server.wait_for("/loaded")
        server.wait_for("/attachment", count=2)
        server.wait_for("/payload.bin")
        time.sleep(2.0)  # a download that slipped through would have written its file by now
        written = []
        for path in app.folder.rglob("*"):
            if not path.is_file():
                continue
            if path.name in NAMES or any(name in path.name for name in NAMES):
                written.append(path)
            elif path.stat().st_size < 50_000_000 and MARKER in path.read_bytes():
                written.append(path)
        self.assertEqual(written, [], "a download reached the disk")
        app.wait_log(LOG_BLOCKED_DOWNLOAD, count=4)
        log = app.log()
        self.assertEqual(log[0], LOG_STARTING)
        self.assertEqual(set(log[1:]), {LOG_BLOCKED_DOWNLOAD}, f"only download lines, no URL: {log}")
        self.assertEqual(app.log_count(LOG_NAV_FAILED, prefix=True), 0)
        self.display.wait_colour(self.display.game_rect(window, PORTRAIT), GREEN, share=0.9, what="the game, still")


if __name__ == "__main__":
    main()
