"""Crash reports under Wine with the test double: the host's own crash (an access violation on its thread, which
the double raises) leaves a minidump and a text report in the data folder's "crash reports" folder and ends the
process with the exception's code; the next start names the report once. Reports the engine left under its user
data folder (EBWebView\\Crashpad\\reports) are named once each at a start."""

import glob
import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wine_harness as wine  # noqa: E402
from loader_double import GAME_URL, DoubleTestCase, Run  # noqa: E402

PREVIOUS_SESSION_CRASHED = "The previous session ended unexpectedly; crash report: "
ENGINE_CRASH_REPORT = "The browser engine left a crash report: "
ACCESS_VIOLATION = 0xC0000005
VERSION = os.environ["KAVRI_VERSION"]


class WebView2CrashReports(DoubleTestCase):
    desktop_name = "webview2-crash-reports"

    def data_folder(self):
        found = glob.glob(str(self.desktop.prefix / "drive_c/users/*/AppData/Local/KavriGameClient"))
        return Path(found[0]) if found else None

    def setUp(self):
        super().setUp()
        folder = self.data_folder()
        if folder:
            for leftover in glob.glob(str(folder / "crash reports" / "*")) + glob.glob(
                    str(folder / "WebView2" / "EBWebView" / "Crashpad" / "reports" / "*")):
                Path(leftover).unlink()

    def messages(self):
        return [line.split(" ", 2)[2] for line in self.desktop.log_lines()]

    def start(self, name):
        self.run_ = Run(self.desktop, name, f"W2 {name}")
        self.run_.wait_for(f'webview#1 shows url "{GAME_URL}"')
        return self.run_

    def test_a_host_crash_leaves_a_minidump_and_a_report_that_the_next_start_names_once(self):
        run = self.start("crash")
        run.send("crash-host")
        code = run.client.wait(timeout=60)
        # Wine hands the Windows exit code on to its own process, cut to a byte.
        self.assertEqual(code, ACCESS_VIOLATION & 0xFF, "the process ends with the exception's code")
        self.run_ = None
        reports = self.data_folder() / "crash reports"
        names = sorted(p.name for p in reports.glob("crash-*"))
        self.assertEqual(len(names), 2, names)
        dump, text = names
        self.assertRegex(dump, r"^crash-\d{8}-\d{6}-\d{3}\.dmp$")
        self.assertEqual(text, dump[:-4] + ".txt")
        self.assertEqual((reports / dump).read_bytes()[:4], b"MDMP", "a minidump")
        lines = (reports / text).read_text().splitlines()
        self.assertIn(f"Version: {VERSION}", lines)
        self.assertIn(f"Exception code: 0x{ACCESS_VIOLATION:08X}", lines)
        self.assertIn("Access: write to 0xDEAD0000000", lines)
        self.assertIn("Minidump: beside this file", lines)
        self.assertTrue(any(line.startswith("Exception address: 0x") for line in lines), lines)
        self.assertFalse(any(m.startswith(PREVIOUS_SESSION_CRASHED) for m in self.messages()))

        for start in range(2):
            run = self.start(f"after-crash-{start}")
            run.settle()
            self.assertEqual(run.close(), 0)
            self.run_ = None
            crashed = [m for m in self.messages() if m.startswith(PREVIOUS_SESSION_CRASHED)]
            self.assertEqual(len(crashed), 1, self.messages())
            self.assertTrue(crashed[0].endswith("\\crash reports\\" + dump), crashed[0])
            self.assertTrue(crashed[0][len(PREVIOUS_SESSION_CRASHED):].startswith("C:\\"), crashed[0])
        self.assertEqual(sorted(p.name for p in reports.glob("crash-*")), names, "a named report is kept")

    def test_each_report_the_engine_left_is_named_once(self):
        # A first start makes the data folder; the engine's reports lie where WebView2's Crashpad writes them.
        run = self.start("engine-first")
        self.assertEqual(run.close(), 0)
        self.run_ = None
        engine_reports = self.data_folder() / "WebView2" / "EBWebView" / "Crashpad" / "reports"
        engine_reports.mkdir(parents=True, exist_ok=True)
        first = "0b1c8f52-6a3e-4d0e-9f1a-2c3d4e5f6a7b.dmp"
        second = "7f6e5d4c-3b2a-4190-8f7e-6d5c4b3a2918.dmp"
        (engine_reports / first).write_bytes(b"MDMP")
        (engine_reports / "settings.dat").write_bytes(b"not a report")
        expected = []
        for name, arrives in (("engine-one", first), ("engine-two", second), ("engine-none", None)):
            with self.subTest(start=name):
                if arrives and not (engine_reports / arrives).exists():
                    (engine_reports / arrives).write_bytes(b"MDMP")
                if arrives:
                    expected.append(arrives)
                run = self.start(name)
                run.settle()
                self.assertEqual(run.close(), 0)
                self.run_ = None
                named = [m for m in self.messages() if m.startswith(ENGINE_CRASH_REPORT)]
                self.assertEqual([Path(m.rsplit("\\", 1)[1]).name for m in named], expected)
                self.assertTrue(all("\\WebView2\\EBWebView\\Crashpad\\reports\\" in m for m in named), named)
                self.assertFalse(any(m.startswith(PREVIOUS_SESSION_CRASHED) for m in self.messages()))


if __name__ == "__main__":
    unittest.main(verbosity=2)
