#!/usr/bin/env python3
"""Single instance: a second start in the same session ends with 0, writes nothing, leaves none of the engine's
processes behind, and brings the one running window to the front, restored from minimised or maximised. A running
client that does not answer (stopped) is not waited on unseen: the second start says so in the log and ends within
the answer's bound, and the first goes on once it continues."""

import os
import signal
import subprocess
import time

from kavri_e2e import (FIXTURES, LOG_STARTING, E2ETestCase, RecordingServer, Started, application_id_owned,
                       descendants, main, running, wait_until, _die_with_parent, _exe_name)

TITLE = "Kavri single"
LOG_NOT_RESPONDING = ("Second start: the running instance is not responding (no answer within 5 s); "
                      "this start ends")
# The running client's answer bound (5 s) and a second start's own start-up, with a wide margin.
SECOND_START_BOUND_S = 10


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

    def test_second_start_brings_a_window_minimised_from_maximised_back_maximised(self):
        self.display.double_click_title(self.window)  # openbox: maximise
        wait_until(lambda: "MAXIMIZED_HORZ" in self.display.window_state(self.window), 10, "the window maximised")
        self.display.run("xdotool", "windowminimize", "--sync", str(self.window))
        wait_until(lambda: not self.display.is_viewable(self.window), 10, "the window minimised")
        self.second_start_brings_back("minimised from maximised")
        wait_until(lambda: "MAXIMIZED_HORZ" in self.display.window_state(self.window), 10, "the window maximised again")
        time.sleep(0.5)  # an unmaximise on its way would show by now
        self.assertIn("MAXIMIZED_HORZ", self.display.window_state(self.window))

    def test_second_starts_leave_no_engine_processes(self):
        first_engine = sorted(descendants(self.app.proc.pid))
        self.assertTrue(first_engine, "the running client's engine processes")
        log_before = self.app.log_raw()
        for start in range(4):
            code, _, left = self.second_start_processes(self.app.folder / "second-start.out")
            self.assertEqual(code, 0, f"start {start + 2}: its exit code")
            wait_until(lambda: not running(left()), 5,
                       f"start {start + 2}: its processes to end with it, still running: "
                       f"{[(pid, _exe_name(pid)) for pid in running(left())]}")
        self.assertEqual(sorted(descendants(self.app.proc.pid)), first_engine, "the running client's engine")
        self.assertEqual(len(self.server.received("/plain.html")), 1, "the game was asked for by the first start only")
        self.assertEqual(self.app.log_raw(), log_before, "the second starts write nothing")
        self.assertTrue(self.app.alive())

    def test_two_starts_at_once_make_one_window_and_the_other_leaves_nothing(self):
        # The player starts the game twice in a row: both starts find no running instance and start the engine,
        # the session bus lets one of them register, and the other hands over to it. That one must not have asked
        # the game's server for anything, and none of its processes may outlive it. Repeated: which start wins,
        # and how far the loser's engine has come when it hands over, differ from one pair to the next.
        self.app.stop()
        loser_engines = set()
        for pair in range(4):
            requests = len(self.server.received("/plain.html"))
            starts = self.app.log().count(LOG_STARTING)
            self.app.start()
            code, names, left = self.second_start_processes(self.app.folder / f"pair-{pair}.out",
                                                            other=self.app.proc)
            self.assertEqual(code, 0, f"pair {pair + 1}: the start that handed over, its exit code")
            loser_engines |= {name for name in names if name.startswith("WebKit")}
            wait_until(lambda: not running(left()), 5,
                       f"pair {pair + 1}: its processes to end with it, still running: "
                       f"{[(pid, _exe_name(pid)) for pid in running(left())]}")
            window = wait_until(lambda: self.display.windows_named(TITLE), 20, f"pair {pair + 1}: the window")
            self.server.wait_for("/loaded", count=pair + 2)
            self.assertEqual(len(self.display.windows_named(TITLE)), 1, f"pair {pair + 1}: one window, {window}")
            self.assertEqual(len(self.server.received("/plain.html")), requests + 1,
                             f"pair {pair + 1}: the game asked for once")
            self.assertEqual(self.app.log().count(LOG_STARTING), starts + 1, f"pair {pair + 1}: one start logged")
            self.stop_the_running_one()
        # /proc's names are cut at 15 characters: WebKitWebProces, WebKitNetworkPr.
        self.assertTrue(loser_engines, "a start that handed over had launched WebKit's processes first")

    def stop_the_running_one(self):
        """Ends whichever of the pair runs (both are in Started, by their process groups)."""
        for proc in list(self.pair_procs):
            if proc.poll() is None:
                Started.stop(proc, group=True)
        self.pair_procs.clear()
        wait_until(lambda: not application_id_owned(), 5, "the session bus to let the client's name go")

    def second_start_processes(self, output, other=None, timeout=20):
        """Starts the same installed copy again in a session of its own and watches the processes of the start
        that hands over while it runs: this one, or `other`, a start just made, should this one be the one that
        stays. Returns (exit code, names seen, a function listing that start's session's processes now)."""
        with open(output, "wb") as out:
            second = subprocess.Popen([str(self.app.binary)], env=self.app.env(), cwd=self.app.folder, stdout=out,
                                      stderr=subprocess.STDOUT, start_new_session=True, preexec_fn=_die_with_parent)
        Started.add(second, group=True)
        starts = [second] + ([other] if other else [])
        self.pair_procs = list(starts)
        seen = {proc.pid: set() for proc in starts}
        deadline = time.monotonic() + timeout
        while all(proc.poll() is None for proc in starts):
            if time.monotonic() > deadline:
                raise AssertionError(f"no start handed over within {timeout} s")
            for proc in starts:
                seen[proc.pid] |= {_exe_name(pid) for pid in in_session(proc.pid) if pid != proc.pid}
        ended = next(proc for proc in starts if proc.poll() is not None)
        return ended.returncode, seen[ended.pid], lambda: in_session(ended.pid)

    def test_second_start_against_a_stopped_client_says_so_and_ends(self):
        # SIGSTOP stands for a client whose main loop hangs: nothing of it answers the session bus.
        self.other_window()
        log_before = self.app.log()
        os.kill(self.app.proc.pid, signal.SIGSTOP)
        try:
            code, seconds = self.app.start_second(timeout=40)
        finally:
            os.kill(self.app.proc.pid, signal.SIGCONT)
        self.assertEqual(code, 0, "the second start's exit code")
        self.assertLess(seconds, SECOND_START_BOUND_S, "the second start ended within the answer's bound")
        self.assertEqual(self.app.log(), log_before + [LOG_NOT_RESPONDING], "one line, in the running client's log")
        self.assertEqual(self.display.windows_named(TITLE), [self.window], "no second window")
        # Continued, the first goes on as before: the next start hands over to it and writes nothing.
        self.assertTrue(self.app.alive())
        self.second_start_brings_back("after it went on")
        self.assertEqual(len(self.server.received("/plain.html")), 1, "the game was not loaded again")

    def test_closing_the_window_ends_with_zero_and_a_new_start_runs(self):
        self.display.key(self.window, "alt+F4")
        self.assertEqual(self.app.wait_exit(), 0)
        time.sleep(0.2)
        self.app.start()
        self.app.window()
        self.app.wait_log(LOG_STARTING, count=2)


if __name__ == "__main__":
    main()
