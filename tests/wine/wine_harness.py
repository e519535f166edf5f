"""A desktop of the test's own for KavriGameClient.exe under Wine: Xvfb, openbox, a Wine prefix and a wineserver.

Everything started here is stopped here, by PID (the wineserver through `wineserver -k`, which only reaches the
server of this test's own prefix). Windows are read from two sides: from X (what is on the screen) and through
probe.exe, a test-only Windows program that reports the client's window as Windows programs see it.

The display with its X tools, input and screenshots, the Rect, the pixel tests and the process bookkeeping are
tests/desktop's; Wine's environment is the one scripts/wine-run sets. What is here is Wine's own: the prefix, the
wineserver, probe.exe (whose RECTs become Rects here) and the client's folders.
"""

import fcntl
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "desktop"))
# Image, Rect, near and wait_until: the tests' vocabulary, as the e2e tests have it.
from desktop import Display, Image, Processes, Rect, near, wait_until  # noqa: E402,F401

REPO = Path(__file__).resolve().parent.parent.parent
WINE_RUN = REPO / "scripts" / "wine-run"
EXE = Path(os.environ.get("KAVRI_EXE", ""))
PROBE = Path(os.environ.get("KAVRI_PROBE", ""))
WORK_ROOT = Path(os.environ.get("KAVRI_WINE_WORK", tempfile.gettempdir() + "/kavri-wine"))
FIXTURES = Path(os.environ.get("KAVRI_FIXTURES", ""))
SCREEN = (1920, 1080)

MAIN_CLASS = "KavriGameClientWindow"
BOX_CAPTION = "启动失败"
RUNTIME_NOT_FOUND = "未找到 WebView2 Runtime。请重新运行安装程序。"
WS_CAPTION = 0x00C00000
WS_THICKFRAME = 0x00040000
WS_OVERLAPPEDWINDOW = 0x00CF0000
# A line of the client's log: date, time, message.
LINE = re.compile(r"^\d{4}-\d{1,2}-\d{1,2} \d{1,2}:\d{1,2}:\d{1,2} (.*)$")

# A client area nothing has painted yet: exactly black, as Wine fills it.
UNPAINTED = near((0, 0, 0), tolerance=0)
# The fields of probe.exe's report that are RECTs (the others: clientOrigin is a point, the rest numbers and texts).
PROBE_RECTS = ("client", "outer", "monitor", "work", "normalPosition")

WINE_FONTS = Path("/usr/share/wine/fonts")
CJK_FONT_LINK = "wqy-microhei.ttc,WenQuanYi Micro Hei"


def _wine_env(prefix, home, display=None):
    """The environment Wine runs in, as scripts/wine-run sets it, for `prefix` and `home`."""
    ask = dict(os.environ, KAVRI_WINEPREFIX=str(prefix), KAVRI_WINE_HOME=str(home))
    out = subprocess.run(["bash", str(WINE_RUN), "--env"], env=ask, stdin=subprocess.DEVNULL, capture_output=True,
                         timeout=30, check=True).stdout.decode()
    env = dict(item.split("=", 1) for item in out.split("\0") if "=" in item)
    env.pop("_", None)
    env["DISPLAY"] = display or ""
    return env


def _run(args, env, timeout=120, check=True, cwd=None):
    # Output goes through files, not pipes: the first Wine program of a prefix leaves services running that
    # inherit its output handles, and a pipe would then never reach its end.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        code = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=timeout,
                              cwd=cwd).returncode
        out.seek(0)
        err.seek(0)
        result = subprocess.CompletedProcess(args, code, out.read(), err.read())
    if check and result.returncode != 0:
        raise RuntimeError(f"{args} failed ({result.returncode}): {result.stderr.decode(errors='replace')}")
    return result


