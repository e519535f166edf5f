"""One client per session: a second start hands over to the running window and ends; closing ends the process. A
running client that is still starting gets the start once its window is there; one that hangs, or never gets a
window, is not waited on unseen: the second start writes why to the running client's log and ends within its bound."""

import os
import queue
import shutil
import signal
import subprocess
import sys
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wine_harness as wine  # noqa: E402

TITLE = "Kavri Instance"
CONFIG = f"[Game]\nTitle={TITLE}\nWidth=640\nHeight=360\n"
INSTANCE_DOUBLE = Path(os.environ.get("KAVRI_INSTANCE_DOUBLE", ""))
WEBVIEW2_DOUBLE = Path(os.environ.get("KAVRI_WEBVIEW2_DOUBLE", ""))

LOG_WAITED_FOR_WINDOW = ("Second start: the running instance was still starting; handed over once its window was "
                         "there")
LOG_NO_WINDOW = ("Second start: the running instance is still starting and has no window after 10 s; "
                 "this start ends")
LOG_NOT_RESPONDING = "Second start: the running instance is not responding (no answer within 5 s); this start ends"
# What a player waits at most for a second start to end, with a wide margin for Wine's own start: the window's
# answer (5 s) against a hung client, the look for a starting client's window (10 s) against one stuck in its start.
HUNG_BOUND_S = 12
NO_WINDOW_BOUND_S = 20
# The second of two starts in a row ends once the first's window is there (about a second under Wine): well before
# the 15 s a closing instance is waited for.
PAIR_BOUND_S = 10


def message(line):
    """The message part of a log line (the date and time cut off)."""
    return line.split(" ", 2)[2]


