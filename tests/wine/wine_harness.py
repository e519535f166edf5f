"""A desktop of the test's own for KavriGameClient.exe under Wine: Xvfb, openbox, a Wine prefix and a wineserver.

Everything started here is stopped here, by PID (the wineserver through `wineserver -k`, which only reaches the
server of this test's own prefix). Windows are read from two sides: from X (what is on the screen) and through
probe.exe, a test-only Windows program that reports the client's window as Windows programs see it.
"""

import fcntl
import glob
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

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

WINE_FONTS = Path("/usr/share/wine/fonts")
CJK_FONT_LINK = "wqy-microhei.ttc,WenQuanYi Micro Hei"


def wait_until(condition, timeout=15.0, interval=0.1, what="condition"):
    """Polls until `condition()` gives a true value, which is returned; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def _wine_env(prefix, home, display=None):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("WINE", "XDG_", "DBUS_"))}
    env.update({
        "WINEPREFIX": str(prefix),
        "WINEARCH": "win64",
        "WINEDEBUG": "-all",
        # No desktop menu entries, no Mono or Gecko install prompts.
        "WINEDLLOVERRIDES": "winemenubuilder.exe=d;mscoree=d;mshtml=d",
        "DBUS_SESSION_BUS_ADDRESS": "disabled:",
        "HOME": str(home),
        "XDG_CONFIG_HOME": str(home / ".config"),
        "XDG_DATA_HOME": str(home / ".local/share"),
        "XDG_CACHE_HOME": str(home / ".cache"),
        "XDG_RUNTIME_DIR": str(home / ".runtime"),
        "DISPLAY": display or "",
    })
    for folder in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        Path(env[folder]).mkdir(parents=True, exist_ok=True)
    os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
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


def _start_xvfb():
    read_end, write_end = os.pipe()
    process = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp",
         "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        process.kill()
        raise RuntimeError("Xvfb did not report a display")
    return process, ":" + number.decode().strip()


class Desktop:
    """Xvfb + openbox + a Wine prefix and wineserver, all of this test's own."""

    def __init__(self, name):
        self.name = name
        self.work = WORK_ROOT / name
        self.processes = []  # started programs, newest last; each is stopped by PID at the end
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
        self.xvfb, self.display = _start_xvfb()
        self.processes.append(self.xvfb)
        self.env = _wine_env(self.prefix, self.home, self.display)
        self._start_openbox()
        # A wineserver that stays up for the whole test, so each start of a program is quick.
        self.wineserver = subprocess.Popen(["wineserver", "-f", "-p"], env=self.env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
        self.processes.append(self.wineserver)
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
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=10)
        return False

    def _start_openbox(self):
        rc = Path("/etc/xdg/openbox/rc.xml").read_text()
        # Openbox takes Alt+Space for its own window menu; the program's system menu needs it.
        rc = re.sub(r'<keybind key="A-space">.*?</keybind>', "", rc, flags=re.S)
        config = self.work / "openbox-rc.xml"
        config.write_text(rc)
        openbox = subprocess.Popen(["openbox", "--config-file", str(config)], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(openbox)
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK" in self.xprop_root("_NET_SUPPORTING_WM_CHECK"),
                   what="openbox")
        wait_until(lambda: "_NET_WM_MOVERESIZE" in self.xprop_root("_NET_SUPPORTED"), what="openbox's hints")
        # Wine hands interactive moving and sizing to a window manager that offers _NET_WM_MOVERESIZE, and then
        # never tells the window manager the minimum tracking size. Without the offer Wine runs the sizing loop
        # itself, the way Windows does, and WM_GETMINMAXINFO governs the drag.
        supported = self.xprop_root("_NET_SUPPORTED").split("=", 1)[1]
        atoms = [a.strip() for a in supported.split(",") if a.strip() and a.strip() != "_NET_WM_MOVERESIZE"]
        self.x(["xprop", "-root", "-f", "_NET_SUPPORTED", "32a", "-set", "_NET_SUPPORTED", ",".join(atoms)])

    # -- X side ----------------------------------------------------------------------------------------------

    def x(self, args, check=True, timeout=30):
        return _run(args, self.env, timeout=timeout, check=check).stdout.decode(errors="replace")

    def xprop_root(self, name):
        return self.x(["xprop", "-root", name], check=False)

    def active_x_window(self):
        match = re.search(r"window id # (0x[0-9a-f]+)", self.xprop_root("_NET_ACTIVE_WINDOW"))
        return int(match.group(1), 16) if match else None

    def x_windows_named(self, name):
        out = self.x(["xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(name) + "$"], check=False)
        return [int(line) for line in out.split()]

    def x_window_exists(self, name):
        return bool(self.x_windows_named(name))

    def x_geometry(self, window):
        """(x, y, width, height, viewable) of an X window on the screen."""
        out = self.x(["xwininfo", "-id", str(window)])
        values = {k: v for k, v in re.findall(r"^\s*([A-Za-z -]+):\s+(.*)$", out, flags=re.M)}
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
                int(values["Height"]), values.get("Map State") == "IsViewable")

    def key(self, *keys):
        self.x(["xdotool", "key", "--delay", "60", *keys])

    def drag(self, start, end, steps=6):
        """Left button down at `start`, moved in steps to `end`, released: a player's drag."""
        args = ["xdotool", "mousemove", str(start[0]), str(start[1]), "sleep", "0.2", "mousedown", "1", "sleep",
                "0.2"]
        for step in range(1, steps + 1):
            x = start[0] + (end[0] - start[0]) * step // steps
            y = start[1] + (end[1] - start[1]) * step // steps
            args += ["mousemove", str(x), str(y), "sleep", "0.08"]
        args += ["sleep", "0.2", "mouseup", "1"]
        self.x(args)

    def click(self, point):
        self.x(["xdotool", "mousemove", str(point[0]), str(point[1]), "sleep", "0.1", "click", "1"])

    def screenshot(self):
        """The whole screen as rows of (r, g, b), read from a PPM of `import`."""
        path = self.work / "screen.ppm"
        self.x(["import", "-window", "root", "-depth", "8", f"ppm:{path}"])
        data = path.read_bytes()
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        width, height = int(header.group(1)), int(header.group(2))
        pixels = data[header.end():]
        return Screen(width, height, pixels)

    # -- Windows side ----------------------------------------------------------------------------------------

    def probe_raw(self):
        result = _run(["wine", str(PROBE)], self.env, timeout=60, check=False)
        text = result.stdout.decode("utf-8", errors="replace").strip().splitlines()
        if result.returncode != 0 or not text:
            return None
        return json.loads(text[-1])

    def probe(self):
        """The main window as Windows sees it; None while there is none."""
        state = self.probe_raw()
        return state if state and state.get("found") else None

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

    def start_client(self, folder, cwd=None):
        client = subprocess.Popen(["wine", str(folder / EXE.name)], env=self.env, cwd=str(cwd or folder),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.clients.append(client)
        return client

    def log_path(self):
        found = glob.glob(str(self.prefix / "drive_c/users/*/AppData/Local/KavriGameClient/client.log"))
        return Path(found[0]) if found else None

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
        box = wait_until(lambda: self.x_windows_named(BOX_CAPTION), what="the box on the screen")[0]
        wait_until(lambda: self.active_x_window() == box, timeout=10, what="the box to hold the focus")
        self.key("Return")
        wait_until(lambda: (self.probe() or {}).get("box", 1) is None and not self.x_window_exists(BOX_CAPTION),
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
        self.key("alt+F4")
        return client.wait(timeout=timeout)


class Screen:
    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])

    def region_is_black(self, left, top, right, bottom, step=7):
        return all(self.pixel(x, y) == (0, 0, 0) for y in range(top, bottom, step) for x in range(left, right, step))

    def non_black_count(self, left, top, right, bottom):
        return sum(1 for y in range(top, bottom) for x in range(left, right) if self.pixel(x, y) != (0, 0, 0))


def size(rect):
    return rect[2] - rect[0], rect[3] - rect[1]
