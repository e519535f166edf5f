#!/usr/bin/env python3
"""The Windows installer under Wine, in a prefix and desktop of the test's own: a silent per-user install (files,
Start-menu shortcut, uninstall entry), the installed exe starting from its new place with the installed config.ini,
upgrades that keep or replace the player's config.ini and never touch the data folder, a silent uninstall that
keeps the data folder, the WebView2 runtime check with and without a bootstrapper (a test-only stand-in), and a
brand folder's title, icon and names."""

import glob
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

import numpy

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "wine"))
from wine_harness import Desktop, Rect, near, wait_until  # noqa: E402

SETUP = Path(os.environ.get("KAVRI_SETUP", ""))
SETUPS = Path(os.environ.get("KAVRI_SETUPS", ""))
WINDOW_TEXTS = Path(os.environ.get("KAVRI_WINDOW_TEXTS", ""))
VERSION = os.environ.get("KAVRI_VERSION", "")
NEXT_VERSION = os.environ.get("KAVRI_NEXT_VERSION", "")
AFTER_NEXT_VERSION = os.environ.get("KAVRI_AFTER_NEXT_VERSION", "")
SOURCE = Path(os.environ.get("KAVRI_SOURCE_DIR", "."))
WEBVIEW2_SDK = os.environ.get("KAVRI_WEBVIEW2_SDK", "")
WINDRES = os.environ.get("KAVRI_WINDRES", "x86_64-w64-mingw32-windres")
EXE = Path(os.environ.get("KAVRI_EXE", ""))
SIGNING_CERT = os.environ.get("KAVRI_SIGNING_CERT", "")
CLIENT_DOUBLE = Path(os.environ.get("KAVRI_CLIENT_DOUBLE", ""))
# The installer's and the uninstaller's exit codes (packaging/windows/installer.nsi).
EXIT_CANCELLED = 1
EXIT_FILE_ERROR = 2
EXIT_CLIENT_RUNNING = 3
EXIT_RUNTIME_MISSING = 4
BRAND_FIXTURE = Path(__file__).resolve().parent / "brand"

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\KavriGameClient"
RUNTIME_GUID = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
RUNTIME_USER_KEY = rf"HKCU\Software\Microsoft\EdgeUpdate\Clients\{RUNTIME_GUID}"
RUNTIME_MACHINE_KEY = rf"HKLM\Software\Wow6432Node\Microsoft\EdgeUpdate\Clients\{RUNTIME_GUID}"
PROGRAM_FILES = ("KavriGameClient.exe", "WebView2Loader.dll", "config.ini", "config.ini.installed", "uninstall.exe",
                 "setup.log")


def run_out(args, env, timeout=180, cwd=None):
    # Files, not pipes: Wine's services inherit the handles and would keep a pipe open.
    with tempfile.TemporaryFile() as out:
        code = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                              timeout=timeout, cwd=cwd).returncode
        out.seek(0)
        return code, out.read().decode("utf-8", errors="replace")


