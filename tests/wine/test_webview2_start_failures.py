"""A start of the WebView2 host that fails for a reason the runtime's documentation names, under Wine with the test
double answering as the documentation says: the player reads that reason in the start-up box (the data folder named
where it is the cause; "runtime not found" only when it is), the log holds the step's line with the code and a line
that names the cause, and the window stays until the player closes it."""

import re
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wine_harness as wine  # noqa: E402
from loader_double import CONTROLLER_FAILED, DoubleTestCase, ENVIRONMENT_FAILED, Run, escaped  # noqa: E402

REQUEST = "CreateCoreWebView2EnvironmentWithOptions failed: "
ENVIRONMENT = "WebView2 environment initialization failed: "
CONTROLLER = "WebView2 controller initialization failed: "

DENIED = ("无法写入游戏数据文件夹，游戏无法启动。该文件夹可能被杀毒软件锁定，或当前用户没有写入权限。"
          "请在杀毒软件中允许本程序访问该文件夹，或检查文件夹的权限，然后重启应用。")
DISK_FULL = "磁盘空间不足，游戏无法启动。请清理游戏数据文件夹所在的磁盘，然后重启应用。"
IN_USE = "游戏数据文件夹正被另一个程序以不同的设置使用，游戏无法启动。请关闭该程序或重启电脑，然后重启应用。"
OUT_OF_MEMORY = "内存不足，无法启动 WebView2。请关闭其他程序，然后重启应用。"


def refused(code_hex):
    return f"WebView2 启动失败（错误代码 {code_hex}）。请重启应用；如果问题仍然存在，请修复 Microsoft Edge WebView2 Runtime。"


def with_folder(message, folder):
    return f"{message}\n\n游戏数据文件夹：{folder}"


class WebView2StartFailures(DoubleTestCase):
    desktop_name = "webview2-start-failures"

    def setUp(self):
        # Each row starts afresh: a run (and its box) that a failed row left is stopped first.
        if getattr(self, "run_", None):
            self.run_.stop()
        super().setUp()

    def messages(self):
        return [line.split(" ", 2)[2] for line in self.desktop.log_lines()]

    def data_folder(self, run):
        """The user data folder the host gave the loader, as the double recorded it."""
        def requests():
            return [line for line in run.lines() if line.startswith("loader CreateCoreWebView2EnvironmentWithOptions")]
        request = wine.wait_until(requests, what="the host's request for an environment")[0]
        quoted = re.search(r' userDataFolder=("(?:[^"\\]|\\.)*") ', request).group(1)
        folder = quoted[1:-1].replace("\\\\", "\\")
        self.assertEqual(escaped(folder), quoted)
        self.assertTrue(folder.endswith("\\KavriGameClient\\WebView2"), folder)
        return folder

    def test_each_documented_failure_is_told_in_its_own_words(self):
        cases = [
            # name, the double's setting, the step's log line, the cause's log line (with the folder as {folder}),
            # the box's text (with the folder as {folder})
            ("no-runtime", "set loader-result no-runtime", REQUEST + "-2147024894", None, wine.RUNTIME_NOT_FOUND),
            ("runtime-uninstalled", "set loader-result runtime-uninstalled", REQUEST + "-2147023282", None,
             wine.RUNTIME_NOT_FOUND),
            ("data-folder-denied", "set loader-result data-folder-denied", REQUEST + "-2147024891",
             "WebView2 user data folder is locked or not writable ({folder}): -2147024891",
             with_folder(DENIED, "{folder}")),
            ("disk-full", "set loader-result disk-full", REQUEST + "-2147024784",
             "Disk full for the WebView2 user data folder ({folder}): -2147024784", with_folder(DISK_FULL, "{folder}")),
            ("data-folder-in-use", "set loader-result data-folder-in-use", REQUEST + "-2147019873",
             "WebView2 user data folder in use with other options ({folder}): -2147019873",
             with_folder(IN_USE, "{folder}")),
            ("out-of-memory", "set loader-result out-of-memory", REQUEST + "-2147024882",
             "Out of memory for WebView2: -2147024882", OUT_OF_MEMORY),
            ("undocumented", "set loader-result 0x80004005", REQUEST + "-2147467259", None, refused("0x80004005")),
            # The same causes reported in a stage's completion.
            ("environment-denied", "set environment-result data-folder-denied", ENVIRONMENT + "-2147024891",
             "WebView2 user data folder is locked or not writable ({folder}): -2147024891",
             with_folder(DENIED, "{folder}")),
            ("environment-undocumented", "set environment-result 0x80004005", ENVIRONMENT + "-2147467259", None,
             ENVIRONMENT_FAILED),
            ("controller-disk-full", "set controller-result disk-full", CONTROLLER + "-2147024784",
             "Disk full for the WebView2 user data folder ({folder}): -2147024784", with_folder(DISK_FULL, "{folder}")),
            ("controller-in-use", "set controller-result data-folder-in-use", CONTROLLER + "-2147019873", None,
             CONTROLLER_FAILED),
        ]
        for name, setting, step_line, cause_line, box_text in cases:
            with self.subTest(name):
                self.setUp()
                title = f"W2 {name}"
                self.run_ = run = Run(self.desktop, f"fail-{name}", title, 640, 360, settings=[setting])
                state = self.desktop.wait_for_box(timeout=60)
                folder = self.data_folder(run)
                expected_box = box_text.replace("{folder}", folder)
                self.assertEqual(state["box"]["caption"], wine.BOX_CAPTION)
                self.assertIn(expected_box, state["box"]["texts"])
                if box_text != wine.RUNTIME_NOT_FOUND:
                    self.assertFalse([text for text in state["box"]["texts"] if "未找到 WebView2 Runtime" in text],
                                     "only a missing runtime says it was not found")
                expected_log = ["Application starting", step_line]
                if cause_line:
                    expected_log.append(cause_line.replace("{folder}", folder))
                self.assertEqual(self.messages(), expected_log, "the lines are written before the box")
                self.assertTrue(self.desktop.display.windows_named(wine.BOX_CAPTION), "the box is on the screen")

                self.desktop.dismiss_box_with_key()
                self.assertIsNone(run.client.poll(), "the client keeps running after the box")
                self.assertEqual(self.desktop.probe()["client"].size, (640, 360), "the window stays")
                self.assertFalse([line for line in run.lines() if " shows " in line], "nothing is shown")
                self.assertEqual(run.close(), 0)
                self.assertEqual(self.messages(), expected_log, "nothing more is logged")
                self.run_ = None


if __name__ == "__main__":
    unittest.main(verbosity=2)
