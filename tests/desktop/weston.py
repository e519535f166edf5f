"""A Wayland compositor of a test's own: weston with its desktop shell on a socket of its own, headless or nested in
a test's X display (its x11 backend), and its screenshots.

The socket is given to clients as an absolute path in WAYLAND_DISPLAY, so they keep XDG_RUNTIME_DIR folders of their
own. Screenshots come from weston-screenshooter, which weston answers only when started with --debug; the headless
backend draws (and so can be photographed) only with the pixman renderer.
"""

import atexit
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

from desktop import SCREEN_H, SCREEN_W, Image, Rect, Started, die_with_parent, wait_until


class Weston:
    """weston on `backend` ("headless", or "x11" nested in the X display `x_display`), `width` x `height`."""

    def __init__(self, folder, processes=Started, width=SCREEN_W, height=SCREEN_H):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.processes = processes
        self.width, self.height = width, height
        # A socket's path must stay short (108 bytes): the runtime folder is a short one of its own under /tmp.
        self.runtime = Path(tempfile.mkdtemp(prefix="kavri-weston-"))
        atexit.register(shutil.rmtree, self.runtime, ignore_errors=True)  # also when a test ends before stop()
        self.socket = self.runtime / "wayland-test"
        self.proc = None
        self.env = None
        self._shots = 0

    def start(self, backend="headless", x_display=None, timeout=20):
        env = dict(os.environ, XDG_RUNTIME_DIR=str(self.runtime), HOME=str(self.folder))
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("DISPLAY", None)
        args = ["weston", f"--socket={self.socket.name}", f"--width={self.width}", f"--height={self.height}",
                "--idle-time=0", "--use-pixman", "--debug", f"--log={self.folder / 'weston.log'}"]
        if backend == "headless":
            args.append("--backend=headless-backend.so")
        else:
            args.append("--backend=x11-backend.so")
            env["DISPLAY"] = x_display
        self.proc = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, cwd=self.folder, preexec_fn=die_with_parent)
        self.processes.add(self.proc)
        self.env = dict(os.environ, WAYLAND_DISPLAY=str(self.socket))
        self.env.pop("DISPLAY", None)
        wait_until(lambda: self._check_running() and self.socket.exists(), timeout, "weston's socket")
        # The shell's panel along the top is drawn once the shell runs: from then on a screenshot shows what clients
        # show.
        wait_until(self._shows_panel, timeout, "weston's desktop shell")
        return self

    def _shows_panel(self):
        try:
            image = self.screenshot(timeout=5)
        except (subprocess.SubprocessError, StopIteration):
            return False
        return image.share(Rect(0, 0, self.width, 16), lambda p: p != (0, 0, 0)) > 0.5

    def _check_running(self):
        if self.proc.poll() is not None:
            log = (self.folder / "weston.log").read_text(errors="replace")[-2000:]
            raise AssertionError(f"weston ended with code {self.proc.returncode}: {log}")
        return True

    def stop(self):
        if self.proc:
            self.processes.stop(self.proc)
            self.proc = None
        shutil.rmtree(self.runtime, ignore_errors=True)

    def screenshot(self, timeout=20):
        """The whole output, as an Image."""
        self._check_running()
        self._shots += 1
        folder = self.folder / f"shot-{self._shots}"
        folder.mkdir()
        try:
            subprocess.run(["weston-screenshooter"], env=self.env, cwd=folder, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=timeout, check=True)
            png = next(folder.glob("*.png"))
            ppm = subprocess.run(["convert", str(png), "-depth", "8", "ppm:-"], capture_output=True, timeout=timeout,
                                 check=True).stdout
            return Image.from_ppm(ppm)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
