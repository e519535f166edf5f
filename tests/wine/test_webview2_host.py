"""The WebView2 host in the real exe under Wine, with the test double of WebView2Loader.dll beside it: the control
is set up in order before the first document, its failures at start-up are reported, the navigation policy holds,
new windows load in the one view, page messages reshape the real window, the failure page and retry work, and keys
pressed in the page reach the host. Runs and the double's record are loader_double's.
"""

import os
import re
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "desktop"))
import wine_harness as wine  # noqa: E402
from geometry import centred, fit_rect  # noqa: E402
from loader_double import (process_failed_lines, BLOCKED_NAVIGATION, CONTROLLER_FAILED, E_FAIL, ENVIRONMENT_FAILED, GAME_URL,  # noqa: E402
                           LINE, LOAD_FAILED_PAGE, PROCESS_FAILED_PAGE, DoubleTestCase, Run, escaped, game_load,
                           host_navigations)

# The page script: the count of the page's saves, then the report of the game's shape.
SCRIPT = "\n".join(Path(os.environ[name]).read_text(encoding="utf-8") for name in
                   ("KAVRI_VISIBILITY_ONCE_SCRIPT", "KAVRI_STORAGE_SETTLE_SCRIPT", "KAVRI_ORIENTATION_SCRIPT"))
# The runtime version the restored SDK is written against, as its own header names it.
SDK_TARGET_VERSION = re.search(r'#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L"([0-9.]+)"',
                               Path(os.environ["KAVRI_WEBVIEW2_OPTIONS_HEADER"]).read_text(encoding="utf-8")).group(1)

BLOCKED_WINDOW = "Blocked external window request"


