"""A private X desktop for tests and the benchmark: Xvfb with openbox, the X tools that read and drive it, its
screenshots and their pixel scans, the bookkeeping that stops every process started, and the private session bus.

Used by tests/e2e (the Linux client), tests/wine (the Windows exe under Wine) and bench/run-bench. Everything
started through here is stopped by PID, newest first, also when a test fails. Waits poll with a deadline; nothing
sleeps for long on a guess.
"""

import atexit
import ctypes
import os
import re
import select
import signal
import struct
import subprocess
import sys
import time
import zlib
from pathlib import Path

import numpy

HERE = Path(__file__).resolve().parent
SESSION_BUS_CONFIG = HERE.parent / "e2e" / "session-bus.conf"

SCREEN_W, SCREEN_H = 1920, 1080


def wait_until(probe, timeout=15.0, what="condition", interval=0.05):
    """Polls probe() until it returns something truthy, which is returned; fails with `what` after `timeout`
    seconds."""
    began = time.monotonic()
    deadline = began + timeout
    while True:
        value = probe()
        if value:
            if time.monotonic() - began > 3:  # slow waits are what to look at when the suite gets slow
                print(f"  (waited {time.monotonic() - began:.1f} s for {what})", file=sys.stderr)
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def die_with_parent():
    """preexec_fn for a child that must not outlive the test, even when the test itself is killed."""
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


# ---------------------------------------------------------------------------------------------------------------
# Processes


