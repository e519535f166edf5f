"""The main window and the WebView2 control under Wine, with the test double of WebView2Loader.dll: the page has
the keys at start and whenever the window is active again, a minimised window hides the page and a restored one
shows it in the shape the game asked for meanwhile, a moved window tells the control, the control paints black
before the game's first frame, and the exe imports none of the DPI calls that Windows 10 before 1703 lacks.

The double records every call (tests/wine/webview2_double); the window is driven and measured from X, as a player
would meet it.
"""

import os
import re
import subprocess
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "desktop"))
import wine_harness as wine  # noqa: E402
from geometry import centred, fit_rect  # noqa: E402
from loader_double import GAME_URL, DoubleTestCase, Run, game_load  # noqa: E402

OBJDUMP = os.environ.get("KAVRI_OBJDUMP") or "x86_64-w64-mingw32-objdump"
FOCUS = re.compile(r"^controller#\d+ MoveFocus reason=0$")
# Windows 10 1607 (GetDpiForWindow, AdjustWindowRectExForDpi) and 1703 (SetProcessDpiAwarenessContext).
NEWER_DPI_CALLS = ("SetProcessDpiAwarenessContext", "GetDpiForWindow", "AdjustWindowRectExForDpi")


class Window(DoubleTestCase):
    desktop_name = "webview2-window"

    def start(self, name, title, width=450, height=800, settings=()):
        if self.run_:
            self.run_.stop()
        self.run_ = Run(self.desktop, name, title, width, height, settings)
        self.run_.wait_for(f'webview#1 shows url "{GAME_URL}"')
        return self.run_

    def messages(self):
        return [line.split(" ", 2)[2] for line in self.desktop.log_lines()]

    def minimise(self, run):
        self.desktop.display.run("xdotool", "windowminimize", str(run.x_window()))
        self.desktop.wait_for_state(lambda s: s["iconic"], "the window to be minimised")
        run.wait_for("controller#1 put_IsVisible 0")

    def restore(self, run):
        """The player clicks the window in the task bar: the window manager maps it again (openbox ignores an
        activation request for an iconified Wine window), and Wine restores it."""
        window = self.x_window_any(run)
        self.desktop.display.run("xdotool", "windowmap", str(window), check=False)
        self.desktop.wait_for_state(lambda s: not s["iconic"] and s["foreground"], "the window to be back")
        run.wait_for("controller#1 put_IsVisible 1")

    def x_window_any(self, run):
        """The X window also while it is unmapped (minimised)."""
        out = self.desktop.display.run("xdotool", "search", "--name", "^" + re.escape(run.title) + "$", check=False)
        windows = [int(line) for line in out.split()]
        self.assertTrue(windows, "the client's X window")
        return windows[0]

    def focus_count(self, run):
        return len([line for line in run.lines() if FOCUS.match(line)])

    def wait_focus_after(self, run, count, what):
        wine.wait_until(lambda: self.focus_count(run) > count, timeout=15, what=f"MoveFocus {what}")
        lines = run.lines()
        # Nothing the control was told after its last focus took it away again: it is not hidden.
        last = max(i for i, line in enumerate(lines) if FOCUS.match(line))
        self.assertFalse([line for line in lines[last:] if "put_IsVisible 0" in line], what)

    def finish(self, run):
        lines = run.lines()
        self.assertEqual([line for line in lines if line.startswith("NOT IMPLEMENTED")], [])
        self.assertEqual(run.close(), 0)
        self.run_ = None

    # -- keyboard focus --------------------------------------------------------------------------------------

    def test_the_page_has_the_keys_at_start_and_whenever_the_window_is_active_again(self):
        run = self.start("focus", "W2 focus")
        lines = run.settle()
        # At start: as soon as the control is placed, before the first document.
        self.assertLess(lines.index("controller#1 MoveFocus reason=0"),
                        lines.index(game_load()))
        self.assertEqual(self.desktop.display.active_window(), run.x_window())

        # Another program takes the foreground, then the player comes back with Alt+Tab.
        other = subprocess.Popen(["xmessage", "-name", "other", "-title", "other program", "another program"],
                                 env=self.desktop.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: other.poll() is None and (other.kill(), other.wait(timeout=10)))
        other_window = wine.wait_until(lambda: self.desktop.display.windows_named("other program"),
                                       what="xmessage")[0]
        self.desktop.display.run("xdotool", "windowactivate", "--sync", str(other_window), check=False)
        self.desktop.wait_for_state(lambda s: not s["foreground"], "the client to lose the foreground")
        before = self.focus_count(run)
        self.desktop.display.key(None, "alt+Tab")
        self.desktop.wait_for_state(lambda s: s["foreground"], "the client in the foreground again")
        self.wait_focus_after(run, before, "after the window is activated again")

        # Minimised and restored: the page is shown again and takes the keys.
        self.minimise(run)
        before = self.focus_count(run)
        self.restore(run)
        self.wait_focus_after(run, before, "after restore")
        lines = run.lines()
        self.assertLess(lines.index("controller#1 put_IsVisible 1"), len(lines) - 1)

        # Minimised, then a second start brings the window forward: the page takes the keys again.
        self.minimise(run)
        before = self.focus_count(run)
        log_before = self.desktop.log_path().read_bytes()
        second = self.desktop.start_client(run.folder)
        self.assertEqual(second.wait(timeout=30), 0, "the second start ends with 0")
        self.assertEqual(self.desktop.log_path().read_bytes(), log_before, "the second start writes nothing")
        self.desktop.wait_for_state(lambda s: not s["iconic"] and s["foreground"], "the window in front")
        self.wait_focus_after(run, before, "after a second start brought the window forward")
        other.kill()
        other.wait(timeout=10)
        self.finish(run)

    # -- minimised window ------------------------------------------------------------------------------------

    def test_minimise_hides_the_page_and_restore_shows_it_where_it_was(self):
        run = self.start("visibility", "W2 visibility")
        placed = run.bounds()
        for round_number in range(2):
            with self.subTest(round=round_number):
                start = len(run.settle())
                self.minimise(run)
                lines = run.settle()[start:]
                self.assertIn("controller#1 page visibilityState hidden", lines)
                self.assertFalse([line for line in lines if "put_Bounds" in line],
                                 "the page keeps its place; no empty rectangle stands for hidden")
                self.restore(run)
                lines = run.settle()[start:]
                self.assertIn("controller#1 page visibilityState visible", lines)
                self.assertEqual(run.bounds(), placed)
                self.assertEqual(self.desktop.probe()["client"].size, (450, 800))
        self.assertEqual(run.shown(), f'url "{GAME_URL}"', "the game went on behind the task bar")
        self.assertEqual(self.messages(), ["Application starting"])
        self.finish(run)

    def test_a_shape_the_game_reports_while_minimised_is_the_shape_after_restore(self):
        run = self.start("minimised-shape", "W2 minimised shape")
        start = run.x_outer()
        frame = (start.w - 450, start.h - 800)
        work = self.desktop.probe()["work"]
        self.minimise(run)
        run.after('web-message-json {"type":"game-orientation","width":1280,"height":720,"orientation":"landscape"}')
        self.assertTrue(self.desktop.probe()["iconic"], "the window stays minimised")
        self.restore(run)
        placed = centred(1280 + frame[0], 720 + frame[1], work)
        wine.wait_until(lambda: run.x_outer() == placed, what="the game's landscape window after restore")
        self.assertEqual(self.desktop.probe()["client"].size, (1280, 720))
        wine.wait_until(lambda: run.bounds() == wine.Rect(0, 0, 1280, 720), what="the page filling the new shape")

        # A turn asked for by the page while minimised: the window comes back turned (as far as the screen lets a
        # 720 x 1280 client area be), the page at the portrait ratio inside it.
        self.minimise(run)
        run.after("web-message-string orientation:portrait")
        self.restore(run)

        def portrait():
            client = self.desktop.probe()["client"].size
            return client if client[1] > client[0] and run.bounds() == fit_rect(*client, 9 / 16) else None
        wine.wait_until(portrait, what="the turned window with the page at 9:16")
        self.finish(run)

    # -- moves -----------------------------------------------------------------------------------------------

    def test_a_moved_window_notifies_the_control(self):
        run = self.start("moves", "W2 moves", 640, 360)
        for target in ((200, 150), (420, 300)):
            with self.subTest(target=target):
                self.desktop.display.run("xdotool", "windowmove", "--sync", str(run.x_window()), *map(str, target),
                                         check=False)
                state = self.desktop.wait_for_state(lambda s: s["outer"].origin == target, "the moved window")
                line = f"controller#1 NotifyParentWindowPositionChanged parent at {state['outer'].x} " \
                       f"{state['outer'].y}"
                run.wait_for(line)
        self.finish(run)

    # -- first frame -----------------------------------------------------------------------------------------

    def test_the_control_paints_black_before_the_first_frame(self):
        cases = [
            # settings, whether the runtime has ICoreWebView2Controller2
            ([], True),
            (["set controller2 0"], False),
        ]
        for settings, controller2 in cases:
            with self.subTest(controller2=controller2):
                self.setUp()
                run = self.start(f"background-{int(controller2)}", f"W2 background {int(controller2)}",
                                 settings=settings)
                lines = run.settle()
                asked = lines.index("controller#1 QueryInterface ICoreWebView2Controller2 -> " +
                                    ("answered" if controller2 else "E_NOINTERFACE"))
                colours = [i for i, line in enumerate(lines) if " put_DefaultBackgroundColor " in line]
                if controller2:
                    self.assertEqual([lines[i] for i in colours],
                                     ["controller#1 put_DefaultBackgroundColor A=255 R=0 G=0 B=0"])
                    self.assertLess(asked, colours[0])
                    self.assertLess(colours[0], lines.index(game_load()))
                else:
                    self.assertEqual(colours, [], "an older runtime keeps its own background")
                self.assertEqual(run.shown(), f'url "{GAME_URL}"')
                self.finish(run)

    # -- Windows 10 before 1703 ------------------------------------------------------------------------------

    def test_the_exe_imports_no_dpi_call_of_newer_windows_and_still_sizes_its_window(self):
        headers = subprocess.run([OBJDUMP, "-p", str(wine.EXE)], capture_output=True, text=True, check=True).stdout
        imports = headers[headers.index("The Import Tables"):]
        self.assertIn("DLL Name: USER32.dll", imports.replace("user32", "USER32"))
        self.assertRegex(imports, r"\bCreateWindowExW\b", "the import table is the one read")
        for name in NEWER_DPI_CALLS:
            with self.subTest(name=name):
                self.assertNotRegex(imports, rf"\b{name}\b")
        # Found at run time instead: the frame at the window's DPI still gives the client area asked for.
        for width, height in ((450, 800), (1280, 720)):
            with self.subTest(size=(width, height)):
                self.setUp()
                run = self.start(f"size-{width}", f"W2 size {width}", width, height)
                state = self.desktop.probe()
                self.assertEqual(state["client"].size, (width, height))
                self.assertEqual(run.bounds(), wine.Rect(0, 0, width, height))
                self.finish(run)


if __name__ == "__main__":
    unittest.main(verbosity=2)
