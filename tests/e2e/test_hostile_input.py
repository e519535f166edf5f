#!/usr/bin/env python3
"""Hostile input: page messages of megabytes leave the client running and answering, and a config.ini that is no
readable file (a FIFO, a folder, a file of megabytes) starts the client with the defaults at once."""

import os

from kavri_e2e import FIXTURES, LOG_STARTING, E2ETestCase, RecordingServer, main, wait_until

DEFAULT_SIZE = (450, 800)


class HostileInputTest(E2ETestCase):
    def test_megabyte_messages_leave_the_client_answering(self):
        server = RecordingServer(root=FIXTURES).start()
        client = self.client({"Game": {"Url": server.url("/hostile.html")}})
        client.start()
        window = client.window()
        self.assertEqual(self.display.client_geometry(window).size, DEFAULT_SIZE)
        server.wait_for("/posted")

        def turned():
            if not client.alive():
                raise AssertionError(f"the client ended with code {client.proc.returncode} on the megabyte messages")
            return self.display.client_geometry(window).size == (800, 450)
        # Later messages still work: the landscape request turns the window, the retry loads the game again.
        wait_until(turned, 20, "the window to turn landscape after the megabyte messages")
        server.wait_for("/hostile.html", count=2)
        server.wait_for("/posted", count=2)
        self.assertTrue(client.alive(), "the client is still running")
        self.assertEqual(self.display.client_geometry(window).size, (800, 450),
                         "no megabyte message was read as a game-orientation report")

    def test_config_ini_that_is_no_readable_file_gives_the_defaults(self):
        def fifo(path):
            os.mkfifo(path)

        def folder(path):
            path.mkdir()
            (path / "config.ini").write_text("[Game]\nTitle=Inside a folder\n", encoding="utf-8")

        def oversized(path):
            with open(path, "w", encoding="utf-8") as file:
                file.write("[Game]\nTitle=Two mebibytes\nWidth=1280\n")
                file.write(("#" + "x" * 1023 + "\n") * 2048)

        for name, make in (("fifo", fifo), ("folder", folder), ("oversized", oversized)):
            with self.subTest(config_ini=name):
                client = self.client(None, name=name)
                make(client.app_dir / "config.ini")
                client.start()
                window = client.window(timeout=10)  # a start that waits on config.ini never shows one
                self.assertEqual(self.display.title(window), "Nerit")
                self.assertEqual(self.display.client_geometry(window).size, DEFAULT_SIZE)
                client.wait_log(LOG_STARTING)
                client.stop()


if __name__ == "__main__":
    main()