class Processes:
    """Processes started by one owner, stopped by PID, newest first. A process started with group=True leads a
    process group of its own (start_new_session), and the whole group is stopped with it."""

    def __init__(self):
        self.procs = []
        atexit.register(self.stop_all)

    def add(self, proc, group=False):
        self.procs.append((proc, group))
        return proc

    def stop(self, proc, group=False, grace=5.0):
        began = time.monotonic()
        if proc.poll() is None:
            try:
                if group:
                    os.killpg(proc.pid, signal.SIGTERM)
                else:
                    proc.terminate()
            except ProcessLookupError:
                pass
            try:
                proc.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        if group:
            # A group's children (a browser's web and network processes) must not stay behind.
            try:
                os.killpg(proc.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        if time.monotonic() - began > 2:
            print(f"  (stopping {proc.args[0]} took {time.monotonic() - began:.1f} s)", file=sys.stderr)

    def stop_all(self, grace=5.0):
        while self.procs:
            proc, group = self.procs.pop()
            self.stop(proc, group, grace)


# The processes of a whole test program (or the benchmark), stopped at its exit at the latest.
Started = Processes()


def descendants(pid):
    """PIDs of every process below pid."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def exe_name(pid):
    try:
        return Path(f"/proc/{pid}/comm").read_text().strip()
    except OSError:
        return ""


def own_session_bus(marker="KAVRI_E2E_BUS"):
    """Re-runs this program under dbus-run-session with the tests' bus configuration (nothing activatable on it),
    unless it already runs there. The bus is the program's alone and ends with it."""
    if os.environ.get(marker) == "own":
        return
    env = dict(os.environ, **{marker: "own"})
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    os.execvpe("dbus-run-session", ["dbus-run-session", f"--config-file={SESSION_BUS_CONFIG}", "--",
                                    sys.executable] + sys.argv, env)


# ---------------------------------------------------------------------------------------------------------------
# Xvfb and openbox


def _xlib():
    """libX11 with the prototypes the harness calls it with."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    x11.XKeysymToKeycode.restype = ctypes.c_ubyte
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]  # Xlib's XEvent is 24 longs


def start_xvfb(processes, log_path=None, width=SCREEN_W, height=SCREEN_H, timeout=20):
    """Starts Xvfb on a display number it picks itself (-displayfd); returns (process, ":N"). Fails after
    `timeout` seconds if Xvfb has not told its number by then."""
    read_fd, write_fd = os.pipe()
    log = open(log_path, "wb") if log_path else subprocess.DEVNULL
    try:
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=log, preexec_fn=die_with_parent)
    finally:
        os.close(write_fd)
        if log_path:
            log.close()
    processes.add(xvfb)
    number = b""
    deadline = time.monotonic() + timeout
    try:
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_fd], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                raise AssertionError(f"Xvfb did not report a display number within {timeout} s")
            chunk = os.read(read_fd, 16)
            if not chunk:
                raise AssertionError("Xvfb ended before reporting a display number")
            number += chunk
    finally:
        os.close(read_fd)
    return xvfb, ":" + number.decode().strip()


def openbox_config(top_margin=None, animations=True, free_alt_space=False):
    """Debian's openbox configuration with the changes a test needs."""
    text = Path("/etc/xdg/openbox/rc.xml").read_text()
    if top_margin is not None:
        # A strip openbox keeps free, so the work area differs from the monitor.
        text = re.sub(r"<margins>\s*<top>\d+</top>", f"<margins>\n  <top>{top_margin}</top>", text, count=1)
    if not animations:
        # Animations would make geometry reads land mid-way.
        text = text.replace("<animateIconify>yes</animateIconify>", "<animateIconify>no</animateIconify>")
    if free_alt_space:
        # Openbox takes Alt+Space for its own window menu; a program's system menu needs it.
        text = re.sub(r'<keybind key="A-space">.*?</keybind>', "", text, flags=re.S)
    return text


class Rect:
    """A rectangle as the tests speak of one: left, top, width, height. Windows' RECTs (edges) turn into one
    through from_edges where they enter the tests."""

    __slots__ = ("x", "y", "w", "h")

    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = x, y, w, h

    @classmethod
    def from_edges(cls, left, top, right, bottom):
        return cls(left, top, right - left, bottom - top)

    def __eq__(self, other):
        return isinstance(other, Rect) and (self.x, self.y, self.w, self.h) == (other.x, other.y, other.w, other.h)

    def __repr__(self):
        return f"Rect(x={self.x}, y={self.y}, w={self.w}, h={self.h})"

    @property
    def origin(self):
        return (self.x, self.y)

    @property
    def size(self):
        return (self.w, self.h)

    @property
    def right(self):
        return self.x + self.w

    @property
    def bottom(self):
        return self.y + self.h


class Display:
    """Xvfb with openbox managing it, and the X tools (xprop, xwininfo, xdotool, import) that read and drive it.

    `openbox` holds openbox_config()'s options; the display is ready once openbox has announced itself and
    `ready(display)`, when given, is true.

    The pace of input is xdotool's own unless the programs on the display need slower hands: `key_delay_ms`
    between keys, and `drag_hold_s` with the pointer still, before and after the button goes down and before it
    comes up, with `drag_step_s` after each step of a drag."""

    def __init__(self, folder, processes=Started, width=SCREEN_W, height=SCREEN_H, key_delay_ms=None,
                 drag_hold_s=0.0, drag_step_s=0.03):
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.processes = processes
        self.width, self.height = width, height
        self.key_delay_ms = key_delay_ms
        self.drag_hold_s, self.drag_step_s = drag_hold_s, drag_step_s
        self.name = None
        self.env = None
        self._clicked_at = float("-inf")  # when the last click or drag ended

    def start(self, ready=None, **openbox):
        _, self.name = start_xvfb(self.processes, self.folder / "xvfb.log", self.width, self.height)
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)

        rc = self.folder / "openbox-rc.xml"
        rc.write_text(openbox_config(**openbox))
        home = self.folder / "wm-home"
        home.mkdir(exist_ok=True)
        wm_env = dict(self.env, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"))
        with open(self.folder / "openbox.log", "wb") as log:
            wm = subprocess.Popen(["openbox", "--config-file", str(rc)], env=wm_env, stdout=subprocess.DEVNULL,
                                  stderr=log, preexec_fn=die_with_parent)
        self.processes.add(wm)
        wait_until(lambda: "window id #" in self.root_property("_NET_SUPPORTING_WM_CHECK"), 20,
                   "openbox to manage the display")
        self._first_key()
        if ready:
            wait_until(lambda: ready(self), 20, "the window manager's hints")
        return self

    def run(self, *args, check=True, timeout=20):
        out = subprocess.run(list(args), env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                             timeout=timeout)
        if check and out.returncode != 0:
            raise AssertionError(f"{args[0]} failed ({out.returncode}): {out.stderr.decode(errors='replace')}")
        return out.stdout.decode(errors="replace")

    def _first_key(self, timeout=20):
        """Types the display's first key, a lone Shift that nothing binds, before any program is on it, and waits
        until openbox has taken in what that first key changes.

        Every key the harness types comes from XTEST's keyboard, and the first one moves the core keyboard over from
        Xvfb's own: the server announces a new keymap to every client (MappingNotify), and openbox answers it by
        dropping all of its key grabs and taking them back one binding at a time, a round trip to the server each. A
        key pressed meanwhile goes to the focused window instead. An Alt+F4 that was a display's first key lost its
        F4 that way on a loaded two-core machine (the client got a plain Alt+F4 press, openbox never closed it, and
        a second Alt+F4 did). A player's keyboard has typed long before their first Alt+F4.

        openbox handles its events in order, so once it has answered a request sent after the key on the same
        connection (_NET_REQUEST_FRAME_EXTENTS for a window of ours, answered with _NET_FRAME_EXTENTS on it), its
        grabs are back."""
        x11 = _xlib()
        xtst = ctypes.CDLL("libXtst.so.6")
        xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        display = x11.XOpenDisplay(self.name.encode())
        if not display:
            raise AssertionError(f"cannot open display {self.name}")
        try:
            root = x11.XDefaultRootWindow(display)
            shift = x11.XKeysymToKeycode(display, 0xFFE1)  # Shift_L
            xtst.XTestFakeKeyEvent(display, shift, 1, 0)
            xtst.XTestFakeKeyEvent(display, shift, 0, 0)
            probe = x11.XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0)
            event = _XEvent()
            event.xclient.type = 33  # ClientMessage
            event.xclient.window = probe
            event.xclient.message_type = x11.XInternAtom(display, b"_NET_REQUEST_FRAME_EXTENTS", 0)
            event.xclient.format = 32
            substructure_notify_and_redirect = (1 << 19) | (1 << 20)

            def answered():
                # Asked anew each time: events that reach openbox while it is still starting can wait in its own
                # queue until the next event arrives, and this request is that next event.
                x11.XSendEvent(display, root, 0, substructure_notify_and_redirect, ctypes.byref(event))
                x11.XSync(display, 0)
                return "=" in self.run("xprop", "-id", str(probe), "_NET_FRAME_EXTENTS", check=False)
            wait_until(answered, timeout, "openbox to have taken in the keyboard's first key", interval=0.1)
        finally:
            x11.XCloseDisplay(display)

    # -- properties and geometry -----------------------------------------------------------------------------

    def root_property(self, name):
        return self.run("xprop", "-root", name, check=False)

    def root_atoms(self, name):
        """The atoms of an ATOM[] property of the root window, by name."""
        value = self.root_property(name).split("=", 1)
        return [a.strip() for a in value[1].split(",") if a.strip()] if len(value) == 2 else []

    def set_root_atoms(self, name, atoms):
        """Sets an ATOM[] property of the root window. Not with `xprop -set`: it stores its whole value as one
        atom, so a list written that way reads back as a single atom named "A,B,C" and every name in it is gone
        (xdotool then finds no _NET_ACTIVE_WINDOW in _NET_SUPPORTED and refuses windowactivate)."""
        x11 = _xlib()
        display = x11.XOpenDisplay(self.name.encode())
        if not display:
            raise AssertionError(f"cannot open display {self.name}")
        try:
            # Format 32 data is an array of C longs.
            values = (ctypes.c_ulong * len(atoms))(*(x11.XInternAtom(display, a.encode(), 0) for a in atoms))
            xa_atom, prop_mode_replace = 4, 0
            x11.XChangeProperty(display, x11.XDefaultRootWindow(display), x11.XInternAtom(display, name.encode(), 0),
                                xa_atom, 32, prop_mode_replace, values, len(atoms))
            x11.XSync(display, 0)
        finally:
            x11.XCloseDisplay(display)
        written = self.root_atoms(name)
        if written != list(atoms):
            raise AssertionError(f"{name} reads back as {written}, not {atoms}")

    def work_area(self):
        numbers = re.findall(r"-?\d+", self.root_property("_NET_WORKAREA").split("=", 1)[-1])
        return tuple(int(n) for n in numbers[:4]) if len(numbers) >= 4 else None

    def active_window(self):
        match = re.search(r"window id # (0x[0-9a-f]+)", self.root_property("_NET_ACTIVE_WINDOW"))
        return int(match.group(1), 16) if match else 0

    def windows_named(self, title):
        out = self.run("xdotool", "search", "--onlyvisible", "--name", "^" + re.escape(title) + "$", check=False)
        return [int(w) for w in out.split()]

    def windows_of_pid(self, pid):
        out = self.run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False)
        return [int(w) for w in out.split()]

    def title(self, window):
        return self.run("xdotool", "getwindowname", str(window)).rstrip("\n")

    def window_info(self, window):
        """(Rect of the window in root coordinates, whether it is viewable), from one xwininfo."""
        info = self.run("xwininfo", "-id", str(window))
        fields = {}
        for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height", "Map State"):
            match = re.search(re.escape(key) + r":\s+(\S+)", info)
            fields[key] = match.group(1) if match else ""
        return (Rect(int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                     int(fields["Width"]), int(fields["Height"])), fields["Map State"] == "IsViewable")

    def client_geometry(self, window):
        """Client area of a top-level window in root coordinates: x, y, width, height."""
        return self.window_info(window)[0]

    def is_viewable(self, window):
        return "IsViewable" in self.run("xwininfo", "-id", str(window), check=False)

    def frame_extents(self, window):
        """left, right, top, bottom of the window manager's frame; zeros for a borderless window."""
        out = self.run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS", check=False)
        numbers = [int(n) for n in re.findall(r"\d+", out.split("=", 1)[-1])] if "=" in out else []
        return tuple(numbers[:4]) if len(numbers) >= 4 else (0, 0, 0, 0)

    def outer_geometry(self, window):
        client = self.client_geometry(window)
        left, right, top, bottom = self.frame_extents(window)
        return Rect(client.x - left, client.y - top, client.w + left + right, client.h + top + bottom)

    def window_state(self, window):
        return self.run("xprop", "-id", str(window), "_NET_WM_STATE", check=False)

    def has_icon(self, window):
        out = self.run("xprop", "-id", str(window), "-notype", "_NET_WM_ICON", check=False)
        return "not found" not in out and "=" in out

    # -- keyboard and pointer --------------------------------------------------------------------------------

    def activate(self, window):
        self.run("xdotool", "windowactivate", "--sync", str(window), check=False)
        wait_until(lambda: self.active_window() == window, 10, f"window {window:#x} to be active")

    # openbox drops a key binding pressed while it still handles a click: Alt+F4 sent at once after a click into the
    # game was lost in 1 of 6 starts under load (the window stayed active and a second Alt+F4 closed it), and in
    # none of 12 with this much time between them.
    CLICK_SETTLE_S = 0.5

    def key(self, window, *keysyms):
        """Real key presses (XTEST), one after the other, into `window`, which is made active first; with window
        None into whatever holds the focus now (a message box, an open menu), which nothing activates away."""
        if window is not None:
            self.activate(window)
        since_click = time.monotonic() - self._clicked_at
        if since_click < self.CLICK_SETTLE_S:
            time.sleep(self.CLICK_SETTLE_S - since_click)
        pace = ["--delay", str(self.key_delay_ms)] if self.key_delay_ms is not None else []
        self.run("xdotool", "key", "--clearmodifiers", *pace, *keysyms)

    def pointer(self):
        out = self.run("xdotool", "getmouselocation")
        return tuple(int(v) for v in re.findall(r"[xy]:(-?\d+)", out)[:2])

    def move_pointer(self, x, y):
        # Not `mousemove --sync`: it waits ~15 s when the pointer is already there.
        self.run("xdotool", "mousemove", str(x), str(y))
        wait_until(lambda: self.pointer() == (x, y), 5, f"the pointer at {(x, y)}", interval=0.02)

    def click(self, x, y, button=1, repeat=1):
        self.move_pointer(x, y)
        self.run("xdotool", "click", "--repeat", str(repeat), "--delay", "80", str(button))
        self._clicked_at = time.monotonic()

    def drag(self, x0, y0, x1, y1, steps=8):
        """Presses the left button at (x0, y0), moves in steps to (x1, y1) and releases there."""
        self.move_pointer(x0, y0)
        self._hold()
        self.run("xdotool", "mousedown", "1")
        self._hold()
        for i in range(1, steps + 1):
            self.move_pointer(x0 + (x1 - x0) * i // steps, y0 + (y1 - y0) * i // steps)
            time.sleep(self.drag_step_s)
        self._hold()
        self.run("xdotool", "mouseup", "1")
        self._clicked_at = time.monotonic()

    def _hold(self):
        if self.drag_hold_s:
            time.sleep(self.drag_hold_s)

    def double_click_title(self, window):
        """Double-clicks the middle of the window's title bar (openbox maximises or restores)."""
        outer = self.outer_geometry(window)
        top = self.frame_extents(window)[2]
        self.click(outer.x + outer.w // 2, outer.y + max(1, top // 2), repeat=2)

    # -- the screen ------------------------------------------------------------------------------------------

    def screenshot(self, kind=None):
        """The whole screen, as an Image (or as `kind`, a subclass of it)."""
        data = self.run_bytes("import", "-display", self.name, "-window", "root", "-depth", "8", "ppm:-")
        return (kind or Image).from_ppm(data)

    def run_bytes(self, *args, timeout=30):
        return subprocess.run(list(args), env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout, check=True).stdout

    def wait_colour(self, rect, colour, timeout=20, share=0.98, what="the page"):
        """Waits until `share` of rect shows `colour`; returns the screenshot."""
        def probe():
            image = self.screenshot()
            return image if image.share(rect, near(colour)) >= share else None
        return wait_until(probe, timeout, f"{what} to show {colour} in {rect}", interval=0.2)


# ---------------------------------------------------------------------------------------------------------------
# Screenshots and pixel tests


class PixelTest:
    """A test of one pixel: callable on an (r, g, b) tuple, and on a whole image's three 8-bit channel planes at
    once (channel by channel, which numpy does far faster than a reduction over the last axis)."""

    def __init__(self, on_pixel, on_planes, description):
        self._on_pixel, self._on_planes = on_pixel, on_planes
        self.description = description

    def __call__(self, p):
        return self._on_pixel(p)

    def mask(self, pixels):
        return self._on_planes(pixels[..., 0], pixels[..., 1], pixels[..., 2])

    def __invert__(self):
        """The opposite test: true where this one is false."""
        return PixelTest(lambda p: not self._on_pixel(p), lambda r, g, b: ~self._on_planes(r, g, b),
                         f"not {self.description}")

    def __repr__(self):
        return self.description


def near(color, tolerance=24):
    """A pixel test: within `tolerance` of color on each channel."""
    r0, r1 = color[0] - tolerance, color[0] + tolerance
    g0, g1 = color[1] - tolerance, color[1] + tolerance
    b0, b1 = color[2] - tolerance, color[2] + tolerance

    def on_planes(r, g, b):
        # Bounds clamped to 0..255, so that 8-bit planes compare without widening.
        mask = (r >= max(0, r0)) & (r <= min(255, r1))
        mask &= (g >= max(0, g0)) & (g <= min(255, g1))
        mask &= (b >= max(0, b0)) & (b <= min(255, b1))
        return mask
    return PixelTest(lambda p: r0 <= p[0] <= r1 and g0 <= p[1] <= g1 and b0 <= p[2] <= b1, on_planes,
                     f"near({color}, {tolerance})")


is_black = PixelTest(lambda p: max(p) <= 8, lambda r, g, b: numpy.maximum(numpy.maximum(r, g), b) <= 8, "is_black")
not_black = PixelTest(lambda p: max(p) > 8, lambda r, g, b: numpy.maximum(numpy.maximum(r, g), b) > 8, "not_black")


class Image:
    """A screenshot: `pixels` is a height x width x 3 array of 8-bit RGB."""

    def __init__(self, width, height, rgb):
        self.width, self.height = width, height
        self.pixels = numpy.frombuffer(bytes(rgb[:width * height * 3]), dtype=numpy.uint8).reshape(height, width, 3)

    @classmethod
    def from_ppm(cls, data):
        match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", data)
        if not match:
            raise AssertionError("screenshot is not a binary PPM")
        width, height, maxval = (int(g) for g in match.groups())
        pixels = data[match.end():]
        if maxval > 255:  # 16-bit samples: keep the high byte
            pixels = pixels[0::2]
        return cls(width, height, pixels[: width * height * 3])

    @property
    def rgb(self):
        return self.pixels.tobytes()

    def save_png(self, path):
        """Writes the picture as an 8-bit RGB PNG, so a failed run leaves something one can look at."""
        rows = numpy.zeros((self.height, self.width * 3 + 1), dtype=numpy.uint8)
        rows[:, 1:] = self.pixels.reshape(self.height, self.width * 3)

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                               + chunk(b"IDAT", zlib.compress(rows.tobytes(), 3)) + chunk(b"IEND", b""))

    def pixel(self, x, y):
        return tuple(int(v) for v in self.pixels[y, x])

    def _region(self, rect, step=1):
        # Clamped at both ends: a negative stop would count from the far edge.
        return self.pixels[max(0, rect.y):max(0, min(self.height, rect.bottom)):step,
                           max(0, rect.x):max(0, min(self.width, rect.right)):step]

    @staticmethod
    def _mask(region, match):
        """Which pixels of region satisfy match: at once for a PixelTest; for any other function of (r, g, b),
        by calling it once for each colour the region holds (a screenshot holds few)."""
        if isinstance(match, PixelTest):
            return match.mask(region)
        packed = (region[..., 0].astype(numpy.uint32) << 16) | (region[..., 1].astype(numpy.uint32) << 8)
        packed |= region[..., 2]
        colours, where = numpy.unique(packed, return_inverse=True)
        answers = numpy.array([bool(match((int(c) >> 16, (int(c) >> 8) & 255, int(c) & 255))) for c in colours],
                              dtype=bool)
        return answers[where].reshape(packed.shape)

    def count(self, rect, match, step=1):
        """How many pixels inside rect satisfy match((r, g, b)); with step > 1 only every step-th pixel of every
        step-th row is looked at."""
        region = self._region(rect, step)
        return int(numpy.count_nonzero(self._mask(region, match))) if region.size else 0

    def share(self, rect, match):
        """The part of rect (0 to 1) whose pixels satisfy match, from a sample of every other pixel and row."""
        step = 2 if rect.w > 8 and rect.h > 8 else 1
        region = self._region(rect, step)
        sampled = region.shape[0] * region.shape[1]
        return self.count(rect, match, step) / max(1, sampled)

    def bbox(self, rect, match):
        """Smallest Rect inside `rect` holding every pixel that satisfies match, or None."""
        region = self._region(rect)
        if not region.size:
            return None
        mask = self._mask(region, match)
        rows = numpy.flatnonzero(mask.any(axis=1))
        if not rows.size:
            return None
        cols = numpy.flatnonzero(mask.any(axis=0))
        x0, y0 = max(0, rect.x), max(0, rect.y)
        return Rect(x0 + int(cols[0]), y0 + int(rows[0]), int(cols[-1] - cols[0]) + 1, int(rows[-1] - rows[0]) + 1)