class SingleInstance(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = wine.Desktop("instance").__enter__()
        cls.folder = cls.desktop.app_dir("app", CONFIG)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def second_start(self):
        log_before = self.desktop.log_path().read_bytes()
        second = self.desktop.start_client(self.folder)
        self.assertEqual(second.wait(timeout=30), 0, "the second start ends with 0")
        self.assertEqual(self.desktop.log_path().read_bytes(), log_before, "the second start writes nothing")
        self.assertFalse(self.desktop.display.windows_named(wine.BOX_CAPTION), "the second start shows no box")

    def in_front(self, what):
        state = self.desktop.wait_for_state(lambda s: s["foreground"] and not s["iconic"], what)
        window = self.desktop.display.windows_named(TITLE)
        self.assertEqual(len(window), 1)
        _, viewable = self.desktop.display.window_info(window[0])
        self.assertTrue(viewable)
        wine.wait_until(lambda: self.desktop.display.active_window() == window[0], timeout=10, what="X focus")
        return state

    def test_second_start_brings_the_running_window_to_the_front(self):
        lines_before = len(self.desktop.log_lines())
        first, normal = self.desktop.start_past_box(self.folder)
        self.addCleanup(lambda: first.poll() is None and self.desktop.close_with_alt_f4(first))
        self.assertEqual(len(self.desktop.log_lines()), lines_before + 2)

        def minimise():
            self.desktop.display.run("xdotool", "windowminimize", str(self.desktop.display.windows_named(TITLE)[0]))
            self.desktop.wait_for_state(lambda s: s["iconic"], "the window to be minimised")

        def maximise():
            self.desktop.display.key(None, "alt+space")
            self.desktop.wait_for_state(lambda s: s["menuOpen"], "the system menu")
            self.desktop.display.key(None, "x")
            self.desktop.wait_for_state(lambda s: s["zoomed"], "the window to be maximised")

        def minimise_from_maximised():
            maximise()
            minimise()

        def full_screen():
            self.desktop.display.key(None, "F11")
            self.desktop.wait_for_state(lambda s: not s["style"] & wine.WS_CAPTION, "full screen")

        def leave_full_screen():
            self.desktop.display.key(None, "F11")
            self.desktop.wait_for_state(lambda s: s["style"] & wine.WS_CAPTION, "full screen left")

        # A minimised window is restored to where it was before (so a window minimised from maximised comes back
        # maximised), a maximised one to its normal placement; a full-screen window stays as it is and only comes
        # forward.
        for name, prepare, comes_back_maximised in [("minimised", minimise, False), ("maximised", maximise, False),
                                                    ("minimised from maximised", minimise_from_maximised, True),
                                                    ("full screen", full_screen, False)]:
            with self.subTest(name):
                prepare()
                self.second_start()
                state = self.in_front(f"the {name} window in front")
                self.assertEqual(state["zoomed"], comes_back_maximised)
                if name == "full screen":
                    self.assertFalse(state["style"] & wine.WS_CAPTION, "still frameless")
                    self.assertEqual(state["outer"], state["monitor"], "still covering the monitor")
                    leave_full_screen()
                elif comes_back_maximised:
                    # Wine and openbox differ on whether the frame of a maximised window lies off the screen.
                    outer, work = state["outer"], state["work"]
                    self.assertLessEqual(outer.origin, work.origin)
                    self.assertGreaterEqual((outer.right, outer.bottom), (work.right, work.bottom))
                else:
                    self.assertEqual(state["outer"], normal["outer"])
                    self.assertEqual(state["client"], normal["client"])
                if comes_back_maximised:
                    self.desktop.display.key(None, "alt+space")
                    self.desktop.wait_for_state(lambda s: s["menuOpen"], "the system menu")
                    self.desktop.display.key(None, "r")
                    self.desktop.wait_for_state(lambda s: not s["zoomed"], "the window restored")
                self.assertIsNone(first.poll(), "the first client runs on")

        self.assertEqual(self.desktop.close_with_alt_f4(first), 0, "closing the window ends with 0")

    def test_second_start_against_a_hung_client_says_so_and_ends(self):
        # SIGSTOP stands for a client whose thread hangs: its window stays, and answers nothing.
        first, _ = self.desktop.start_past_box(self.folder)
        self.addCleanup(lambda: first.poll() is None and self.desktop.close_with_alt_f4(first))
        with open(f"/proc/{first.pid}/cmdline", "rb") as cmdline:
            self.assertIn(b"KavriGameClient.exe", cmdline.read(), "the process stopped is the client's own")
        lines_before = self.desktop.log_lines()
        os.kill(first.pid, signal.SIGSTOP)
        try:
            began = time.monotonic()
            second = self.desktop.start_client(self.folder)
            code = second.wait(timeout=40)
            seconds = time.monotonic() - began
        finally:
            os.kill(first.pid, signal.SIGCONT)
        self.assertEqual(code, 0, "the second start ends with 0")
        self.assertLess(seconds, HUNG_BOUND_S, "the second start ended within the window's answer bound")
        lines = self.desktop.log_lines()
        self.assertEqual(lines[:-1], lines_before, "the running client's log is kept as it was")
        self.assertEqual(message(lines[-1]), LOG_NOT_RESPONDING, "one line says why")
        self.assertFalse(self.desktop.display.windows_named(wine.BOX_CAPTION), "the second start shows no box")
        # Continued, the client goes on: the next start hands over to it as to any running window.
        self.assertIsNone(first.poll())
        self.second_start()
        self.in_front("the window in front after it went on")
        self.assertEqual(len(self.desktop.display.windows_named(TITLE)), 1)
        self.assertEqual(self.desktop.close_with_alt_f4(first), 0, "closing the window ends with 0")

    def test_two_starts_in_a_row_make_one_client(self):
        # The player double-clicks twice: the second start may meet the first before or after its window exists.
        # Repeated, since which it meets differs from one pair to the next. With the loader double (a test-only
        # WebView2Loader.dll) the one that runs shows its game, as on a machine with the runtime.
        folder = self.desktop.app_dir("pair", CONFIG, [(WEBVIEW2_DOUBLE, "WebView2Loader.dll")])
        for pair in range(4):
            with self.subTest(pair=pair):
                lines_before = self.desktop.log_lines()
                began = time.monotonic()
                starts = [self.desktop.start_client(folder), self.desktop.start_client(folder)]
                # Either may take the instance: the other is the second start.
                ended = wine.wait_until(lambda: next((p for p in starts if p.poll() is not None), None), timeout=40,
                                        what="one of the two starts to hand over and end")
                self.assertLess(time.monotonic() - began, PAIR_BOUND_S, "handed over once the window was there")
                self.assertEqual(ended.returncode, 0, "the start that handed over ends with 0")
                first = next(p for p in starts if p is not ended)
                self.assertIsNone(first.poll(), "the other runs on")
                self.desktop.wait_for_state(lambda s: s["foreground"], "the one window in front")
                self.assertEqual(len(self.desktop.display.windows_named(TITLE)), 1, "one window")
                added = [message(line) for line in self.desktop.log_lines()[len(lines_before):]]
                self.assertEqual(added.count("Application starting"), 1, added)
                self.assertEqual([m for m in added if m.startswith("Second start")],
                                 [LOG_WAITED_FOR_WINDOW] * added.count(LOG_WAITED_FOR_WINDOW), added)
                self.assertEqual(self.desktop.close_with_alt_f4(first), 0)
                wine.wait_until(lambda: not self.desktop.display.windows_named(TITLE), what="the window to go")

    def test_after_closing_a_new_start_runs_again(self):
        for round_number in range(2):
            with self.subTest(round=round_number):
                lines_before = len(self.desktop.log_lines())
                client, _ = self.desktop.start_past_box(self.folder)
                lines = self.desktop.log_lines()
                self.assertEqual(len(lines), lines_before + 2)
                self.assertTrue(lines[-2].endswith(" Application starting"))
                self.assertEqual(self.desktop.close_with_alt_f4(client), 0)
                wine.wait_until(lambda: not self.desktop.display.windows_named(TITLE), what="the window to go")
                self.assertIsNone(self.desktop.probe(), "no window of the class is left")


class FirstInstanceDouble:
    """The test-only tests/wine/instance_double.cpp: a first client that holds the mutex and has no window yet."""

    def __init__(self, desktop):
        self.proc = subprocess.Popen(["wine", str(INSTANCE_DOUBLE)], env=desktop.env, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        desktop.clients.append(self.proc)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.expect("held")

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.decode("ascii", errors="replace").strip())

    def tell(self, command):
        self.proc.stdin.write(command.encode() + b"\n")
        self.proc.stdin.flush()

    def expect(self, line, timeout=30):
        self.assertion = f"the double to say {line!r}"
        try:
            said = self.lines.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"{self.assertion}: it said nothing in {timeout} s")
        if said != line:
            raise AssertionError(f"{self.assertion}: it said {said!r}")

    def said_nothing_more(self):
        return self.lines.empty()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.stdin.close()
            self.proc.wait(timeout=20)


