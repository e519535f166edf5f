"""Start-up without a WebView2 runtime: the log, the failure box, and the black window left open for the player."""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wine_harness as wine  # noqa: E402
from wine_harness import LINE  # noqa: E402
MOD_NOT_FOUND = -2147024770  # HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)
PROC_NOT_FOUND = -2147024769  # HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class StartupWithoutRuntime(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = wine.Desktop("startup").__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def setUp(self):
        log = self.desktop.log_path()
        if log:
            log.unlink()

    def messages(self):
        lines = self.desktop.log_lines()
        for line in lines:
            self.assertRegex(line, LINE)
        return [LINE.match(line).group(1) for line in lines]

    @staticmethod
    def end_client(client):
        # A failed case must not leave its window behind: the next start would only hand over to it.
        if client.poll() is None:
            client.kill()
            client.wait(timeout=10)

    def run_until_box(self, folder, cwd=None):
        client = self.desktop.start_client(folder, cwd=cwd)
        self.addCleanup(self.end_client, client)
        state = self.desktop.wait_for_box()
        return client, state

    def test_box_log_and_black_window_for_each_shape(self):
        cases = [
            # config.ini text, title, client size
            ("[Game]\nTitle=Kavri 测试\nWidth=1280\nHeight=720\n", "Kavri 测试", (1280, 720)),
            ("[Game]\nUrl=http://127.0.0.1:9/\n", "Nerit", (450, 800)),  # defaults
            ("[Game]\nTitle=\nWidth=500\nHeight=500\n", "", (500, 500)),
        ]
        for index, (config, title, client_size) in enumerate(cases):
            with self.subTest(title=title, size=client_size):
                self.setUp()
                folder = self.desktop.app_dir(f"shape{index}", config)
                client, state = self.run_until_box(folder)
                try:
                    self.check_shape_case(client, state, title, client_size)
                finally:
                    self.end_client(client)

    def check_shape_case(self, client, state, title, client_size):
        # The log: the start, then the loader's refusal with its negative code; the line precedes the box.
        self.assertEqual(self.messages(), ["Application starting",
                                           f"CreateCoreWebView2EnvironmentWithOptions failed: {MOD_NOT_FOUND}"])
        self.assertEqual(state["box"]["caption"], wine.BOX_CAPTION)
        self.assertIn(wine.RUNTIME_NOT_FOUND, state["box"]["texts"])
        self.assertIn("OK", state["box"]["texts"])
        self.assertTrue(self.desktop.display.windows_named(wine.BOX_CAPTION), "the box is on the screen")

        self.desktop.dismiss_box_with_key()
        state = self.desktop.probe()
        self.assertIsNone(client.poll(), "the client keeps running after the box")
        self.assertEqual(state["title"], title)
        self.assertEqual(state["client"].size, client_size)
        self.assertTrue(state["visible"])
        self.assertFalse(state["iconic"])

        # On the screen: one window of the outer size, its client area black.
        outer = state["outer"]
        if title:
            windows = self.desktop.display.windows_named(title)
            self.assertEqual(len(windows), 1)
            on_screen, viewable = self.desktop.display.window_info(windows[0])
            self.assertTrue(viewable)
            self.assertEqual(on_screen, outer)
        ox, oy = state["clientOrigin"]
        screen = self.desktop.display.screenshot()
        visible_right = min(ox + client_size[0], screen.width)
        visible_bottom = min(oy + client_size[1], screen.height)
        self.assertEqual(screen.count(wine.Rect(ox, oy, visible_right - ox, visible_bottom - oy), ~wine.UNPAINTED,
                                      step=7), 0, "the empty client area is black")
        # The frame around it is drawn (not black), so the black region really is the client area.
        self.assertGreater(screen.count(wine.Rect(outer.x, outer.y, outer.w, oy - outer.y), ~wine.UNPAINTED), 0)

        self.assertEqual(self.desktop.close_with_alt_f4(client), 0)
        self.assertEqual(len(self.messages()), 2, "closing logs nothing")

    def test_loader_without_the_function(self):
        folder = self.desktop.app_dir("no-export", "[Game]\nWidth=640\nHeight=360\n",
                                      [(os.environ["KAVRI_LOADER_WITHOUT_EXPORT"], "WebView2Loader.dll")])
        client, state = self.run_until_box(folder)
        self.assertEqual(self.messages(), ["Application starting",
                                           f"CreateCoreWebView2EnvironmentWithOptions failed: {PROC_NOT_FOUND}"])
        self.assertIn(wine.RUNTIME_NOT_FOUND, state["box"]["texts"])
        self.desktop.dismiss_box_with_key()
        self.assertEqual(self.desktop.close_with_alt_f4(client), 0)

    def test_loader_is_never_taken_from_the_search_path(self):
        # Decoys in the working folder and in the system folder; only a loader beside the exe may be used.
        folder = self.desktop.app_dir("search-path", "[Game]\nWidth=640\nHeight=360\n")
        working = self.desktop.work / "working-folder"
        working.mkdir(exist_ok=True)
        mark = self.desktop.work / "decoy-was-loaded"
        decoy = Path(os.environ["KAVRI_DECOY_LOADER"])
        for target in (working / "WebView2Loader.dll", self.desktop.system32() / "WebView2Loader.dll"):
            target.write_bytes(decoy.read_bytes())
        self.desktop.env["KAVRI_DECOY_MARK"] = windows_path(mark)
        try:
            # The decoys are live: a load by bare name goes through the search path, finds one, and it leaves
            # its mark.
            loaded = wine._run(["wine", str(wine.PROBE), "load", "WebView2Loader.dll"], self.desktop.env, check=False)
            self.assertIn(b'"loaded":true', loaded.stdout)
            self.assertTrue(mark.exists(), "the decoy marks a load")
            mark.unlink()
            client, state = self.run_until_box(folder, cwd=working)
        finally:
            del self.desktop.env["KAVRI_DECOY_MARK"]
            (self.desktop.system32() / "WebView2Loader.dll").unlink()
        self.assertEqual(self.messages(), ["Application starting",
                                           f"CreateCoreWebView2EnvironmentWithOptions failed: {MOD_NOT_FOUND}"])
        self.assertFalse(mark.exists(), "a WebView2Loader.dll off the exe's folder was loaded")
        self.desktop.dismiss_box_with_key()
        self.assertEqual(self.desktop.close_with_alt_f4(client), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
