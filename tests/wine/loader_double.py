"""Runs of the real exe under Wine with the test double of WebView2Loader.dll beside it, for the test modules of the
WebView2 host (test_webview2_*.py).

The double (tests/wine/webview2_double) records every call the host makes and raises the events a test writes to
it; its "shows" lines say what the player would be looking at. A Run is one start of the client with the double;
DoubleTestCase gives a test class a desktop of its own for such runs. The window itself is measured from outside (X).
"""

import os
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wine_harness as wine  # noqa: E402

DOUBLE = Path(os.environ["KAVRI_WEBVIEW2_DOUBLE"])
# The client's log line (date, time, message), as the other Wine tests read it.
LINE = wine.LINE

GAME_URL = "http://127.0.0.1:8080/h5/site/"
BLOCKED_NAVIGATION = "Blocked navigation to non-whitelisted host"

# A failure the double is told to answer with, and the start-up boxes the host shows for a failed environment or
# controller.
E_FAIL = "0x80004005"
ENVIRONMENT_FAILED = "无法初始化 WebView2。请安装或修复 Microsoft Edge WebView2 Runtime。"
CONTROLLER_FAILED = "WebView2 创建失败，请重启应用。"

# The failure pages the host shows, as the double records their markup.
PAGE_HEAD = ("<!doctype html><meta charset='utf-8'><style>body{margin:0;background:#111;color:#eee;"
             "font-family:Segoe UI;display:grid;place-items:center;height:100vh;text-align:center}"
             "button{padding:10px 24px;font-size:16px}</style><div><h2>")
PAGE_TAIL = "</p><button onclick=\"chrome.webview.postMessage('retry')\">重试</button></div>"
LOAD_FAILED_PAGE = PAGE_HEAD + "游戏加载失败" + "</h2><p>" + "请检查网络连接后重试。" + PAGE_TAIL
PROCESS_FAILED_PAGE = PAGE_HEAD + "游戏进程异常" + "</h2><p>" + "渲染进程已退出，请重试。" + PAGE_TAIL


def process_failed_lines(kind):
    """The two lines one process failure writes: the same first line for every kind, then the kind's number."""
    return ["WebView2 process failed", f"Failed process kind: {kind}"]


def escaped(text):
    """A text as the double writes it into its record: quoted, backslash and line breaks escaped."""
    return '"' + text.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t") + '"'


# The game's document is asked of the server at every load of the game (a cached redirect never answers it): the
# host's request says no-cache, as the double records it.
NO_CACHE_HEADERS = "Cache-Control: no-cache; Pragma: no-cache"


def game_load(webview=1, url=GAME_URL):
    """The record line of the host's load of the game's document."""
    return f'webview#{webview} NavigateWithWebResourceRequest "GET" {escaped(url)} headers={escaped(NO_CACHE_HEADERS)}'


def host_navigations(lines):
    """The loads the host asked for, of the game or of any other address (markup aside)."""
    return [line for line in lines if " Navigate " in line or " NavigateWithWebResourceRequest " in line]


def config(title, width=450, height=800, url=GAME_URL):
    return f"[Game]\nUrl={url}\nTitle={title}\nWidth={width}\nHeight={height}\n"


class Run:
    """One start of the client with the test double as its WebView2Loader.dll."""

    def __init__(self, desktop, name, title, width=450, height=800, settings=(), extra_env=None, url=GAME_URL):
        self.desktop, self.title = desktop, title
        self.folder = desktop.app_dir(name, config(title, width, height, url), [(DOUBLE, "WebView2Loader.dll")])
        self.commands = self.folder / "webview2_double.commands"
        self.record = self.folder / "webview2_double.record"
        self.commands.write_text("".join(line + "\n" for line in settings), encoding="utf-8")
        self.marks = 0
        self.client = desktop.start_client(self.folder, extra_env=extra_env)

    def lines(self):
        return self.record.read_text(encoding="utf-8").splitlines() if self.record.exists() else []

    def send(self, *commands):
        with open(self.commands, "a", encoding="utf-8") as f:
            f.write("".join(command + "\n" for command in commands))

    def settle(self):
        """Everything the commands sent so far set off has happened (the double runs one command at a time)."""
        self.marks += 1
        mark = f"mark {self.marks}"
        self.send(mark)
        return wine.wait_until(lambda: (lambda lines: lines if mark in lines else None)(self.lines()),
                               what=f"the double to reach '{mark}'")

    def after(self, *commands):
        """The record lines that `commands` produced."""
        start = len(self.settle())
        self.send(*commands)
        lines = self.settle()
        return [line for line in lines[start:] if not line.startswith(("command ", "mark "))]

    def wait_for(self, line, timeout=20):
        return wine.wait_until(lambda: line in self.lines(), timeout=timeout, what=f"record line {line!r}")

    def shown(self):
        """What the player is looking at: the last thing the double showed."""
        shows = [line.split(" shows ", 1)[1] for line in self.lines() if " shows " in line]
        return shows[-1] if shows else None

    def bounds(self):
        """The last rectangle the control was given (the double records a RECT: its edges), as a Rect."""
        rects = [line.split(" put_Bounds ", 1)[1] for line in self.lines() if " put_Bounds " in line
                 and "refused" not in line]
        return wine.Rect.from_edges(*(int(v) for v in rects[-1].split())) if rects else None

    def x_window(self):
        return wine.wait_until(lambda: self.desktop.display.windows_named(self.title), what="the window on X")[0]

    def x_outer(self):
        """The window's outer rectangle on the X screen (Wine draws its own frame: X window = Windows window)."""
        return self.desktop.display.window_info(self.x_window())[0]

    def stop(self):
        """Ends a client that a failed test left running, so the next start is not a second instance."""
        if self.client.poll() is None:
            subprocess.run(["wine", "taskkill", "/f", "/im", wine.EXE.name], env=self.desktop.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=False)
            try:
                self.client.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.client.kill()
                self.client.wait(timeout=10)

    def close(self):
        """Alt+F4 on the window, as a player closes it; gives the exit code."""
        self.desktop.display.key(self.x_window(), "alt+F4")
        return self.client.wait(timeout=20)


class DoubleTestCase(unittest.TestCase):
    """A desktop of the class's own (`desktop_name`) for runs of the client with the double; each test starts from
    no log and no kept window place, and the run it leaves is stopped."""

    desktop_name = None

    @classmethod
    def setUpClass(cls):
        cls.desktop = wine.Desktop(cls.desktop_name).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desktop.__exit__(None, None, None)

    def setUp(self):
        self.desktop.forget_window_place()
        self.run_ = None
        self.forget_log()

    def tearDown(self):
        if self.run_:
            self.run_.stop()

    def record_browser_launches(self, name="launched.txt"):
        """Wine's shell hands an https URL to winebrowser, which hands it to xdg-open on the host: a test-only
        stand-in first on PATH records each URL that arrives, one a line, in the file this returns."""
        bin_dir = self.desktop.work / "bin"
        bin_dir.mkdir(exist_ok=True)
        record = self.desktop.work / name
        record.unlink(missing_ok=True)
        launcher = bin_dir / "xdg-open"
        launcher.write_text(f"#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '{record}'; done\n")
        launcher.chmod(0o755)
        saved_path = self.desktop.env["PATH"]
        self.desktop.env["PATH"] = f"{bin_dir}{os.pathsep}{saved_path}"
        self.addCleanup(self.desktop.env.__setitem__, "PATH", saved_path)
        return record

    def forget_log(self):
        log = self.desktop.log_path()
        if log:
            log.unlink()