class InstallerDesktop(Desktop):
    """The harness's desktop, plus the places and keys an installed copy lives in."""

    def user_dir(self):
        return Path(glob.glob(str(self.prefix / "drive_c/users/*/AppData"))[0]).parent

    def install_dir(self):
        return self.user_dir() / "AppData/Local/Programs/KavriGameClient"

    def data_dir(self):
        return self.user_dir() / "AppData/Local/KavriGameClient"

    def start_menu(self):
        return self.user_dir() / "AppData/Roaming/Microsoft/Windows/Start Menu/Programs"

    def desktop_folder(self):
        return self.user_dir() / "Desktop"

    def wine(self, *args, timeout=180, extra_env=None):
        # A UTF-8 locale, so that what Windows programs print (reg's values) reaches us as UTF-8.
        env = dict(self.env, LANG="C.UTF-8", LC_ALL="C.UTF-8", **(extra_env or {}))
        return run_out(["wine", *[str(a) for a in args]], env, timeout=timeout)

    def install(self, setup, *options, extra_env=None, expected=None):
        """Installs silently. The exit code expected is 0, or 4 where no WebView2 Runtime is registered (as in
        this prefix, unless a test registers one): the program is installed, and the operator learns it cannot run."""
        if expected is None:
            expected = 0 if self.runtime_registered() else EXIT_RUNTIME_MISSING
        code, out = self.wine(setup, "/S", *options, extra_env=extra_env)
        if code != expected:
            raise AssertionError(f"{setup.name} /S ended with {code}, not {expected}: {out}")

    def runtime_registered(self):
        """Whether a WebView2 Runtime version other than 0.0.0.0 is registered for the machine or the user."""
        versions = [(self.registry(key) or {}).get("pv", ("", ""))[1] for key in (RUNTIME_USER_KEY, RUNTIME_MACHINE_KEY)]
        return any(v not in ("", "0.0.0.0") for v in versions)

    def registry(self, key):
        """{value name: (type, data)} of a key, read from `reg export` (UTF-16, so any text survives); None when
        there is no such key. Types: "REG_SZ" with the text, "REG_DWORD" with the number."""
        exported = self.work / "exported.reg"
        exported.unlink(missing_ok=True)
        code, _ = self.wine("reg", "export", key, exported, "/y")
        if code != 0 or not exported.exists():
            return None
        values = {}
        for line in exported.read_bytes().decode("utf-16").splitlines():
            text = re.fullmatch(r'"((?:[^"\\]|\\.)*)"="((?:[^"\\]|\\.)*)"', line)
            dword = re.fullmatch(r'"((?:[^"\\]|\\.)*)"=dword:([0-9a-fA-F]{8})', line)
            unescape = lambda v: re.sub(r"\\(.)", r"\1", v)  # noqa: E731
            if text:
                values[unescape(text.group(1))] = ("REG_SZ", unescape(text.group(2)))
            elif dword:
                values[unescape(dword.group(1))] = ("REG_DWORD", int(dword.group(2), 16))
        return values

    def set_runtime_version(self, key, version):
        if version is None:
            self.wine("reg", "delete", key, "/f")
        else:
            code, out = self.wine("reg", "add", key, "/v", "pv", "/t", "REG_SZ", "/d", version, "/f")
            assert code == 0, out

    def top_level_windows(self):
        code, out = self.wine(WINDOW_TEXTS, timeout=60)
        return [json.loads(line) for line in out.splitlines() if line.startswith("{")] if code == 0 else []

    def uninstall_quietly(self, expect_done=True):
        """Runs the uninstall entry's quiet uninstall string, as a deployment tool would; returns its exit code."""
        command = self.registry(UNINSTALL_KEY)["QuietUninstallString"][1]
        match = re.fullmatch(r'"([^"]+)"\s+(.*)', command)
        assert match, command
        code, _ = self.wine(match.group(1), *match.group(2).split())
        if expect_done:
            self.test.assertEqual(code, 0, "the quiet uninstall failed")
            # It returns once it is done, but for its own file: the folder goes a moment later.
            self.test.assertIsNone(self.registry(UNINSTALL_KEY), "the entry is still there after the uninstall")
            self.test.assertFalse((self.install_dir() / "KavriGameClient.exe").exists())
            wait_until(lambda: not self.install_dir().exists(), timeout=30, what="the uninstaller's own file to go")
        return code

    def start_client_double(self, *options):
        """A running client that will not close (tests/package/client_double.c); returns once it holds the mutex."""
        ready = self.work / "client-double-ready"
        ready.unlink(missing_ok=True)
        env = dict(self.env, KAVRI_CLIENT_DOUBLE_READY="Z:" + str(ready).replace("/", "\\"))
        double = subprocess.Popen(["wine", str(CLIENT_DOUBLE), *options], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        self.clients.append(double)
        wait_until(lambda: ready.exists(), timeout=30, what="the client double to hold the mutex")
        return double

    def walk_to_install(self, buttons=("&Next >", "&Install"), setup=None):
        """Takes a running interactive installer (the process `setup`, when given) past its components and folder
        pages (Install pressed)."""
        for button in buttons:
            try:
                page = wait_until(lambda: self.window_with(button), timeout=60,
                                  what=f"the installer page with {button}")
            except AssertionError as failure:
                raise AssertionError(f"{failure}; {self.what_is_shown(setup)}") from None
            self.display.key(self.x_window(page), "Return")

    def what_is_shown(self, program=None):
        """For a wait that failed: whether `program` still runs, the windows Windows lists and X's, and where a
        screenshot of the screen was left."""
        shot = self.work / "failure.png"
        try:
            self.display.screenshot().save_png(shot)
        except Exception as error:  # the report goes out all the same
            shot = f"none ({error})"
        state = "running" if program is None or program.poll() is None else f"ended with {program.returncode}"
        x_names = self.display.run("xdotool", "search", "--name", ".", "getwindowname", "%@", check=False)
        return (f"the program {state}; Windows lists {self.top_level_windows()}; X shows {x_names.splitlines()}; "
                f"screenshot: {shot}")

    def x_window(self, page):
        """The X window of a top-level window that window_texts listed."""
        # xdotool matches names as X's WM_NAME, where a translated caption may not read back: the ASCII part.
        ascii_part = max(re.findall(r"[ -~]+", page["caption"]), key=len).strip()

        def x_windows():
            found = self.display.windows_named(page["caption"])
            if found or ascii_part == page["caption"].strip():
                return found
            out = self.display.run("xdotool", "search", "--onlyvisible", "--name", re.escape(ascii_part),
                                   check=False)
            return [int(w) for w in out.split()]
        shown = self.display.run("xdotool", "search", "--name", ".", "getwindowname", "%@", check=False)
        return wait_until(x_windows, what=f"the X window of {page} among {shown}")[0]

    def window_with(self, text, button=None):
        """The top-level window one of whose controls says `text` (and has a `button`), or None."""
        return next((w for w in self.top_level_windows()
                     if any(text in t for t in w["texts"]) and (button is None or button in w["texts"])), None)

    def program_state(self):
        """What an install consists of: the program folder's files (bytes) and the uninstall entry."""
        folder = self.install_dir()
        files = {p.name: p.read_bytes() for p in folder.iterdir() if p.is_file()} if folder.exists() else None
        return files, self.registry(UNINSTALL_KEY)


# The brand build also takes its version from the command line, as an operator's release does.
BRAND_VERSION = "2.3.4"
# tests/package/brand/brand.ini's names: the company's quotes, & and $ are text wherever it goes.
BRAND_PRODUCT = "Nerit Brand Test 品牌"
BRAND_COMPANY = 'Brand "Test" & Co. ${HOME} $1'
BRAND_HOMEPAGE = "https://brand-test.example/game"
# The colour of tests/package/brand/finish.png.
FINISH_TEAL = (0x12, 0xA0, 0x80)
_brand_builds = {}
# A second operator's brand with its own AppId, which installs beside ours.
SECOND_APP_ID = "NeritSecond"
SECOND_TITLE = "Second brand 第二"


def brand_build(app_id=None):
    """A Windows build of tests/package/brand (with the test's own config.ini) at BRAND_VERSION, made once; with
    `app_id`, the same brand with that AppId and the title SECOND_TITLE."""
    if app_id not in _brand_builds:
        work = Path(os.environ["KAVRI_WINE_WORK"])
        suffix = f"-{app_id}" if app_id else ""
        brand = work / f"brand-source{suffix}"
        shutil.rmtree(brand, ignore_errors=True)
        shutil.copytree(BRAND_FIXTURE, brand)
        title = SECOND_TITLE if app_id else "Brand Test 品牌 game"
        (brand / "config.ini").write_text(f"[Game]\nUrl=http://127.0.0.1:9/h5/site/\nTitle={title}\n", encoding="utf-8")
        if app_id:
            with open(brand / "brand.ini", "a", encoding="utf-8") as ini:
                ini.write(f"AppId={app_id}\n")
        build = work / f"brand-build{suffix}"
        for step in (["cmake", "-S", SOURCE, "-B", build, "-G", "Ninja", "--fresh",
                      f"-DCMAKE_TOOLCHAIN_FILE={SOURCE}/cmake/mingw-w64.cmake", "-DCMAKE_BUILD_TYPE=Release",
                      "-DBUILD_TESTING=OFF", f"-DWEBVIEW2_SDK_DIR={WEBVIEW2_SDK}", f"-DKAVRI_BRAND_DIR={brand}",
                      f"-DKAVRI_VERSION={BRAND_VERSION}"],
                     ["cmake", "--build", build, "-j", "4", "--target", "kavri_installer"]):
            code, out = run_out([str(a) for a in step], dict(os.environ), timeout=900)
            if code != 0:
                raise AssertionError(f"{step} ended with {code}: {out}")
        _brand_builds[app_id] = build
    return _brand_builds[app_id]


def manifest_version(binary):
    """The version of the application manifest's assemblyIdentity (the manifest is stored as its own text)."""
    match = re.search(rb'<assemblyIdentity [^>]*version="([0-9.]+)"', Path(binary).read_bytes())
    return match.group(1).decode() if match else None


def version_strings(binary):
    """The StringFileInfo values and the FILEVERSION of a PE file, read back with windres."""
    out = subprocess.run([WINDRES, "-i", str(binary), "-O", "rc"], capture_output=True, check=True).stdout.decode()
    values = {}
    for name, wide, text in re.findall(r'VALUE "(\w+)", (L?)"((?:[^"]|"")*)"', out):
        if wide:
            text = re.sub(r"\\x([0-9a-fA-F]{4})", lambda m: chr(int(m.group(1), 16)), text)
        values[name] = text.replace('""', '"')
    values["FILEVERSION"] = re.search(r"FILEVERSION (\d+), (\d+), (\d+), (\d+)", out).groups()
    return values


def coff_symbol_count(binary):
    """NumberOfSymbols of a PE file's COFF header: 0 once it is stripped."""
    data = Path(binary).read_bytes()
    header = struct.unpack_from("<I", data, 0x3C)[0] + 4  # after "PE\0\0"
    return struct.unpack_from("<I", data, header + 12)[0]


def certificate_table_size(binary):
    """Size of a PE32+ file's certificate table (its Authenticode signatures): 0 when it is unsigned."""
    data = Path(binary).read_bytes()
    optional_header = struct.unpack_from("<I", data, 0x3C)[0] + 24
    assert struct.unpack_from("<H", data, optional_header)[0] == 0x20B, f"{binary} is no PE32+ file"
    return struct.unpack_from("<II", data, optional_header + 112 + 4 * 8)[1]


def ini_title(path):
    return re.search(r"^Title=(.*)$", path.read_text(encoding="utf-8"), flags=re.M).group(1)


def lnk_target_mentions(lnk, path_end):
    data = lnk.read_bytes()
    return path_end.encode("ascii") in data or path_end.encode("utf-16-le") in data


class InstallerTest(unittest.TestCase):
    def desktop(self, name):
        desktop = InstallerDesktop(name)
        desktop.test = self
        desktop.__enter__()
        self.addCleanup(desktop.__exit__, None, None, None)
        return desktop

    def start_and_read_title(self, desktop, icon=None, wide_icon=False):
        """Starts the installed exe from its folder and returns its window's title; without a WebView2 runtime its
        start-up box shows first. With `icon`, the window's icon on the screen must be of that colour."""
        client, state = desktop.start_past_box(desktop.install_dir())
        if icon:
            window = wait_until(lambda: desktop.display.windows_named(state["title"]), what="the main window on X")[0]
            out = desktop.display.run("xprop", "-id", str(window), "-f", "_NET_WM_ICON", "32c", " = $0+\n",
                                      "_NET_WM_ICON")
            numbers = [int(n) for n in re.findall(r"\d+", out.split("=", 1)[1])]
            width, height = numbers[0], numbers[1]
            argb = numbers[2 + (height // 2) * width + width // 2]
            rgb = ((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF)
            self.assertTrue(all(abs(a - b) <= 24 for a, b in zip(rgb, icon)), f"the window icon's centre is {rgb}")
            if wide_icon:
                top = numbers[2 + (height // 8) * width + width // 2]
                self.assertEqual(top >> 24, 0, "a wide artwork is centred on the square icon, not squashed")
        self.assertEqual(desktop.close_with_alt_f4(client), 0)
        return state["title"]

    def test_version_resources_carry_the_one_version(self):
        cases = [
            # (file, the values it must carry)
            (EXE, {"FileVersion": VERSION, "ProductVersion": VERSION, "ProductName": "KavriGameClient",
                   "FileDescription": "KavriGameClient", "OriginalFilename": "KavriGameClient.exe",
                   "CompanyName": "Kavri"}),
            (SETUP, {"FileVersion": VERSION, "ProductVersion": VERSION, "ProductName": "KavriGameClient",
                     "CompanyName": "Kavri"}),
            # -DKAVRI_VERSION overrides the project's version in the exe, the installer and its file name.
            (brand_build() / "KavriGameClient.exe", {"FileVersion": BRAND_VERSION, "ProductVersion": BRAND_VERSION,
                                                     "ProductName": BRAND_PRODUCT, "CompanyName": BRAND_COMPANY}),
            # The setup is named after the brand's product.
            (brand_build() / "dist" / f"{BRAND_PRODUCT}-{BRAND_VERSION}-setup.exe",
             {"FileVersion": BRAND_VERSION, "ProductVersion": BRAND_VERSION, "ProductName": BRAND_PRODUCT,
              "CompanyName": BRAND_COMPANY, "LegalCopyright": f"Copyright {BRAND_COMPANY}"}),
        ]
        self.assertEqual(SETUP.name, f"KavriGameClient-{VERSION}-setup.exe")
        for binary, expected in cases:
            with self.subTest(binary=binary.name):
                values = version_strings(binary)
                self.assertEqual({k: values.get(k) for k in expected}, expected)
                self.assertEqual(values["FILEVERSION"], tuple(expected["FileVersion"].split(".")) + ("0",))
                if binary.name == "KavriGameClient.exe":
                    self.assertEqual(manifest_version(binary), expected["FileVersion"] + ".0")

    def test_install_start_upgrade_uninstall(self):
        desktop = self.desktop("lifecycle")
        desktop.install(SETUP)
        folder = desktop.install_dir()
        for name in PROGRAM_FILES:
            self.assertTrue((folder / name).is_file(), f"{name} is installed")
        self.assertEqual((folder / "config.ini").read_bytes(),
                         (SOURCE / "resources/config.ini.example").read_bytes())
        self.assertEqual((folder / "WebView2Loader.dll").read_bytes(),
                         (Path(WEBVIEW2_SDK) / "build/native/x64/WebView2Loader.dll").read_bytes())
        shortcut = desktop.start_menu() / "KavriGameClient.lnk"
        self.assertTrue(shortcut.is_file(), "the Start-menu shortcut is named after the product")
        self.assertTrue(lnk_target_mentions(shortcut, r"Programs\KavriGameClient\KavriGameClient.exe"))
        self.assertFalse((desktop.desktop_folder() / "KavriGameClient.lnk").exists(), "no desktop shortcut unasked")

        entry = desktop.registry(UNINSTALL_KEY)
        self.assertIsNotNone(entry, "the uninstall entry is under the user's Uninstall key")
        self.assertEqual(entry["DisplayName"][1], "KavriGameClient")
        self.assertEqual(entry["DisplayVersion"][1], VERSION)
        self.assertEqual(entry["Publisher"][1], "Kavri")
        self.assertNotIn("URLInfoAbout", entry, "no homepage of ours")
        self.assertTrue(entry["DisplayIcon"][1].endswith(r"\KavriGameClient.exe,0"), entry["DisplayIcon"])
        # _?=: the uninstaller runs in place, so whoever starts it waits for it and gets its exit code.
        location = entry["InstallLocation"][1]
        self.assertEqual(entry["QuietUninstallString"][1], f'"{location}\\uninstall.exe" /S _?={location}')
        self.assertEqual(entry["UninstallString"][1], f'"{location}\\uninstall.exe" _?={location}')
        self.assertEqual(entry["EstimatedSize"][0], "REG_DWORD")
        size_kib = entry["EstimatedSize"][1]
        actual_kib = sum((folder / name).stat().st_size for name in PROGRAM_FILES) // 1024
        self.assertLessEqual(abs(size_kib - actual_kib), len(PROGRAM_FILES), (size_kib, actual_kib))

        # The player's own settings, and a save in the data folder.
        (folder / "config.ini").write_text("[Game]\nUrl=http://127.0.0.1:9/h5/site/\nTitle=Player's own 玩家\n",
                                           encoding="utf-8")
        self.assertEqual(self.start_and_read_title(desktop), "Player's own 玩家",
                         "the installed exe reads the installed config.ini")
        save = desktop.data_dir() / "WebView2" / "save.dat"
        save.parent.mkdir(parents=True, exist_ok=True)
        save.write_bytes(b"level 7")
        log_before = (desktop.data_dir() / "client.log").read_bytes()

        # An upgrade whose build keeps the player's config.ini.
        desktop.install(SETUPS / "upgrade-keep-setup.exe")
        self.assertEqual(desktop.registry(UNINSTALL_KEY)["DisplayVersion"][1], NEXT_VERSION)
        self.assertEqual(ini_title(folder / "config.ini"), "Player's own 玩家")
        # An upgrade whose build brings the operator's config.ini.
        desktop.install(SETUPS / "upgrade-replace-setup.exe")
        self.assertEqual(desktop.registry(UNINSTALL_KEY)["DisplayVersion"][1], AFTER_NEXT_VERSION)
        self.assertEqual(ini_title(folder / "config.ini"), "Upgraded by the operator 升级")
        self.assertEqual(len(glob.glob(str(desktop.install_dir().parent / "*"))), 1, "upgraded in place")
        self.assertEqual(save.read_bytes(), b"level 7", "upgrades never touch the data folder")
        self.assertEqual((desktop.data_dir() / "client.log").read_bytes(), log_before)
        self.assertEqual(self.start_and_read_title(desktop), "Upgraded by the operator 升级")

        desktop.uninstall_quietly()
        self.assertFalse(folder.exists(), "the program folder is gone")
        self.assertFalse(shortcut.exists(), "the Start-menu shortcut is gone")
        self.assertEqual(save.read_bytes(), b"level 7", "the data folder and its save stay")
        self.assertTrue((desktop.data_dir() / "client.log").is_file())

    def test_installed_exe_is_stripped_and_the_build_keeps_its_symbols(self):
        desktop = self.desktop("stripped")
        desktop.install(SETUP)
        installed = desktop.install_dir() / "KavriGameClient.exe"
        cases = [
            # (exe, stripped)
            (installed, True),
            (EXE, False),
        ]
        for exe, stripped in cases:
            with self.subTest(exe=str(exe)):
                self.assertEqual(coff_symbol_count(exe) == 0, stripped, coff_symbol_count(exe))
        self.assertLess(installed.stat().st_size, EXE.stat().st_size * 0.7)
        self.assertEqual(version_strings(installed), version_strings(EXE), "stripping keeps the resources")

    @unittest.skipUnless(SIGNING_CERT and shutil.which("osslsigncode"), "the signed test installer needs osslsigncode")
    def test_signing_signs_the_setup_the_exe_and_the_uninstaller_and_nothing_without_it(self):
        desktop = self.desktop("signing")
        cases = [
            # (setup, signed)
            (SETUPS / "signed-setup.exe", True),
            (SETUP, False),
        ]
        for setup, signed in cases:
            desktop.install(setup)
            for binary in (setup, desktop.install_dir() / "KavriGameClient.exe", desktop.install_dir() / "uninstall.exe"):
                with self.subTest(setup=setup.name, binary=binary.name):
                    if signed:
                        code, out = run_out(["osslsigncode", "verify", "-CAfile", SIGNING_CERT, "-in", str(binary)],
                                            dict(os.environ), timeout=60)
                        self.assertEqual(code, 0, out)
                        self.assertIn("Signature verification: ok", out)
                    else:
                        self.assertEqual(certificate_table_size(binary), 0, "signed without KAVRI_SIGN_COMMAND")
            desktop.uninstall_quietly()

    def test_sign_file_passes_any_file_name_as_one_word(self):
        work = Path(os.environ["KAVRI_WINE_WORK"]) / "sign-file"
        shutil.rmtree(work, ignore_errors=True)
        work.mkdir(parents=True)
        cases = [
            # (words of the signing command, one a line; what the file holds afterwards)
            (["sh", "-c", 'printf " signed" >>"$1"', "sh", "{file}"], b"exe signed"),
            (["sh", "-c", 'cat "$1" >"$2" && printf " copy" >>"$2"', "sh", "{file}", "{signed}"], b"exe copy"),
        ]
        for name in ("plain.exe", "a space.exe", 'a "quote.exe', "it's.exe", "$(touch pwned).exe", "a&b;c.exe"):
            for words, expected in cases:
                with self.subTest(name=name, words=words[-1]):
                    (work / "words.txt").write_text("\n".join(words) + "\n", encoding="utf-8")
                    target = work / name
                    target.write_bytes(b"exe")
                    code, out = run_out(["bash", str(SOURCE / "scripts/sign-file"), str(work / "words.txt"),
                                         str(target)], dict(os.environ), timeout=60, cwd=work)
                    self.assertEqual(code, 0, out)
                    self.assertEqual(target.read_bytes(), expected)
        self.assertFalse((work / "pwned").exists(), "a file name was run as a command")
        code, out = run_out(["bash", str(SOURCE / "scripts/sign-file"), str(work / "words.txt"),
                             str(work / "missing.exe")], dict(os.environ), timeout=60)
        self.assertNotEqual(code, 0, "a missing file is no success")

    @unittest.skipUnless(shutil.which("cmake"), "cmake is needed to configure")
    def test_configure_refuses_a_sign_command_that_is_unsafe_or_signs_nothing(self):
        cases = [
            # (KAVRI_SIGN_COMMAND, what configure says)
            ("osslsigncode sign -pkcs12 op.p12 -pass secret -in {file} -out {signed}", "gives a password (-pass)"),
            ("signtool sign /f op.pfx /p secret {file}", "gives a password (/p)"),
            ("osslsigncode sign -pkcs12 op.p12 -in in.exe -out out.exe", "has no {file}"),
        ]
        for command, message in cases:
            with self.subTest(command=command):
                build = Path(os.environ["KAVRI_WINE_WORK"]) / "sign-configure"
                code, out = run_out(["cmake", "-S", str(SOURCE), "-B", str(build), "-G", "Ninja", "--fresh",
                                     f"-DCMAKE_TOOLCHAIN_FILE={SOURCE}/cmake/mingw-w64.cmake", "-DBUILD_TESTING=OFF",
                                     f"-DWEBVIEW2_SDK_DIR={WEBVIEW2_SDK}", f"-DKAVRI_SIGN_COMMAND={command}"],
                                    dict(os.environ), timeout=300)
                self.assertNotEqual(code, 0, out)
                self.assertIn(message, " ".join(out.split()))

    def test_a_running_client_closes_for_an_upgrade_and_an_uninstall(self):
        desktop = self.desktop("running-client")
        desktop.install(SETUP)
        folder = desktop.install_dir()
        window_ini = desktop.data_dir() / "window.ini"
        cases = [
            # (what the operator runs while the player plays)
            "upgrade",
            "uninstall",
        ]
        for action in cases:
            with self.subTest(action=action):
                client, _ = desktop.start_past_box(folder)
                window_ini.unlink(missing_ok=True)
                exe_time = (folder / "KavriGameClient.exe").stat().st_mtime_ns
                if action == "upgrade":
                    desktop.install(SETUPS / "upgrade-keep-setup.exe")
                    self.assertEqual(desktop.registry(UNINSTALL_KEY)["DisplayVersion"][1], NEXT_VERSION)
                    self.assertGreater((folder / "KavriGameClient.exe").stat().st_mtime_ns, exe_time,
                                       "the exe was replaced")
                else:
                    desktop.uninstall_quietly()
                self.assertEqual(client.wait(timeout=30), 0, "the client ended by itself")
                self.assertTrue(window_ini.is_file(), "the client's own close ran (it kept the window's place)")

    @unittest.skipUnless(CLIENT_DOUBLE.is_file(), "the client double is not built")
    def test_a_client_that_stays_stops_setup_and_uninstall_before_they_change_anything(self):
        desktop = self.desktop("client-stays")
        desktop.install(SETUP)
        before = desktop.program_state()
        cases = [
            # (the double's option: found by its window or by its mutex alone, what the operator runs)
            ((), "upgrade"),
            (("mutex-only",), "upgrade"),
            ((), "uninstall"),
            (("mutex-only",), "uninstall"),
        ]
        for options, action in cases:
            with self.subTest(options=options, action=action):
                double = desktop.start_client_double(*options)
                started = time.monotonic()
                if action == "upgrade":
                    code, _ = desktop.wine(SETUPS / "upgrade-keep-setup.exe", "/S")
                else:
                    code = desktop.uninstall_quietly(expect_done=False)
                waited = time.monotonic() - started
                self.assertEqual(code, EXIT_CLIENT_RUNNING)
                self.assertEqual(desktop.program_state(), before, "nothing changed")
                self.assertTrue(5 <= waited <= 60, f"it waited a bounded time for the client: {waited:.1f} s")
                self.assertIsNone(double.poll(), "the client was asked, never killed")
                double.kill()
                double.wait(timeout=30)

    @unittest.skipUnless(CLIENT_DOUBLE.is_file(), "the client double is not built")
    def test_interactively_a_client_that_stays_offers_retry_and_cancel(self):
        desktop = self.desktop("client-stays-interactive")
        desktop.install(SETUP)
        before = desktop.program_state()
        double = desktop.start_client_double()
        setup = subprocess.Popen(["wine", str(SETUPS / "upgrade-keep-setup.exe")], env=desktop.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        desktop.clients.append(setup)
        desktop.walk_to_install()
        box = wait_until(lambda: desktop.window_with("is still running", "Cancel"), timeout=60,
                         what="the message that the client is still running")
        self.assertIn("&Retry", box["texts"])
        self.assertIn("Close KavriGameClient, then click Retry", "\n".join(box["texts"]))
        x_box = wait_until(lambda: desktop.display.windows_named(box["caption"]), what="the message on the screen")[-1]
        desktop.display.key(x_box, "Escape")
        self.assertEqual(setup.wait(timeout=60), EXIT_CLIENT_RUNNING)
        self.assertEqual(desktop.program_state(), before, "Cancel changed nothing")
        self.assertIsNone(double.poll())

    def test_a_file_error_stops_with_exit_code_2(self):
        cases = [
            # (what the operator runs, the program file that a folder of the same name stands in the way of)
            ("upgrade", "WebView2Loader.dll"),
            ("uninstall", "config.ini"),
        ]
        for action, blocked in cases:
            with self.subTest(action=action, blocked=blocked):
                desktop = self.desktop(f"file-error-{action}")
                desktop.install(SETUP)
                target = desktop.install_dir() / blocked
                target.unlink()
                (target / "inside").mkdir(parents=True)
                if action == "upgrade":
                    code, _ = desktop.wine(SETUPS / "upgrade-keep-setup.exe", "/S")
                    self.assertEqual(code, EXIT_FILE_ERROR)
                    self.assertEqual(desktop.registry(UNINSTALL_KEY)["DisplayVersion"][1], VERSION,
                                     "the entry does not claim the new version")
                else:
                    code = desktop.uninstall_quietly(expect_done=False)
                    self.assertEqual(code, EXIT_FILE_ERROR)
                    self.assertIsNotNone(desktop.registry(UNINSTALL_KEY), "the entry stays for another try")
                    self.assertTrue((desktop.install_dir() / "uninstall.exe").is_file())
                    self.assertTrue((desktop.start_menu() / "KavriGameClient.lnk").is_file())

    def test_a_downgrade_is_asked_interactively_and_logged_when_silent(self):
        cases = [
            # (how the older setup runs, what the player answers)
            ("silent", None),
            ("interactive", "No"),
        ]
        for mode, answer in cases:
            with self.subTest(mode=mode, answer=answer):
                desktop = self.desktop(f"downgrade-{mode}")
                desktop.install(SETUPS / "upgrade-replace-setup.exe")
                exe = (desktop.install_dir() / "KavriGameClient.exe").read_bytes()
                if mode == "silent":
                    desktop.install(SETUP)
                    self.assertEqual(desktop.registry(UNINSTALL_KEY)["DisplayVersion"][1], VERSION)
                    log = (desktop.install_dir() / "setup.log").read_text().splitlines()
                    self.assertEqual(log, [f"installed {AFTER_NEXT_VERSION} (silent)",
                                           f"downgraded {AFTER_NEXT_VERSION} to {VERSION} (silent)"])
                    continue
                setup = subprocess.Popen(["wine", str(SETUP)], env=desktop.env, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
                desktop.clients.append(setup)
                box = wait_until(lambda: desktop.window_with("which is newer", "&No"), timeout=60,
                                 what="the question whether to downgrade")
                self.assertIn(f"KavriGameClient {AFTER_NEXT_VERSION} is installed, which is newer than this {VERSION}",
                              "\n".join(box["texts"]))
                x_box = wait_until(lambda: desktop.display.windows_named(box["caption"]),
                                   what="the question on screen")[-1]
                desktop.display.key(x_box, "n")
                self.assertEqual(setup.wait(timeout=60), EXIT_CANCELLED)
                self.assertEqual(desktop.registry(UNINSTALL_KEY)["DisplayVersion"][1], AFTER_NEXT_VERSION)
                self.assertEqual((desktop.install_dir() / "KavriGameClient.exe").read_bytes(), exe)

    def test_install_upgrade_and_uninstall_leave_nothing_in_temp(self):
        cases = [
            # (how the operator uninstalls)
            "the entry's quiet uninstall",
            # Without _?= NSIS runs a copy of the uninstaller from Temp and returns at once.
            "uninstall.exe /S",
        ]
        for how in cases:
            with self.subTest(how=how):
                desktop = self.desktop(f"temp-{cases.index(how)}")
                temp_folders = [desktop.user_dir() / "AppData/Local/Temp", desktop.user_dir() / "Temp",
                                desktop.prefix / "drive_c/windows/temp"]

                def temp_entries():
                    return sorted(str(p) for folder in temp_folders if folder.exists() for p in folder.iterdir())
                before = temp_entries()
                desktop.install(SETUP)
                desktop.install(SETUPS / "upgrade-keep-setup.exe")
                self.assertEqual((desktop.install_dir() / "setup.log").read_text().splitlines(),
                                 [f"installed {VERSION} (silent)", f"upgraded {VERSION} to {NEXT_VERSION} (silent)"])
                if how == "uninstall.exe /S":
                    code, _ = desktop.wine(desktop.install_dir() / "uninstall.exe", "/S")
                    self.assertEqual(code, 0)
                    wait_until(lambda: not desktop.install_dir().exists(), timeout=30, what="the folder to go")
                else:
                    desktop.uninstall_quietly()
                wait_until(lambda: temp_entries() == before, timeout=30,
                           what=f"Temp to be as before: {temp_entries()}")

    def test_config_ini_is_updated_as_dpkg_updates_a_conffile(self):
        example = (SOURCE / "resources/config.ini.example").read_bytes()
        upgrade = (Path(__file__).resolve().parent / "fixtures/upgrade-config.ini").read_bytes()
        players = "[Game]\nUrl=http://127.0.0.1:9/h5/site/\nTitle=Player's own 玩家\n".encode("utf-8")
        cases = [
            # (upgrade, player edits first, forget the record (an install of an older build),
            #  then config.ini, config.ini.new, config.ini.old)
            ("upgrade-conffile-setup.exe", False, False, upgrade, None, None),
            ("upgrade-conffile-setup.exe", True, False, players, upgrade, None),
            ("upgrade-conffile-setup.exe", False, True, example, upgrade, None),
            ("upgrade-keep-setup.exe", True, False, players, upgrade, None),
            ("upgrade-keep-setup.exe", False, False, example, upgrade, None),
            ("upgrade-replace-setup.exe", True, False, upgrade, None, players),
            ("upgrade-replace-setup.exe", False, False, upgrade, None, None),
        ]
        desktop = self.desktop("conffile")
        folder = desktop.install_dir()
        for setup, edit, forget, config, new, old in cases:
            with self.subTest(setup=setup, edit=edit, forget=forget):
                desktop.install(SETUP)
                self.assertEqual((folder / "config.ini.installed").read_bytes(), example)
                if edit:
                    (folder / "config.ini").write_bytes(players)
                if forget:
                    (folder / "config.ini.installed").unlink()
                desktop.install(SETUPS / setup)
                self.assertEqual((folder / "config.ini").read_bytes(), config)
                for name, expected in (("config.ini.new", new), ("config.ini.old", old)):
                    path = folder / name
                    self.assertEqual(path.read_bytes() if path.exists() else None, expected, name)
                self.assertEqual((folder / "config.ini.installed").read_bytes(), upgrade, "the new record")
                desktop.uninstall_quietly()

    @unittest.skipUnless(shutil.which("cmake"), "cmake is needed to build the second brand's installer")
    def test_two_brands_with_their_own_app_ids_live_side_by_side(self):
        setup = brand_build(SECOND_APP_ID) / "dist" / f"{BRAND_PRODUCT}-{BRAND_VERSION}-setup.exe"
        desktop = self.desktop("two-brands")
        desktop.install(SETUP)
        desktop.install(setup)
        users = desktop.user_dir() / "AppData/Local"
        second_key = UNINSTALL_KEY.replace(r"\KavriGameClient", "\\" + SECOND_APP_ID)
        second = desktop.registry(second_key)
        self.assertIsNotNone(second, "the second brand has an uninstall entry of its own")
        self.assertEqual(second["DisplayName"][1], BRAND_PRODUCT)
        self.assertEqual(desktop.registry(UNINSTALL_KEY)["DisplayName"][1], "KavriGameClient")
        second_folder = users / "Programs" / SECOND_APP_ID
        self.assertTrue((second_folder / "KavriGameClient.exe").is_file())
        self.assertTrue((desktop.install_dir() / "KavriGameClient.exe").is_file())

        # Ours first, then the second brand: its start is no hand-over to ours (another mutex, another class).
        ours, _ = desktop.start_past_box(desktop.install_dir())
        theirs = desktop.start_client(second_folder)
        box = wait_until(lambda: desktop.window_with("WebView2 Runtime"), timeout=30, what="the second brand's box")
        x_box = wait_until(lambda: desktop.display.windows_named(box["caption"]), what="the box on the screen")[-1]
        desktop.display.key(x_box, "Return")
        wait_until(lambda: any(w["caption"] == SECOND_TITLE for w in desktop.top_level_windows()), timeout=30,
                   what="the second brand's window")
        self.assertIsNone(ours.poll())
        self.assertIsNone(theirs.poll(), "the second brand's client runs beside ours")
        for folder in ("KavriGameClient", SECOND_APP_ID):
            with self.subTest(data_folder=folder):
                self.assertTrue((users / folder / "client.log").is_file(), "each keeps its own data folder")

        # The second brand's uninstall closes its own client only, and leaves ours installed.
        command = second["QuietUninstallString"][1]
        match = re.fullmatch(r'"([^"]+)"\s+(.*)', command)
        code, _ = desktop.wine(match.group(1), *match.group(2).split())
        self.assertEqual(code, 0)
        self.assertEqual(theirs.wait(timeout=30), 0, "the second brand's client was closed")
        self.assertIsNone(ours.poll(), "our client still runs")
        self.assertIsNone(desktop.registry(second_key))
        wait_until(lambda: not second_folder.exists(), timeout=30, what="the second brand's folder to go")
        self.assertIsNotNone(desktop.registry(UNINSTALL_KEY))
        self.assertTrue((desktop.install_dir() / "KavriGameClient.exe").is_file())
        self.assertTrue((desktop.start_menu() / "KavriGameClient.lnk").is_file())
        self.assertTrue((users / "KavriGameClient" / "client.log").is_file())

    def test_desktop_shortcut_on_request(self):
        desktop = self.desktop("desktop-shortcut")
        desktop.install(SETUP, "/DESKTOP")
        shortcut = desktop.desktop_folder() / "KavriGameClient.lnk"
        self.assertTrue(shortcut.is_file())
        desktop.uninstall_quietly()
        self.assertFalse(shortcut.exists())

    def test_runtime_check_runs_the_bootstrapper_only_when_the_runtime_is_missing(self):
        installs, nothing = {"KAVRI_BOOTSTRAPPER_INSTALLS": "131.0.2903.86"}, {}
        fails = {"KAVRI_BOOTSTRAPPER_EXIT": "1603"}
        cases = [
            # (per-user pv, per-machine pv, what the bootstrapper does, whether it runs, the setup's exit code)
            (None, None, installs, True, 0),
            ("0.0.0.0", None, installs, True, 0),
            # Its exit code is not what counts: whether the runtime is registered afterwards is.
            (None, None, nothing, True, EXIT_RUNTIME_MISSING),
            (None, None, fails, True, EXIT_RUNTIME_MISSING),
            ("131.0.2903.86", None, nothing, False, 0),
            (None, "131.0.2903.86", nothing, False, 0),
            ("0.0.0.0", "131.0.2903.86", nothing, False, 0),
        ]
        desktop = self.desktop("runtime-check")
        record = desktop.work / "bootstrapper-record.txt"
        windows_record = "Z:" + str(record).replace("/", "\\")
        for user, machine, bootstrapper, expected_run, expected_code in cases:
            with self.subTest(user=user, machine=machine, bootstrapper=bootstrapper):
                desktop.set_runtime_version(RUNTIME_USER_KEY, user)
                desktop.set_runtime_version(RUNTIME_MACHINE_KEY, machine)
                record.unlink(missing_ok=True)
                desktop.install(SETUPS / "bootstrapper-setup.exe", expected=expected_code,
                                extra_env={"KAVRI_BOOTSTRAPPER_RECORD": windows_record, **bootstrapper})
                self.assertTrue((desktop.install_dir() / "KavriGameClient.exe").is_file(), "installed either way")
                if expected_run:
                    lines = record.read_text(encoding="utf-8").splitlines()
                    self.assertEqual(len(lines), 1, lines)
                    self.assertTrue(lines[0].endswith("MicrosoftEdgeWebview2Setup.exe\" /silent /install"), lines)
                else:
                    self.assertFalse(record.exists(), "the bootstrapper ran although the runtime is there")

    def test_without_bootstrapper_the_player_is_told_and_the_program_installed(self):
        cases = [
            # (the player's answer to "Open Microsoft's download page now?", whether the page opens)
            ("Yes", True),
            ("No", False),
        ]
        for answer, opens in cases:
            with self.subTest(answer=answer):
                desktop = self.desktop(f"runtime-missing-{answer}")
                # Wine hands web addresses to the programs named here: one that writes down what it was given.
                opened = desktop.work / "opened.txt"
                browser = desktop.work / "record-browser"
                browser.write_text(f'#!/bin/sh\nprintf "%s\\n" "$@" >>"{opened}"\n')
                browser.chmod(0o755)
                desktop.wine("reg", "add", r"HKCU\Software\Wine\WineBrowser", "/v", "Browsers", "/t", "REG_SZ",
                             "/d", browser, "/f")
                setup = subprocess.Popen(["wine", str(SETUPS / "plain-setup.exe")], env=desktop.env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                desktop.clients.append(setup)
                # Components, then folder (the button says Install), then the files and the runtime check.
                desktop.walk_to_install()
                # The page's status line repeats the message; the box is the window with Yes and No.
                box = wait_until(lambda: desktop.window_with("WebView2 Runtime", "&No"), timeout=60,
                                 what="the missing-runtime message")
                text = "\n".join(box["texts"])
                self.assertIn("needs the Microsoft Edge WebView2 Runtime", text)
                self.assertIn("https://go.microsoft.com/fwlink/p/?LinkId=2124703", text)
                self.assertIn("Open Microsoft's download page now?", text)
                self.assertIn("&Yes", box["texts"])
                self.assertTrue((desktop.install_dir() / "KavriGameClient.exe").is_file(), "installed anyway")
                self.assertIsNotNone(desktop.registry(UNINSTALL_KEY))
                x_box = wait_until(lambda: desktop.display.windows_named(box["caption"]),
                                   what="the box on the screen")[-1]
                desktop.display.key(x_box, "y" if answer == "Yes" else "n")
                finish = wait_until(lambda: desktop.window_with("&Finish"), timeout=60, what="the finish page")
                run_box = [t for t in finish["texts"] if t.startswith("&Run")]
                self.assertEqual(len(run_box), 1, finish)
                self.assertNotIn(run_box[0], finish["checked"], "Run is offered unticked without the runtime")
                if opens:
                    wait_until(lambda: opened.exists(), timeout=30, what="the download page to be opened")
                    self.assertIn("https://go.microsoft.com/fwlink/p/?LinkId=2124703", opened.read_text())
                else:
                    time.sleep(2)
                    self.assertFalse(opened.exists(), "the page opened although the player said No")
                desktop.display.key(None, "Return")
                self.assertEqual(setup.wait(timeout=60), EXIT_RUNTIME_MISSING)

    def test_the_installer_speaks_the_players_language(self):
        cases = [
            # (the system's language, NSIS's Next and Install buttons, a line of our own missing-runtime message)
            ("en_US.UTF-8", "&Next >", "&Install", "needs the Microsoft Edge WebView2 Runtime"),
            ("de_DE.UTF-8", "&Weiter >", "&Installieren", "braucht die Microsoft Edge WebView2 Runtime"),
            ("fr_FR.UTF-8", "&Suivant >", "&Installer", "a besoin de Microsoft Edge WebView2 Runtime"),
            ("es_ES.UTF-8", "&Siguiente >", "&Instalar", "necesita Microsoft Edge WebView2 Runtime"),
            ("pt_PT.UTF-8", "&Seguinte >", "&Instalar", "precisa do Microsoft Edge WebView2 Runtime"),
            ("pt_BR.UTF-8", "&Próximo >", "&Instalar", "precisa do Microsoft Edge WebView2 Runtime"),
            ("ru_RU.UTF-8", "&Далее >", "&Установить", "нужен Microsoft Edge WebView2 Runtime"),
            ("ja_JP.UTF-8", "次へ(&N) >", "インストール(&I)", "には Microsoft Edge WebView2 Runtime が必要です"),
            ("ko_KR.UTF-8", "다음 >", "설치", "에는 Microsoft Edge WebView2 Runtime이 필요하지만"),
            ("zh_CN.UTF-8", "下一步(&N) >", "安装(&I)", "需要 Microsoft Edge WebView2 Runtime"),
            # A language it does not speak: English.
            ("it_IT.UTF-8", "&Next >", "&Install", "needs the Microsoft Edge WebView2 Runtime"),
        ]
        for language, next_button, install_button, message in cases:
            with self.subTest(language=language):
                desktop = self.desktop(f"language-{language.split('.')[0]}")
                env = dict(desktop.env, LANG=language, LC_ALL=language)
                setup = subprocess.Popen(["wine", str(SETUPS / "plain-setup.exe")], env=env,
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                desktop.clients.append(setup)
                desktop.walk_to_install((next_button, install_button), setup=setup)
                box = wait_until(lambda: next((w for w in desktop.top_level_windows()
                                               if any(message in t for t in w["texts"])), None), timeout=60,
                                 what=f"the message in {language} among {desktop.top_level_windows()}")
                self.assertIn("https://go.microsoft.com/fwlink/p/?LinkId=2124703", "\n".join(box["texts"]))
                setup.kill()
                setup.wait(timeout=30)

    def test_with_the_runtime_run_is_ticked_and_nothing_is_asked(self):
        desktop = self.desktop("runtime-present")
        desktop.set_runtime_version(RUNTIME_USER_KEY, "131.0.2903.86")
        setup = subprocess.Popen(["wine", str(SETUPS / "plain-setup.exe")], env=desktop.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        desktop.clients.append(setup)
        desktop.walk_to_install()
        # NSIS builds the finish page's controls one after the other: a look while it switches pages can see the run
        # box ticked before its text is there. The page is read once its run box has its text.
        finish = wait_until(lambda: desktop.window_with("&Finish", "&Run KavriGameClient"), timeout=60,
                            what="the finish page with its run box")
        self.assertIsNone(desktop.window_with("WebView2 Runtime", "&No"), "no message with the runtime there")
        run_box = [t for t in finish["texts"] if t.startswith("&Run")]
        self.assertEqual(run_box and run_box[0] in finish["checked"], True, finish)

    @unittest.skipUnless(shutil.which("cmake"), "cmake is needed to build the brand's installer")
    def test_the_finish_page_shows_the_brands_picture(self):
        cases = [
            # (setup, whether the picture is the brand's finish.png: a square of FINISH_TEAL, fitted in on white)
            (SETUPS / "plain-setup.exe", False),
            (brand_build() / "dist" / f"{BRAND_PRODUCT}-{BRAND_VERSION}-setup.exe", True),
        ]
        for setup, brands in cases:
            with self.subTest(setup=setup.name):
                desktop = self.desktop(f"finish-picture-{brands}")
                desktop.set_runtime_version(RUNTIME_USER_KEY, "131.0.2903.86")
                process = subprocess.Popen(["wine", str(setup)], env=desktop.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
                desktop.clients.append(process)
                desktop.walk_to_install()
                finish = wait_until(lambda: desktop.window_with("&Finish"), timeout=60, what="the finish page")
                client = desktop.display.client_geometry(desktop.x_window(finish))
                # The page's picture is the left 164 x 314 pixels of the page; Wine draws the caption inside the X
                # window, so the picture is looked for in the window's left strip.
                strip = Rect(client.x, client.y, 200, client.h)
                teal = near(FINISH_TEAL)

                def painted():
                    image = desktop.display.screenshot()
                    if image.share(strip, near((0, 0, 0))) > 0.5:
                        return None  # not drawn yet
                    return image if image.count(strip, teal) > 1000 or not brands else None
                image = wait_until(painted, timeout=20, what="the finish page drawn, with the brand's picture")
                image.save_png(desktop.work / "finish-page.png")
                if brands:
                    region = image.pixels[strip.y:strip.bottom, strip.x:strip.right]
                    ys, xs = numpy.nonzero(teal.mask(region))
                    size = (int(xs.max() - xs.min() + 1), int(ys.max() - ys.min() + 1))
                    # The square artwork fills the width and keeps its shape: fitted in, not squashed.
                    self.assertTrue(all(abs(n - 164) <= 3 for n in size), f"the picture is {size}")
                else:
                    self.assertEqual(image.count(strip, teal), 0, "NSIS's own picture")
                desktop.display.key(None, "Return")
                self.assertEqual(process.wait(timeout=60), 0)

    @unittest.skipUnless(shutil.which("cmake"), "cmake is needed to build the brand's installer")
    def test_brand_folder_gives_its_names_title_and_icon(self):
        build = brand_build()
        setup = build / "dist" / f"{BRAND_PRODUCT}-{BRAND_VERSION}-setup.exe"
        values = version_strings(build / "KavriGameClient.exe")
        self.assertEqual((values["ProductName"], values["CompanyName"], values["FileVersion"]),
                         (BRAND_PRODUCT, BRAND_COMPANY, BRAND_VERSION))
        desktop = self.desktop("brand")
        desktop.install(setup)
        entry = desktop.registry(UNINSTALL_KEY)
        self.assertEqual((entry["DisplayName"][1], entry["Publisher"][1], entry["DisplayVersion"][1]),
                         (BRAND_PRODUCT, BRAND_COMPANY, BRAND_VERSION))
        self.assertEqual(entry["URLInfoAbout"][1], BRAND_HOMEPAGE, "Apps & features links the brand's homepage")
        self.assertTrue((desktop.start_menu() / "Nerit Brand Test 品牌.lnk").is_file())
        self.assertEqual(self.start_and_read_title(desktop, icon=(0xD0, 0x1C, 0x8B), wide_icon=True),
                         "Brand Test 品牌 game")

    def test_the_package_command_builds_both_packages_of_a_brand_with_an_app_id(self):
        """The command README gives the operator, as an operator runs it: scripts/package with a brand folder whose
        brand.ini names an AppId, both halves."""
        work = Path(os.environ["KAVRI_WINE_WORK"])
        brand = work / "package-command-brand"
        shutil.rmtree(brand, ignore_errors=True)
        shutil.copytree(BRAND_FIXTURE, brand)
        with open(brand / "brand.ini", "a", encoding="utf-8") as ini:
            ini.write(f"AppId={SECOND_APP_ID}\n")
        root = work / "package-command"
        shutil.rmtree(root, ignore_errors=True)
        code, out = run_out([str(SOURCE / "scripts/package"), "--build", str(root), f"-DKAVRI_BRAND_DIR={brand}",
                             f"-DWEBVIEW2_SDK_DIR={WEBVIEW2_SDK}"], dict(os.environ), timeout=1800, cwd=SOURCE)
        self.assertEqual(code, 0, out)
        self.assertEqual(sorted(path.name for path in (root / "dist").iterdir()),
                         sorted([f"{BRAND_PRODUCT}-{VERSION}-setup.exe", f"{SECOND_APP_ID.lower()}_{VERSION}_amd64.deb"]))

    def test_two_builds_in_two_folders_are_byte_identical(self):
        # scripts/package as an operator runs it, without SOURCE_DATE_EPOCH (the last commit's time is used).
        env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        work = Path(os.environ["KAVRI_WINE_WORK"])
        built = []
        for name in ("first", "second"):
            root = work / f"reproducible-{name}"
            shutil.rmtree(root, ignore_errors=True)
            code, out = run_out([str(SOURCE / "scripts/package"), "--only", "windows", "--build", str(root),
                                 f"-DWEBVIEW2_SDK_DIR={WEBVIEW2_SDK}"], env, timeout=900, cwd=SOURCE)
            self.assertEqual(code, 0, out)
            built.append(root)
        cases = [
            # (artefact inside the build root)
            f"dist/KavriGameClient-{VERSION}-setup.exe",
            "package/windows/KavriGameClient.exe",
        ]
        for artefact in cases:
            with self.subTest(artefact=artefact):
                self.assertEqual((built[0] / artefact).read_bytes(), (built[1] / artefact).read_bytes(),
                                 f"two builds of the same commit give two {artefact}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