class WebView2Host(DoubleTestCase):
    desktop_name = "webview2-host"

    def setUp(self):
        self.desktop.forget_window_place()
        self.stop_run()
        self.forget_log()

    def tearDown(self):
        self.stop_run()

    def stop_run(self):
        if getattr(self, "run_", None):
            self.run_.stop()
            self.run_ = None

    def launch(self, name, title, width=450, height=800, settings=()):
        self.stop_run()
        self.run_ = Run(self.desktop, name, title, width, height, settings)
        return self.run_

    def messages(self):
        lines = self.desktop.log_lines()
        for line in lines:
            self.assertRegex(line, LINE)
        return [LINE.match(line).group(1) for line in lines]

    def start(self, name, title, width=450, height=800, settings=()):
        run = self.launch(name, title, width, height, settings)
        run.wait_for(f'webview#1 shows url "{GAME_URL}"')
        return run

    def finish(self, run):
        """Every text the double handed out was freed; nothing unexpected was called; closing closes the control."""
        strings = [line for line in run.after("check-strings") if line.startswith("strings ")]
        self.assertRegex(strings[-1], r"^strings handed-out=\d+ freed=\d+ outstanding=0$")
        lines = run.lines()
        self.assertEqual([line for line in lines if line.startswith("NOT IMPLEMENTED")], [])
        self.assertEqual([line for line in lines if "opens a window of its own" in line], [])
        self.assertEqual(run.close(), 0)
        self.assertTrue(any(re.fullmatch(r"controller#\d+ Close", line) for line in run.lines()),
                        "the control is closed when the window goes")

    # -- start-up -------------------------------------------------------------------------------------------

    def test_set_up_in_order_before_the_first_document(self):
        cases = [
            # name, settings, client size, whether the settings object has ICoreWebView2Settings3
            ("portrait", [], (450, 800), True),
            ("landscape-old-runtime", ["set settings3 0"], (1280, 720), False),
        ]
        for name, settings, (width, height), settings3 in cases:
            with self.subTest(name):
                self.setUp()
                run = self.start(name, f"W2 {name}", width, height, settings)
                lines = run.settle()
                user = self.desktop.log_path().parts[-5]
                profile = f"C:\\users\\{user}\\AppData\\Local\\KavriGameClient\\WebView2"
                calls = [line for line in lines if not line.startswith(("command ", "mark ", "loader environment",
                                                                        "environment#1 controller completion"))]
                navigate = calls.index(game_load())
                expected = [
                    "loader CreateCoreWebView2EnvironmentWithOptions browserExecutableFolder=(null) "
                    f"userDataFolder={escaped(profile)} "
                    'additionalBrowserArguments="--disable-features=msEdgeSidebarV2" language=(null) '
                    f'targetCompatibleBrowserVersion="{SDK_TARGET_VERSION}" allowSingleSignOnUsingOSPrimaryAccount=0 '
                    "options2=E_NOINTERFACE handler=given -> 0x00000000",
                    "environment#1 CreateCoreWebView2Controller parent=KavriGameClientWindow handler=given "
                    "-> 0x00000000",
                    "controller#1 get_CoreWebView2",
                    # Black where nothing is painted yet, then placed, then the page takes the keys.
                    "controller#1 QueryInterface ICoreWebView2Controller2 -> answered",
                    "controller#1 put_DefaultBackgroundColor A=255 R=0 G=0 B=0",
                    f"controller#1 put_Bounds 0 0 {width} {height}",
                    "controller#1 MoveFocus reason=0",
                    "controller#1 add_AcceleratorKeyPressed -> 0x00000000",
                    "webview#1 get_Settings",
                    "settings#1 put_AreDefaultContextMenusEnabled 0",
                    "settings#1 put_AreDevToolsEnabled 0",
                    "settings#1 put_IsStatusBarEnabled 0",
                    "settings#1 put_AreDefaultScriptDialogsEnabled 0",
                    "settings#1 QueryInterface ICoreWebView2Settings3 -> " + ("answered" if settings3 else
                                                                             "E_NOINTERFACE"),
                ] + (["settings#1 put_AreBrowserAcceleratorKeysEnabled 0"] if settings3 else []) + [
                    "settings#1 put_IsZoomControlEnabled 0",
                    "webview#1 add_NewWindowRequested -> 0x00000000",
                    "webview#1 add_NavigationStarting -> 0x00000000",
                    "webview#1 add_NavigationCompleted -> 0x00000000",
                    "webview#1 add_ContentLoading -> 0x00000000",
                    "webview#1 add_WebMessageReceived -> 0x00000000",
                    "webview#1 add_ProcessFailed -> 0x00000000",
                    "webview#1 add_ScriptDialogOpening -> 0x00000000",
                    "webview#1 add_ContainsFullScreenElementChanged -> 0x00000000",
                    # The document's response headers (Retry-After) before it loads.
                    "webview#1 add_WebResourceResponseReceived -> 0x00000000",
                    "webview#1 add_DownloadStarting -> 0x00000000",
                    # The first navigation starts from the script's completion (its record line follows the
                    # handler's return), so the game's first document has the script.
                    f"webview#1 AddScriptToExecuteOnDocumentCreated handler=given script={escaped(SCRIPT)}",
                    f'environment#1 CreateWebResourceRequest "GET" "{GAME_URL}"',
                    game_load(),
                ]
                self.assertEqual(calls[:navigate + 1], expected)
                self.assertIn("webview#1 document runs the page script", lines)
                self.assertNotIn("webview#1 document misses the page script", lines)
                # Both completion handlers answered S_OK; the game page passed the policy and is showing.
                self.assertIn("loader environment completion code=0x00000000 environment=environment#1 -> 0x00000000",
                              lines)
                self.assertIn("environment#1 controller completion code=0x00000000 controller=controller#1 "
                              "-> 0x00000000", lines)
                self.assertIn(f'webview#1 event NavigationStarting id=1 uri="{GAME_URL}" cancel=0 -> 0x00000000',
                              lines)
                self.assertEqual(run.shown(), f'url "{GAME_URL}"')
                self.assertEqual(self.messages(), ["Application starting"])
                state = self.desktop.probe()
                self.assertIsNone(state["box"])
                self.assertEqual(run.bounds(), state["client"], "the page fills the client area")
                self.finish(run)

    def test_failures_the_control_reports_at_start_up(self):
        cases = [
            # name, setting, log line, box text (None: neither box nor line), the completion's record line
            ("loader-refuses", "set loader-result 0x80070002",
             "CreateCoreWebView2EnvironmentWithOptions failed: -2147024894", wine.RUNTIME_NOT_FOUND, None),
            ("environment-fails", f"set environment-result {E_FAIL}",
             "WebView2 environment initialization failed: -2147467259", ENVIRONMENT_FAILED,
             f"loader environment completion code={E_FAIL} environment=(null) -> {E_FAIL}"),
            ("no-environment", "set environment-null 1", "WebView2 environment initialization failed: 0",
             ENVIRONMENT_FAILED, "loader environment completion code=0x00000000 environment=(null) -> 0x00000000"),
            ("controller-fails", f"set controller-result {E_FAIL}",
             "WebView2 controller initialization failed: -2147467259", CONTROLLER_FAILED,
             f"environment#1 controller completion code={E_FAIL} controller=(null) -> {E_FAIL}"),
            ("no-controller", "set controller-null 1", "WebView2 controller initialization failed: 0",
             CONTROLLER_FAILED, "environment#1 controller completion code=0x00000000 controller=(null) -> 0x00000000"),
            # Refused at once: its own line and the controller's box (once a black window and an empty log).
            ("controller-refused", f"set controller-call-result {E_FAIL}",
             "CreateCoreWebView2Controller failed: -2147467259", CONTROLLER_FAILED,
             f"loader environment completion code=0x00000000 environment=environment#1 -> {E_FAIL}"),
        ]
        for name, setting, log_line, box_text, completion in cases:
            with self.subTest(name):
                self.setUp()
                run = self.launch(name, f"W2 {name}", 640, 360, [setting])
                if box_text:
                    state = self.desktop.wait_for_box()
                    self.assertEqual(state["box"]["caption"], wine.BOX_CAPTION)
                    self.assertIn(box_text, state["box"]["texts"])
                    self.assertEqual(self.messages(), ["Application starting", log_line],
                                     "the line is written before the box")
                    self.desktop.dismiss_box_with_key()
                else:
                    run.wait_for(completion)
                    time.sleep(1)
                    self.assertIsNone(self.desktop.probe()["box"])
                    self.assertEqual(self.messages(), ["Application starting"])
                lines = run.settle()
                if completion:
                    self.assertIn(completion, lines, "the handler gives the code back to the control")
                self.assertFalse([line for line in lines if " shows " in line] + host_navigations(lines))
                self.assertIsNone(self.desktop.probe()["box"])
                self.assertEqual(self.desktop.probe()["client"].size, (640, 360), "the window stays")
                self.assertEqual(run.close(), 0)

    # -- navigation policy ----------------------------------------------------------------------------------

    def test_navigations_of_the_page_pass_the_policy_or_are_cancelled_and_logged(self):
        run = self.start("policy", "W2 policy")
        cases = [
            # uri, cancelled
            ("https://evil.example/", True),
            ("http://127.0.0.1:9000/h5/site/", True),
            ("file:///C:/windows/win.ini", True),
            ("", True),
            ("HTTP://127.0.0.1:8080/h5/site/level2", False),
            ("data:text/html,<p>hi</p>", False),
        ]
        for uri, cancelled in cases:
            with self.subTest(uri=uri):
                before = len(self.messages())
                showing = run.shown()
                lines = run.after(f"navigation-starting {uri}")
                started = [line for line in lines if " event NavigationStarting " in line]
                self.assertEqual(len(started), 1)
                self.assertIn(f"uri={escaped(uri)} cancel={int(cancelled)} -> 0x00000000", started[0])
                new_messages = self.messages()[before:]
                if cancelled:
                    self.assertEqual(new_messages, [BLOCKED_NAVIGATION])
                    # The cancellation completes unsuccessfully, and the page that was showing stays.
                    self.assertTrue(any(" event NavigationCompleted " in line and "success=0 status=14" in line
                                        for line in lines))
                    self.assertEqual(run.shown(), showing)
                    self.assertFalse([line for line in lines if "NavigateToString" in line])
                else:
                    self.assertEqual(new_messages, [])
                    self.assertEqual(run.shown(), f"url {escaped(uri)}")
        self.finish(run)

    def test_a_cancelled_navigation_never_replaces_a_showing_page(self):
        # The control may report our cancellation with a status other than OPERATION_CANCELED: the host knows the
        # navigation by its id all the same.
        for status in ("14", "0"):
            with self.subTest(status=status):
                self.setUp()
                run = self.start(f"cancel-{status}", f"W2 cancel {status}", settings=[f"set cancelled-status {status}"])
                lines = run.after("navigation-starting https://evil.example/")
                self.assertIn(f"success=0 status={status}", " ".join(lines))
                self.assertEqual(run.shown(), f'url "{GAME_URL}"')
                self.assertEqual(self.messages(), ["Application starting", BLOCKED_NAVIGATION])
                self.assertFalse([line for line in lines if "NavigateToString" in line])
                self.finish(run)

    def test_new_window_requests_are_handled_and_an_allowed_one_loads_in_the_one_view(self):
        run = self.start("windows", "W2 windows")
        cases = [
            # uri, loads in the view
            ("https://evil.example/popup", False),
            ("about:blank", False),
            (GAME_URL + "other.html", True),
        ]
        for uri, loads in cases:
            with self.subTest(uri=uri):
                before = len(self.messages())
                lines = run.after(f"new-window {uri}")
                self.assertTrue(any(line.startswith(f"webview#1 event NewWindowRequested uri={escaped(uri)} handled=1")
                                    for line in lines), lines)
                navigations = [line for line in lines if " Navigate " in line]
                if loads:
                    self.assertEqual(navigations, [f"webview#1 Navigate {escaped(uri)}"])
                    self.assertEqual(run.shown(), f"url {escaped(uri)}")
                    self.assertEqual(self.messages()[before:], [])
                else:
                    self.assertEqual(navigations, [])
                    self.assertEqual(self.messages()[before:], [BLOCKED_WINDOW])
        self.finish(run)

    # -- page bridge and the window's shape -----------------------------------------------------------------

    def test_page_messages_reshape_the_real_window(self):
        run = self.start("shape", "W2 shape")
        start = run.x_outer()
        frame = (start.w - 450, start.h - 800)
        work = self.desktop.probe()["work"]

        def outer_for(client_width, client_height):
            return client_width + frame[0], client_height + frame[1]

        # A string message: the client area turns through 90 degrees, the outer top-left stays.
        run.after("web-message-string orientation:landscape")
        wine.wait_until(lambda: run.x_outer() == wine.Rect(*start.origin, *outer_for(800, 450)),
                        what="the landscape window")
        self.assertEqual(run.bounds(), wine.Rect(0, 0, 800, 450))

        # Near misses change nothing.
        for text in ("orientation:landscape ", "Orientation:portrait", "orientation:portraitx", "retry ", "Retry"):
            with self.subTest(message=text):
                lines = run.after(f"web-message-string {text}")
                self.assertFalse([line for line in lines if "put_Bounds" in line or " Navigate" in line], lines)
        self.assertEqual(run.x_outer(), wine.Rect(*start.origin, *outer_for(800, 450)))

        # The game reports its own shape: 720 x 1280 portrait fits 90 % of the work area's height (972).
        run.after('web-message-json {"type":"game-orientation","width":720,"height":1280,"orientation":"portrait"}')
        placed = centred(*outer_for(546, 972), work)
        wine.wait_until(lambda: run.x_outer() == placed, what="the game's portrait window")
        self.assertEqual(run.bounds(), fit_rect(546, 972, 720 / 1280))

        # Spaces around the colons, no orientation: width against height decides.
        run.after('web-message-json { "type" : "game-orientation" , "width" : 1280 , "height" : 720 }')
        placed = centred(*outer_for(1280, 720), work)
        wine.wait_until(lambda: run.x_outer() == placed, what="the game's landscape window")
        self.assertEqual(run.bounds(), wine.Rect(0, 0, 1280, 720))

        # The same object as a string, and an object of another type: ignored.
        for command in ('web-message-string {"type":"game-orientation","width":720,"height":1280}',
                        'web-message-json {"type":"Game-orientation","width":720,"height":1280}'):
            with self.subTest(command=command):
                lines = run.after(command)
                self.assertFalse([line for line in lines if "put_Bounds" in line], lines)
        self.assertEqual(run.x_outer(), placed)
        self.assertEqual(self.messages(), ["Application starting"])
        self.finish(run)

    # -- failure page and recovery --------------------------------------------------------------------------

    def test_a_failed_load_shows_the_failure_page_and_retry_loads_the_game(self):
        run = self.launch("load-failure", "W2 load failure", settings=["set fail-next 12"])
        run.wait_for(f"webview#1 shows markup {escaped(LOAD_FAILED_PAGE)}")
        self.assertEqual(self.messages(), ["Application starting", "Navigation failed, status=12"])
        self.assertEqual(run.shown(), f"markup {escaped(LOAD_FAILED_PAGE)}")

        lines = run.after("web-message-string retry")
        self.assertIn(game_load(), lines)
        self.assertEqual(run.shown(), f'url "{GAME_URL}"')

        # A later failure of the page's own navigation replaces the game with the page again.
        run.after("set fail-next 9", f"navigation-starting {GAME_URL}next.html")
        self.assertEqual(run.shown(), f"markup {escaped(LOAD_FAILED_PAGE)}")
        self.assertEqual(self.messages()[-1], "Navigation failed, status=9")
        run.after("web-message-string retry")
        self.assertEqual(run.shown(), f'url "{GAME_URL}"')
        self.assertEqual(len(self.messages()), 3)
        self.finish(run)

    def test_only_a_lost_page_is_replaced_by_the_failure_page_and_every_kind_is_logged(self):
        run = self.start("process-failure", "W2 process failure")
        cases = [
            # kind, failure page: the page's own process exited; a hanging page, a frame's process, a utility
            # and the GPU process (brought back by the runtime) and an unknown one leave the game as it is.
            (2, False), (3, False), (4, False), (6, False), (9, False), (1, True),
        ]
        for kind, page_lost in cases:
            with self.subTest(kind=kind):
                before = len(self.messages())
                lines = run.after(f"process-failed {kind}")
                self.assertEqual(self.messages()[before:], process_failed_lines(kind))
                self.assertFalse([line for line in lines if line.startswith("loader ")], "no new browser")
                if page_lost:
                    self.assertIn(f"webview#1 NavigateToString {escaped(PROCESS_FAILED_PAGE)}", lines)
                    self.assertEqual(run.shown(), f"markup {escaped(PROCESS_FAILED_PAGE)}")
                    run.after("web-message-string retry")
                else:
                    self.assertFalse([line for line in lines if "Navigate" in line], lines)
                self.assertEqual(run.shown(), f'url "{GAME_URL}"')
        # A page that hangs is reported again and again while its script runs: the game stays through all of it.
        lines = run.after("process-failed 2", "process-failed 2", "process-failed 2")
        self.assertFalse([line for line in lines if "Navigate" in line], lines)
        self.assertEqual(self.messages()[-6:], process_failed_lines(2) * 3)
        self.assertEqual(run.shown(), f'url "{GAME_URL}"')
        self.finish(run)

    def test_after_the_browser_process_exits_a_new_browser_shows_the_page_and_retry_loads_the_game(self):
        run = self.start("browser-exit", "W2 browser exit")
        lines = run.after("process-failed 0")
        self.assertIn("webview#1 browser process exited: the controller is closed", lines)
        self.assertEqual(self.messages(), ["Application starting", *process_failed_lines(0)])
        # A second environment and controller, set up like the first, showing the failure page and not the game.
        self.assertEqual(len([line for line in lines if line.startswith("loader CreateCoreWebView2Environment")]), 1)
        for line in ("environment#2 CreateCoreWebView2Controller parent=KavriGameClientWindow handler=given "
                     "-> 0x00000000",
                     "controller#2 get_CoreWebView2", "controller#2 add_AcceleratorKeyPressed -> 0x00000000",
                     "settings#2 put_AreDefaultContextMenusEnabled 0",
                     f"webview#2 AddScriptToExecuteOnDocumentCreated handler=given script={escaped(SCRIPT)}",
                     "webview#2 add_ProcessFailed -> 0x00000000",
                     f"webview#2 NavigateToString {escaped(PROCESS_FAILED_PAGE)}",
                     f"webview#2 shows markup {escaped(PROCESS_FAILED_PAGE)}"):
            self.assertIn(line, lines)
        self.assertFalse(host_navigations(lines), "no automatic retry")
        # The dead controller and its web view are let go once the new ones are held.
        self.assertIn("controller#1 released", lines)
        self.assertIn("webview#1 released", lines)
        self.assertEqual(run.bounds(), wine.Rect(0, 0, 450, 800))
        self.assertIsNone(self.desktop.probe()["box"])

        lines = run.after("web-message-string retry")
        self.assertIn(game_load(2), lines)
        self.assertEqual(run.shown(), f'url "{GAME_URL}"')
        # The new controller follows the window.
        run.after("web-message-string orientation:landscape")
        self.assertIn("controller#2 put_Bounds 0 0 800 450", run.lines())
        self.assertEqual(self.messages(), ["Application starting", *process_failed_lines(0)], "nothing more")
        self.finish(run)

    # -- keys that reach the page ---------------------------------------------------------------------------

    def test_keys_pressed_in_the_page(self):
        run = self.start("keys", "W2 keys")
        start = run.x_outer()
        full = self.desktop.probe()["monitor"]

        def key(kind, vk):
            lines = run.after(f"key {kind} {vk}")
            event = [line for line in lines if " event AcceleratorKeyPressed " in line]
            self.assertEqual(len(event), 1, lines)
            return "handled=1" in event[0], any("key goes to the page" in line for line in lines)

        # F11 covers the monitor; F11 as a system key leaves again, to exactly the earlier placement.
        self.assertEqual(key(0, 0x7A), (True, False))
        wine.wait_until(lambda: run.x_outer() == full, what="full screen")
        self.assertEqual(run.bounds(), fit_rect(full.w, full.h, 450 / 800))
        self.assertEqual(key(2, 0x7A), (True, False))
        wine.wait_until(lambda: run.x_outer() == start, what="the window back")
        # Escape in full screen leaves it and is kept from the page; outside full screen it goes to the page.
        key(0, 0x7A)
        wine.wait_until(lambda: run.x_outer() == full, what="full screen again")
        self.assertEqual(key(0, 0x1B), (True, False))
        wine.wait_until(lambda: run.x_outer() == start, what="the window back after Escape")
        self.assertEqual(key(0, 0x1B), (False, True))
        # Alt+Enter (Enter as a system key) goes into full screen and out again, as F11; Enter alone is the page's.
        self.assertEqual(key(2, 0x0D), (True, False))
        wine.wait_until(lambda: run.x_outer() == full, what="full screen after Alt+Enter")
        self.assertEqual(key(2, 0x0D), (True, False))
        wine.wait_until(lambda: run.x_outer() == start, what="the window back after Alt+Enter")
        self.assertEqual(key(0, 0x0D), (False, True))
        self.assertEqual(key(3, 0x0D), (False, True))
        # Key-up events and other keys always go to the page and change nothing.
        for kind, vk in ((1, 0x7A), (3, 0x79), (0, 0x41), (7, 0x7A)):
            with self.subTest(kind=kind, vk=vk):
                self.assertEqual(key(kind, vk), (False, True))
        self.assertEqual(run.x_outer(), start)
        # F10 arrives as a system key: the window turns.
        self.assertEqual(key(2, 0x79), (True, False))
        frame = (start.w - 450, start.h - 800)
        wine.wait_until(lambda: run.x_outer() == wine.Rect(*start.origin, 800 + frame[0], 450 + frame[1]),
                        what="the turned window")
        self.finish(run)


if __name__ == "__main__":
    unittest.main(verbosity=2)
