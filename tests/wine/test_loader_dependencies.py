"""Where the DLLs that WebView2Loader.dll itself needs may come from: its own folder (beside the exe) and System32,
never the working folder. A fixture loader imports a DLL of its own that marks every load."""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).parent))
import wine_harness as wine  # noqa: E402

LOADER = Path(os.environ["KAVRI_LOADER_WITH_DEPENDENCY"])
DEPENDENCY = Path(os.environ["KAVRI_LOADER_DEPENDENCY"])
PLANTED_IPHLPAPI = Path(os.environ["KAVRI_PLANTED_IPHLPAPI"])
REFUSED = -2147467259  # E_FAIL: the fixture loader's refusal, once it runs
MOD_NOT_FOUND = -2147024770  # the loader could not be loaded: its dependency was not found


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


class LoaderDependencies(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = wine.Desktop("loader-dependencies").__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def messages(self):
        return [line.split(" ", 2)[2] for line in self.desktop.log_lines()]

    def test_the_loaders_own_dlls_come_from_its_folder_only(self):
        mark = self.desktop.work / "dependency-was-loaded"
        cases = [
            # name, dependency beside the loader, dependency in the working folder, the log's code, loaded from
            ("beside the loader", True, False, REFUSED, "apps\\beside-the-loader\\KavriLoaderDependency.dll"),
            ("only in the working folder", False, True, MOD_NOT_FOUND, None),
            ("in both", True, True, REFUSED, "apps\\in-both\\KavriLoaderDependency.dll"),
        ]
        self.desktop.env["KAVRI_DECOY_MARK"] = windows_path(mark)
        self.addCleanup(self.desktop.env.pop, "KAVRI_DECOY_MARK", None)
        for name, beside, in_working, code, loaded_from in cases:
            with self.subTest(name):
                log = self.desktop.log_path()
                if log:
                    log.unlink()
                mark.unlink(missing_ok=True)
                extra = [(LOADER, "WebView2Loader.dll")]
                if beside:
                    extra.append((DEPENDENCY, "KavriLoaderDependency.dll"))
                folder = self.desktop.app_dir(name.replace(" ", "-"), "[Game]\nWidth=640\nHeight=360\n", extra)
                working = self.desktop.work / f"working-{name.replace(' ', '-')}"
                working.mkdir(exist_ok=True)
                (working / "KavriLoaderDependency.dll").unlink(missing_ok=True)
                if in_working:
                    (working / "KavriLoaderDependency.dll").write_bytes(DEPENDENCY.read_bytes())
                client = self.desktop.start_client(folder, cwd=working)
                self.desktop.wait_for_box(timeout=60)
                self.assertEqual(self.messages(), ["Application starting",
                                                   f"CreateCoreWebView2EnvironmentWithOptions failed: {code}"])
                if loaded_from:
                    self.assertTrue(mark.exists())
                    self.assertTrue(mark.read_bytes().decode("utf-16-le").endswith(loaded_from),
                                    mark.read_bytes().decode("utf-16-le"))
                else:
                    self.assertFalse(mark.exists(), "a DLL from the working folder ran in the client")
                self.desktop.dismiss_box_with_key()
                self.assertEqual(self.desktop.close_with_alt_f4(client), 0)

    def test_the_exes_own_dlls_never_come_from_its_folder(self):
        """IPHLPAPI.DLL (the network watch) is no KnownDLL: the exe loads it from System32 itself, so one planted in
        the install folder (per user, writable) never runs, and the game starts."""
        mark = self.desktop.work / "planted-iphlpapi-was-loaded"
        mark.unlink(missing_ok=True)
        self.desktop.env["KAVRI_PLANTED_MARK"] = windows_path(mark)
        self.addCleanup(self.desktop.env.pop, "KAVRI_PLANTED_MARK", None)
        log = self.desktop.log_path()
        if log:
            log.unlink()
        folder = self.desktop.app_dir("planted-iphlpapi", "[Game]\nWidth=640\nHeight=360\n",
                                      [(LOADER, "WebView2Loader.dll"), (DEPENDENCY, "KavriLoaderDependency.dll"),
                                       (PLANTED_IPHLPAPI, "IPHLPAPI.DLL")])
        # Wine prefers its own built-in IPHLPAPI whatever lies beside the exe; Windows searches the exe's folder first
        # for a DLL that is no KnownDLL. Native first, as Windows would.
        client = self.desktop.start_client(folder, extra_env={"WINEDLLOVERRIDES": "iphlpapi=n,b"})
        self.addCleanup(lambda: client.poll() is None and client.kill())
        self.desktop.wait_for_box(timeout=60)
        self.assertFalse(mark.exists(), "a DLL planted in the install folder ran in the client: "
                         + (mark.read_bytes().decode("utf-16-le") if mark.exists() else ""))
        self.assertEqual(self.messages(), ["Application starting",
                                           f"CreateCoreWebView2EnvironmentWithOptions failed: {REFUSED}"])
        self.desktop.dismiss_box_with_key()
        self.assertEqual(self.desktop.close_with_alt_f4(client), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
