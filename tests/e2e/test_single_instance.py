#!/usr/bin/env python3
"""Single instance: a second start in the same session ends with 0, writes nothing, leaves none of the engine's
processes behind, and brings the one running window to the front, restored from minimised or maximised."""

import os
import subprocess
import time

from kavri_e2e import (FIXTURES, LOG_STARTING, E2ETestCase, RecordingServer, Started, descendants, main, running,
                       wait_until, _die_with_parent, _exe_name)

TITLE = "Kavri single"


def in_session(sid):
    """The processes of session `sid`: a second start's own and its children's, also once they are orphans."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as file:
                stat = file.read()
        except OSError:
            continue
        if int(stat[stat.rindex(")") + 2:].split()[3]) == sid:
            found.append(int(entry))
    return found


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

    def test_second_starts_leave_no_engine_processes(self):
        # The engine starts before the program knows it is a second start: each of these starts WebKit's
        # processes, hands over and ends, and none of them may outlive it or load the game. Repeated, since the
        # hand-over can come before or after the engine's processes are up.
        first_engine = sorted(descendants(self.app.proc.pid))
        self.assertTrue(first_engine, "the running client's engine processes")
        log_before = self.app.log_raw()
        seen = set()
        for start in range(6):
            code, names, left = self.second_start_processes()
            self.assertEqual(code, 0, f"start {start + 2}: its exit code")
            seen |= names
            wait_until(lambda: not running(left()), 5,
                       f"start {start + 2}: its processes to end with it, still running: "
                       f"{[(pid, _exe_name(pid)) for pid in running(left())]}")
        # /proc's names are cut at 15 characters: WebKitWebProces, WebKitNetworkPr.
        self.assertTrue({name for name in seen if name.startswith("WebKit")},
                        f"the second starts launched WebKit's processes before handing over (seen: {sorted(seen)})")
        self.assertEqual(sorted(descendants(self.app.proc.pid)), first_engine, "the running client's engine")
        self.assertEqual(len(self.server.received("/plain.html")), 1, "the game was asked for by the first start only")
        self.assertEqual(self.app.log_raw(), log_before, "the second starts write nothing")
        self.assertTrue(self.app.alive())

    def second_start_processes(self, timeout=20):
        """Starts the same installed copy again in a session of its own and watches that session's processes while
        it runs: (exit code, names seen, a function listing the session's processes now)."""
        with open(self.app.folder / "second-start.out", "wb") as out:
            second = subprocess.Popen([str(self.app.binary)], env=self.app.env(), cwd=self.app.folder, stdout=out,
                                      stderr=subprocess.STDOUT, start_new_session=True, preexec_fn=_die_with_parent)
        Started.add(second, group=True)
        names = set()
        deadline = time.monotonic() + timeout
        while second.poll() is None:
            if time.monotonic() > deadline:
                raise AssertionError(f"a second start was still running after {timeout} s")
            names |= {_exe_name(pid) for pid in in_session(second.pid) if pid != second.pid}
        return second.returncode, names, lambda: in_session(second.pid)

    def test_closing_the_window_ends_with_zero_and_a_new_start_runs(self):
        self.display.key(self.window, "alt+F4")
        self.assertEqual(self.app.wait_exit(), 0)
        time.sleep(0.2)
        self.app.start()
        self.app.window()
        self.app.wait_log(LOG_STARTING, count=2)


if __name__ == "__main__":
    main()
