#!/usr/bin/env python3
"""Single instance: a second start in the same session ends with 0, writes nothing, and brings the one running
window to the front, restored from minimised or maximised."""

import subprocess
import time

from kavri_e2e import (FIXTURES, LOG_STARTING, E2ETestCase, RecordingServer, Started, main, wait_until,
                       _die_with_parent)

TITLE = "Kavri single"


class SingleInstanceTest(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.server = RecordingServer(root=FIXTURES).start()
        self.addCleanup(self.server.stop)
        self.app = self.client({"Game": {"Url": self.server.url("/plain.html"), "Title": TITLE}}).start()
        self.window = self.app.window()
        self.server.wait_for("/loaded")
        self.normal = self.display.client_geometry(self.window)

    def other_window(self):
        """Another program's window, active and on top, so that coming to the front is visible."""
        proc = subprocess.Popen(["xmessage", "-title", "kavri-other", "-geometry", "600x900+0+40", "another program"],
                                env=self.display.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                preexec_fn=_die_with_parent)
        Started.add(proc)
        self.addCleanup(Started.stop, proc)
        window = wait_until(lambda: self.display.windows_named("kavri-other"), 10, "the other program's window")[0]
        self.display.activate(window)
        return window

    def second_start_brings_back(self, what):
        log_before = self.app.log_raw()
        code, seconds = self.app.start_second()
        self.assertEqual(code, 0, f"{what}: the second start's exit code")
        wait_until(lambda: self.display.active_window() == self.window, 10,
                   f"{what}: the running window to come to the front")
        self.assertTrue(self.display.is_viewable(self.window))
        self.assertEqual(self.display.windows_named(TITLE), [self.window], f"{what}: one window only")
        self.assertEqual(self.app.log_raw(), log_before, f"{what}: the second start writes nothing")
        self.assertTrue(self.app.alive())
        self.assertLess(seconds, 10)

    def test_second_start_raises_the_window(self):
        self.other_window()
        self.assertNotEqual(self.display.active_window(), self.window)
        self.second_start_brings_back("behind another window")
        self.assertEqual(self.app.log(), [LOG_STARTING])
        self.assertEqual(len(self.server.received("/plain.html")), 1, "the game was not loaded again")

    def test_second_start_restores_a_minimised_window(self):
        self.display.run("xdotool", "windowminimize", "--sync", str(self.window))
        wait_until(lambda: not self.display.is_viewable(self.window), 10, "the window minimised")
        self.second_start_brings_back("minimised")
        wait_until(lambda: self.display.client_geometry(self.window) == self.normal, 10, "its normal placement")

    def test_second_start_restores_a_maximised_window(self):
        self.display.double_click_title(self.window)  # openbox: maximise
        wait_until(lambda: "MAXIMIZED_HORZ" in self.display.window_state(self.window), 10, "the window maximised")
        self.other_window()
        self.second_start_brings_back("maximised")
        wait_until(lambda: "MAXIMIZED" not in self.display.window_state(self.window), 10, "the window unmaximised")
        wait_until(lambda: self.display.client_geometry(self.window) == self.normal, 10,
                   f"its normal placement {self.normal}, now {self.display.client_geometry(self.window)}")

    def test_closing_the_window_ends_with_zero_and_a_new_start_runs(self):
        self.display.key(self.window, "alt+F4")
        self.assertEqual(self.app.wait_exit(), 0)
        time.sleep(0.2)
        self.app.start()
        self.app.window()
        self.app.wait_log(LOG_STARTING, count=2)


if __name__ == "__main__":
    main()
