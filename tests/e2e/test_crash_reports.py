#!/usr/bin/env python3
"""Crash reports: a crash of the real client (a fault on its main thread, or a fatal signal sent to it) leaves a
text report in the data folder's "crash reports" folder and still ends the process with the signal; the next start
names the report in the log, once; the folder keeps only the newest few."""

import ctypes
import os
import re
import resource
import signal
from pathlib import Path

import kavri_e2e
from kavri_e2e import DEMO, E2ETestCase, RecordingServer, main, wait_until

PREVIOUS_SESSION_CRASHED = "The previous session ended unexpectedly; crash report: "
# app/crash_reports.h: kCrashReportsKept. Each start keeps the newest KEPT - 1, leaving room for its own crash.
KEPT = 5
FAULT_ADDRESS = "0xdead0"  # tests/e2e/fault_on_request.c
REPORT_NAME = re.compile(r"^crash-\d{8}-\d{6}-\d{3}\.txt$")

_libc = ctypes.CDLL("libc.so.6", use_errno=True)
_SYS_TGKILL = 234  # x86-64


def tgkill(pid, sig):
    """Sends `sig` to the process's main thread (its thread id is its pid), as a crash there would raise it."""
    if _libc.syscall(_SYS_TGKILL, pid, pid, sig) != 0:
        raise OSError(ctypes.get_errno(), "tgkill")


def fault_library():
    return Path(os.environ.get("KAVRI_FAULT_LIBRARY")
                or kavri_e2e.CLIENT.parent / "tests" / "e2e" / "kavri_fault_on_request.so")


def project_version():
    if os.environ.get("KAVRI_VERSION"):
        return os.environ["KAVRI_VERSION"]
    cache = (kavri_e2e.CLIENT.parent / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.*)$", cache, re.M).group(1)


class CrashReportTest(E2ETestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The default action of a fatal signal may write a core: none of these crashes is to leave one.
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        cls.server = RecordingServer(root=DEMO).start()

    def installed(self, name="client"):
        client = self.client({"Game": {"Url": self.server.url("/h5/site/")}}, name=name)
        client.reports = client.data_folder / "crash reports"
        return client

    def reports(self, client):
        return sorted(p.name for p in client.reports.glob("crash-*"))

    def crashed_lines(self, client):
        return [m for m in client.log() if m.startswith(PREVIOUS_SESSION_CRASHED)]

    def assert_crash_exit(self, client, sig):
        code = client.wait_exit()
        self.assertEqual(code, -sig, f"the client ends by the signal itself ({signal.Signals(sig).name})")
        client.stop()  # its engine's processes and its name on the bus go with it

    def assert_report_text(self, text, sig, cause):
        lines = text.splitlines()
        self.assertIn(f"Version: {project_version()}", lines)
        self.assertIn(f"Signal: {int(sig)} ({signal.Signals(sig).name})", lines)
        self.assertIn(cause, lines)
        self.assertIn("Backtrace of the crashing thread:", lines)
        frames = lines[lines.index("Backtrace of the crashing thread:") + 1:]
        self.assertGreaterEqual(len(frames), 3, text)
        self.assertTrue(all(re.search(r"\[0x[0-9a-f]+\]$", frame) for frame in frames), text)
        return frames

    def test_a_fault_leaves_a_report_that_the_next_start_names_once(self):
        client = self.installed()
        client.extra_env["LD_PRELOAD"] = str(fault_library())
        client.start()
        client.window()
        self.assertFalse(client.reports.exists(), "no report before a crash")
        (client.folder / "fault-now").touch()
        self.assert_crash_exit(client, signal.SIGSEGV)
        names = self.reports(client)
        self.assertEqual(len(names), 1, names)
        self.assertRegex(names[0], REPORT_NAME)
        report = client.reports / names[0]
        self.assertEqual(report.stat().st_mode & 0o077, 0, "the report is the player's own")
        frames = self.assert_report_text(report.read_text(), signal.SIGSEGV, f"Fault address: {FAULT_ADDRESS}")
        # The crashing thread's stack, innermost first: the faulting library's function, called from GLib's main
        # loop, called from the client's main. (Above it the handlers: ours, and JavaScriptCore's where the engine
        # had installed its own by then, which hands a fault that is not its own on to ours.)
        def first(text):
            found = [index for index, frame in enumerate(frames) if text in frame]
            self.assertTrue(found, f"{text} in {frames}")
            return found[0]
        self.assertLess(first(fault_library().name), first("libglib-2.0.so.0(g_main_context_dispatch+"))
        self.assertLess(first("libglib-2.0.so.0(g_main_context_dispatch+"), first("kavri-game-client(main+"))
        self.assertEqual(client.log(), ["Application starting"], "the crashed session itself logged nothing of it")

        # The next start (without the fault) names the report, once; the one after does not name it again.
        del client.extra_env["LD_PRELOAD"]
        (client.folder / "fault-now").unlink()
        for start in range(2):
            client.start()
            client.window()
            client.wait_log("Application starting", count=start + 2)
            wait_until(lambda: self.crashed_lines(client), 10, "the crash's line in the log")
            client.stop()
            self.assertEqual(self.crashed_lines(client), [PREVIOUS_SESSION_CRASHED + str(report)])
        self.assertEqual(self.reports(client), names, "a report the log named is kept")

    def test_every_fatal_signal_leaves_a_report_and_the_newest_few_are_kept(self):
        # More crashes than the bound, one installed copy: each start names the one crash before it, once.
        sequence = [signal.SIGSEGV, signal.SIGBUS, signal.SIGILL, signal.SIGFPE, signal.SIGABRT, signal.SIGSEGV,
                    signal.SIGABRT]
        client = self.installed()
        named = []
        for round_, sig in enumerate(sequence):
            with self.subTest(round=round_, signal=sig.name):
                client.start()
                client.window()
                wait_until(lambda: len(self.crashed_lines(client)) == round_, 10,
                           f"the line of each crash before ({round_})")
                self.assertEqual(self.crashed_lines(client), named, "each crash is named once, in order")
                before = set(self.reports(client))
                self.assertLessEqual(len(before), KEPT - 1, "a start leaves room for its own crash")
                tgkill(client.proc.pid, sig)
                self.assert_crash_exit(client, sig)
                new = sorted(set(self.reports(client)) - before)
                self.assertEqual(len(new), 1, new)
                self.assertRegex(new[0], REPORT_NAME)
                self.assertLessEqual(len(self.reports(client)), KEPT)
                self.assert_report_text((client.reports / new[0]).read_text(), sig,
                                        f"Sent by process: {os.getpid()}")
                named.append(PREVIOUS_SESSION_CRASHED + str(client.reports / new[0]))
        client.start()
        client.window()
        wait_until(lambda: len(self.crashed_lines(client)) == len(sequence), 10, "the last crash's line")
        client.stop()
        self.assertEqual(self.crashed_lines(client), named)
        kept = self.reports(client)
        self.assertEqual(kept, sorted(Path(line[len(PREVIOUS_SESSION_CRASHED):]).name for line in named)[-(KEPT - 1):],
                         "the newest are kept")


if __name__ == "__main__":
    main()