class StartingInstance(unittest.TestCase):
    """The player starts the game twice in a row: the second start meets a first that has taken the instance but
    has no window yet."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = wine.Desktop("instance-starting").__enter__()
        cls.folder = cls.desktop.app_dir("app", CONFIG)
        cls.local = next((cls.desktop.prefix / "drive_c/users").glob("*/AppData/Local"))

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def setUp(self):
        # The second start makes the data folder (it exists as soon as a client has run) right before it first
        # asks: without one beforehand its appearance tells when that is.
        self.data = self.local / "KavriGameClient"
        shutil.rmtree(self.data, ignore_errors=True)
        self.first = FirstInstanceDouble(self.desktop)
        self.addCleanup(self.first.stop)

    def start_second(self):
        began = time.monotonic()
        second = self.desktop.start_client(self.folder)
        wine.wait_until(lambda: self.data.is_dir() or second.poll() is not None, timeout=30,
                        what="the second start to be about to ask")
        return second, began

    def log(self):
        return [message(line) for line in self.desktop.log_lines()]

    def test_the_first_gets_the_start_once_its_window_is_there(self):
        second, began = self.start_second()
        # Its first look comes right after the folder; this keeps that look before the window on a loaded machine.
        time.sleep(0.5)
        self.first.tell("window")
        self.first.expect("window")
        self.assertEqual(second.wait(timeout=30), 0, "the second start ends with 0")
        self.assertLess(time.monotonic() - began, NO_WINDOW_BOUND_S)
        self.first.expect("taken")
        self.assertTrue(self.first.said_nothing_more(), "handed over once")
        self.assertEqual(self.log(), [LOG_WAITED_FOR_WINDOW], "one line, and no start of its own")

    def test_a_first_that_never_gets_a_window_is_given_up_within_the_bound(self):
        second, began = self.start_second()
        self.assertEqual(second.wait(timeout=40), 0, "the second start ends with 0")
        self.assertLess(time.monotonic() - began, NO_WINDOW_BOUND_S, "within the bound on the window's look")
        self.assertEqual(self.log(), [LOG_NO_WINDOW])
        self.assertFalse(self.desktop.display.windows_named(wine.BOX_CAPTION), "the second start shows no box")
        self.assertIsNone(self.first.proc.poll(), "the first is left alone")
        # A window that comes later is the first's own affair: no start is waiting for it any more.
        self.first.tell("window")
        self.first.expect("window")
        time.sleep(0.5)
        self.assertTrue(self.first.said_nothing_more(), "nothing handed over after the second start ended")

    def test_a_first_that_ends_before_its_window_leaves_the_start_to_the_second(self):
        second, _ = self.start_second()
        self.first.tell("end")
        self.first.expect("end")
        # This start now runs as the one client (here without a browser: its start-up box, then its window).
        self.desktop.wait_for_box(timeout=30)
        self.assertIsNone(second.poll())
        self.assertEqual(self.log()[0], "Application starting")
        self.desktop.dismiss_box_with_key()
        self.desktop.wait_for_state(lambda s: s["foreground"], "its window in front", timeout=20)
        self.assertEqual(self.desktop.close_with_alt_f4(second), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
