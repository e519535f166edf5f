"""Microsoft's WebView2Loader.dll from the SDK, beside the exe as the build puts it, with no WebView2 runtime in
the prefix: the loader itself refuses, its code is logged, and the player sees the runtime-not-found box."""

import filecmp
import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wine_harness as wine  # noqa: E402
from wine_harness import LINE  # noqa: E402
FILE_NOT_FOUND = -2147024894  # HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): the loader finds no runtime
MOD_NOT_FOUND = -2147024770  # what the host reports when there is no loader at all
SDK_LOADER = Path(os.environ["KAVRI_SDK_LOADER"])


class MicrosoftLoaderWithoutRuntime(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = wine.Desktop("webview2-loader").__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def messages(self):
        lines = self.desktop.log_lines()
        for line in lines:
            self.assertRegex(line, LINE)
        return [LINE.match(line).group(1) for line in lines]

    def test_the_build_puts_the_sdk_loader_beside_the_exe(self):
        beside = wine.EXE.parent / "WebView2Loader.dll"
        self.assertTrue(beside.exists(), "no WebView2Loader.dll beside the built exe")
        self.assertTrue(filecmp.cmp(beside, SDK_LOADER, shallow=False), "the loader beside the exe is not the SDK's")
        # The x64 loader: PE machine 0x8664.
        data = beside.read_bytes()
        pe = int.from_bytes(data[0x3C:0x40], "little")
        self.assertEqual(data[pe:pe + 4], b"PE\0\0")
        self.assertEqual(int.from_bytes(data[pe + 4:pe + 6], "little"), 0x8664)

    def test_refusal_is_logged_with_the_loaders_code_and_the_box_shown(self):
        folder = self.desktop.app_dir("sdk-loader", "[Game]\nTitle=Loader test\nWidth=640\nHeight=360\n",
                                      [(wine.EXE.parent / "WebView2Loader.dll", "WebView2Loader.dll")])
        client = self.desktop.start_client(folder)
        state = self.desktop.wait_for_box(timeout=60)

        messages = self.messages()
        self.assertEqual(messages, ["Application starting",
                                    f"CreateCoreWebView2EnvironmentWithOptions failed: {FILE_NOT_FOUND}"])
        # The code is the loader's own, not the host's "no loader here".
        self.assertNotIn(str(MOD_NOT_FOUND), messages[1])
        self.assertEqual(state["box"]["caption"], wine.BOX_CAPTION)
        self.assertIn(wine.RUNTIME_NOT_FOUND, state["box"]["texts"])
        self.assertTrue(self.desktop.display.windows_named(wine.BOX_CAPTION), "the box is on the screen")

        self.desktop.dismiss_box_with_key()
        state = self.desktop.probe()
        self.assertIsNone(client.poll(), "the client keeps running after the box")
        self.assertEqual(state["title"], "Loader test")
        self.assertEqual(state["client"].size, (640, 360))
        ox, oy = state["clientOrigin"]
        self.assertEqual(self.desktop.display.screenshot().count(wine.Rect(ox, oy, 640, 360), ~wine.UNPAINTED, step=7),
                         0, "the window stays empty and black")
        self.assertEqual(self.desktop.close_with_alt_f4(client), 0)
        self.assertEqual(len(self.messages()), 2, "nothing more is logged")


if __name__ == "__main__":
    unittest.main(verbosity=2)