def _template_prefix():
    """One prepared prefix per build tree, made once (about 8 s) and shared by copying."""
    root = WORK_ROOT / "template"
    prefix = root / "prefix"
    root.mkdir(parents=True, exist_ok=True)
    with open(root / "lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if (root / "ready").exists():
            return prefix
        shutil.rmtree(prefix, ignore_errors=True)
        env = _wine_env(prefix, root / "home")
        _run(["wineboot", "--init"], env, timeout=300)
        # Wine draws its own frames, so the window's frame, sizing loop and system menu are Wine's (as on Windows)
        # and the X window is exactly the Windows window rectangle.
        _run(["wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated", "/t", "REG_SZ", "/d", "N",
              "/f"], env)
        # Chinese texts (menu item, message box) need a CJK font behind the UI font.
        for face in ("Tahoma", "Tahoma Bold", "MS Shell Dlg", "MS Shell Dlg 2", "Microsoft Sans Serif"):
            _run(["wine", "reg", "add", r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink",
                  "/v", face, "/t", "REG_MULTI_SZ", "/d", CJK_FONT_LINK, "/f"], env)
        fonts = prefix / "drive_c/windows/Fonts"
        fonts.mkdir(parents=True, exist_ok=True)
        # Debian's Wine ships its own UI fonts in a separate package; without them the frame has no glyphs.
        for name in ("marlett.ttf", "tahoma.ttf", "tahomabd.ttf"):
            if (WINE_FONTS / name).exists() and not (fonts / name).exists():
                shutil.copy(WINE_FONTS / name, fonts / name)
        _run(["wineserver", "-w"], env, timeout=120)
        (root / "ready").write_text("ok\n")
        return prefix


def _copy_prefix(template, target):
    """Hard links for the large, never written files; real copies of the registry, which Wine rewrites."""
    shutil.rmtree(target, ignore_errors=True)
    subprocess.run(["cp", "-al", str(template), str(target)], check=True)
    for hive in target.glob("*.reg"):
        data = hive.read_bytes()
        hive.unlink()
        hive.write_bytes(data)


class Desktop:
    """Xvfb + openbox + a Wine prefix and wineserver, all of this test's own."""

    def __init__(self, name):
        self.name = name
        self.work = WORK_ROOT / name
        self.processes = Processes()  # stopped by PID, newest first, at the end
        self.clients = []

    # -- life cycle ------------------------------------------------------------------------------------------

    def __enter__(self):
        try:
            return self._start()
        except BaseException:
            self.__exit__(None, None, None)
            raise

    def _start(self):
        self.wineserver = None
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)
        template = _template_prefix()
        self.prefix = self.work / "prefix"
        _copy_prefix(template, self.prefix)
        self.home = self.work / "home"
        # Wine hands interactive moving and sizing to a window manager that offers _NET_WM_MOVERESIZE, and then
        # never tells the window manager the minimum tracking size. Without the offer Wine runs the sizing loop
        # itself, the way Windows does, and WM_GETMINMAXINFO governs the drag.
        # Wine takes each key and each step of a drag in a turn of its own message loop (the system menu, its own
        # sizing loop, which must see the button held before the pointer moves): input comes at a slower pace.
        self.display = Display(self.work / "display", self.processes, *SCREEN, key_delay_ms=60, drag_hold_s=0.2,
                               drag_step_s=0.08).start(
            ready=lambda d: "_NET_WM_MOVERESIZE" in d.root_property("_NET_SUPPORTED"), free_alt_space=True)
        # Everything else openbox offers stays offered: xdotool's windowactivate needs _NET_ACTIVE_WINDOW there.
        atoms = [a for a in self.display.root_atoms("_NET_SUPPORTED") if a != "_NET_WM_MOVERESIZE"]
        self.display.set_root_atoms("_NET_SUPPORTED", atoms)
        self.env = _wine_env(self.prefix, self.home, self.display.name)
        # A wineserver that stays up for the whole test, so each start of a program is quick.
        self.wineserver = self.processes.add(subprocess.Popen(
            ["wineserver", "-f", "-p"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_until(lambda: self.probe_raw() is not None, timeout=60, what="Wine to answer")
        return self

    def __exit__(self, *exc):
        for client in self.clients:
            if client.poll() is None:
                client.kill()
                client.wait(timeout=10)
        if self.wineserver and self.wineserver.poll() is None:
            # Reaches only this prefix's server: it ends that server's own Windows processes.
            subprocess.run(["wineserver", "-k"], env=self.env, timeout=30, check=False)
        self.processes.stop_all(grace=10)
        return False

    # -- Windows side ----------------------------------------------------------------------------------------

    def probe_raw(self):
        result = _run(["wine", str(PROBE)], self.env, timeout=60, check=False)
        text = result.stdout.decode("utf-8", errors="replace").strip().splitlines()
        if result.returncode != 0 or not text:
            return None
        return json.loads(text[-1])

    def probe(self):
        """The main window as Windows sees it, its RECTs as Rects; None while there is none."""
        state = self.probe_raw()
        if not state or not state.get("found"):
            return None
        for field in PROBE_RECTS:
            state[field] = Rect.from_edges(*state[field])
        return state

    def app_dir(self, name, config_text, extra_files=()):
        """A folder with the exe, its config.ini and any fixture files, as an installed copy would be."""
        folder = self.work / "apps" / name
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)
        shutil.copy(EXE, folder / EXE.name)
        if config_text is not None:
            (folder / "config.ini").write_text(config_text, encoding="utf-8")
        for source, target_name in extra_files:
            shutil.copy(source, folder / target_name)
        return folder

    def start_client(self, folder, cwd=None, extra_env=None):
        """The client in `folder`; `extra_env` adds to the environment it inherits (Wine hands it on)."""
        env = dict(self.env, **(extra_env or {}))
        client = subprocess.Popen(["wine", str(folder / EXE.name)], env=env, cwd=str(cwd or folder),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.clients.append(client)
        return client

    def log_path(self):
        found = glob.glob(str(self.prefix / "drive_c/users/*/AppData/Local/KavriGameClient/client.log"))
        return Path(found[0]) if found else None

    def forget_window_place(self):
        """Removes the window place a client kept (window.ini), so the next start opens at its default place."""
        for found in glob.glob(str(self.prefix / "drive_c/users/*/AppData/Local/KavriGameClient/window.ini")):
            Path(found).unlink()

    def log_lines(self):
        path = self.log_path()
        return path.read_bytes().decode("ascii").splitlines() if path else []

    def system32(self):
        return self.prefix / "drive_c/windows/system32"

    # -- common steps ----------------------------------------------------------------------------------------

    def wait_for_box(self, timeout=20):
        def box():
            state = self.probe()
            return state if state and state.get("box") else None
        return wait_until(box, timeout=timeout, what="the start-up failure box")

    def dismiss_box_with_key(self):
        """Return pressed on the keyboard while the box has the focus (as it does when it appears)."""
        box = wait_until(lambda: self.display.windows_named(BOX_CAPTION), what="the box on the screen")[0]
        wait_until(lambda: self.display.active_window() == box, timeout=10, what="the box to hold the focus")
        self.display.key(None, "Return")
        wait_until(lambda: (self.probe() or {}).get("box", 1) is None and not self.display.windows_named(BOX_CAPTION),
                   what="the box to close")

    def start_past_box(self, folder):
        """Starts the client and dismisses its start-up failure box; returns the client and its window state."""
        client = self.start_client(folder)
        self.wait_for_box()
        self.dismiss_box_with_key()
        state = wait_until(lambda: (lambda s: s if s and s["foreground"] else None)(self.probe()),
                           what="the main window in front")
        return client, state

    def wait_for_state(self, predicate, what, timeout=10):
        return wait_until(lambda: (lambda s: s if s and predicate(s) else None)(self.probe()), timeout=timeout,
                          what=what)

    def close_with_alt_f4(self, client, timeout=20):
        self.display.key(None, "alt+F4")
        return client.wait(timeout=timeout)

