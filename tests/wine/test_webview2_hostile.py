"""What a page cannot make the WebView2 host do, in the real exe under Wine with the test double of
WebView2Loader.dll: frames do not reach the host, a blocked navigation while the game loads keeps the game,
retries fold into the load under way, downloads are cancelled, the page's full screen is the client's, and a page
that stops answering gives way to the failure page after its bound."""

import re
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "desktop"))
import wine_harness as wine  # noqa: E402
from geometry import fit_rect  # noqa: E402
from loader_double import (BLOCKED_NAVIGATION, GAME_URL, LINE, LOAD_FAILED_PAGE, PROCESS_FAILED_PAGE,  # noqa: E402
                           DoubleTestCase, Run, escaped, game_load, process_failed_lines)

BLOCKED_DOWNLOAD = "Blocked download"
PAGE_HANG_GIVEN_UP = "Page stopped responding; the failure page replaces it"


class WebView2Hostile(DoubleTestCase):
    desktop_name = "webview2-hostile"

    def start(self, name, settings=(), shown=True, extra_env=None):
        self.run_ = Run(self.desktop, name, f"W2 {name}", settings=settings, extra_env=extra_env)
        if shown:
            self.run_.wait_for(f'webview#1 shows url "{GAME_URL}"')
        else:
            self.run_.wait_for(f'webview#1 event NavigationStarting id=1 uri="{GAME_URL}" cancel=0 -> 0x00000000')
        return self.run_

    def messages(self):
        return [LINE.match(line).group(1) for line in self.desktop.log_lines()]

    def navigations(self, run):
        return [line for line in run.lines() if re.fullmatch(r'webview#1 Navigate ".*"', line) or line == game_load()]

    def finish(self, run):
        self.assertEqual([line for line in run.lines() if line.startswith("NOT IMPLEMENTED")], [])
        self.assertEqual(run.close(), 0)

    def test_frames_post_and_navigate_without_reaching_the_host(self):
        run = self.start("frames")
        start = run.x_outer()
        lines = run.after("frame-web-message-string retry", "frame-web-message-string orientation:landscape",
                          "frame-navigation-starting https://ads.example/frame")
        self.assertFalse([line for line in lines if " event WebMessageReceived " in line or "Navigate" in line])
        self.assertEqual(run.x_outer(), start, "a frame turned the window")
        self.assertEqual(self.messages(), ["Application starting"])
        # The top document's own message still turns the window.
        run.after("web-message-string orientation:landscape")
        frame = (start.w - 450, start.h - 800)
        wine.wait_until(lambda: run.x_outer() == wine.Rect(*start.origin, 800 + frame[0], 450 + frame[1]),
                        what="the window turned by the top document")
        self.finish(run)

    def test_a_blocked_navigation_while_the_game_loads_keeps_the_game(self):
        run = self.start("mid-load", settings=["set auto-complete 0"], shown=False)
        lines = run.after("navigation-starting https://evil.example/")
        self.assertTrue(any(" event NavigationCompleted id=2 success=0 " in line for line in lines), lines)
        self.assertFalse([line for line in lines if "NavigateToString" in line])
        run.after("complete success 0")  # the game's own load ends
        self.assertEqual(run.shown(), f'url "{GAME_URL}"')
        self.assertEqual(self.messages(), ["Application starting", BLOCKED_NAVIGATION])
        self.finish(run)

    def test_a_game_address_redirected_to_a_refused_place_is_a_refused_navigation(self):
        # As documented, a server's redirect raises NavigationStarting again for the same navigation with the new
        # URI, and a cancelled one completes with OPERATION_CANCELED: the policy refuses the redirect itself.
        cases = [
            # (what, the redirects the game address answers with, whether each one goes ahead)
            ("another host", ["https://evil.example/portal"], [False]),
            ("a local file", ["file:///C:/windows/win.ini"], [False]),
            ("a local file, FILE: in capitals", ["FILE:///C:/windows/win.ini"], [False]),
            ("a local folder", ["file:///C:/windows/"], [False]),
            ("a file on another machine", ["file://fileserver/share/game.html"], [False]),
            ("the game's own page, then a local file", [GAME_URL + "next", "file:///C:/windows/win.ini"],
             [True, False]),
        ]
        for number, (what, hops, allowed) in enumerate(cases):
            with self.subTest(what):
                self.setUp()
                run = self.start(f"redirect-{number}", settings=["set redirect-next " + " ".join(hops)],
                                 shown=False)
                run.wait_for(f"webview#1 NavigateToString {escaped(LOAD_FAILED_PAGE)}")
                lines = run.settle()
                redirects = [line for line in lines if " event NavigationStarting id=1 " in line and " redirected" in line]
                self.assertEqual(redirects, [f"webview#1 event NavigationStarting id=1 uri={escaped(hop)} redirected "
                                             f"cancel={int(not ok)} -> 0x00000000" for hop, ok in zip(hops, allowed)])
                self.assertIn("webview#1 event NavigationCompleted id=1 success=0 status=14 delivered -> 0x00000000",
                              lines)
                self.assertEqual(run.shown(), f"markup {escaped(LOAD_FAILED_PAGE)}")
                self.assertEqual(self.messages(), ["Application starting", BLOCKED_NAVIGATION,
                                                   "Navigation failed, status=14"])
                # The player's retry asks for the game again; this time the server answers with the game.
                run.after("web-message-string retry")
                run.wait_for(f'webview#1 shows url "{GAME_URL}"')
                self.assertEqual(len(self.messages()), 3, "the game loads without a line")
                self.finish(run)

    def test_retries_fold_into_the_load_under_way(self):
        run = self.start("retry-flood", settings=["set auto-complete 0"], shown=False)
        run.after("complete success 0")
        before = len(self.navigations(run))
        run.after(*["web-message-string retry"] * 50)
        self.assertEqual(len(self.navigations(run)) - before, 1, "one load for fifty retries")
        run.after("complete success 0")
        run.after(*["web-message-string retry"] * 5)
        self.assertEqual(len(self.navigations(run)) - before, 2, "the next retry after the load loads again")
        # A failed load ends it too: the failure page shows, and its retry loads the game.
        run.after("complete failure 12")
        self.assertTrue(any(f"NavigateToString {escaped(LOAD_FAILED_PAGE)}" in line for line in run.lines()))
        run.after("complete success 0", "web-message-string retry")
        self.assertEqual(len(self.navigations(run)) - before, 3)
        self.finish(run)

    def test_a_load_whose_document_never_arrives_times_out_and_one_whose_document_arrived_does_not(self):
        # The load's bound, shortened for the test, runs from the start to the document's response (ContentLoading).
        bound_s = 2
        for arrives in (False, True):
            with self.subTest(arrives=arrives):
                if self.run_:
                    self.run_.stop()
                self.forget_log()
                self.run_ = Run(self.desktop, f"load-watch-{int(arrives)}", "W2 load watch",
                                settings=["set auto-complete 0"],
                                extra_env={"KAVRI_TEST_LOAD_BOUND_MS": str(bound_s * 1000)})
                run = self.run_
                run.wait_for(f'webview#1 event NavigationStarting id=1 uri="{GAME_URL}" cancel=0 -> 0x00000000')
                # The game's load stays under way; what the host loads after it (the failure page) completes.
                run.send("set auto-complete 1")
                if not arrives:
                    run.wait_for(f"webview#1 shows markup {escaped(LOAD_FAILED_PAGE)}", timeout=bound_s + 20)
                    self.assertIn("webview#1 Stop", run.lines())
                    self.assertEqual(self.messages(), ["Application starting", "Navigation failed, status=7"])
                else:
                    run.after("content-loading")
                    # Twice the bound: a watch still running would have failed the load by now.
                    time.sleep(2 * bound_s)
                    lines = run.after("complete success 0")
                    self.assertIn(f'webview#1 shows url "{GAME_URL}"', lines)
                    self.assertNotIn("webview#1 Stop", run.lines())
                    self.assertEqual(self.messages(), ["Application starting"])
                self.finish(run)

    def test_a_page_reported_unresponsive_until_the_bound_gives_way_to_the_failure_page(self):
        # The runtime repeats its report while the page hangs and says nothing when it answers again. The bound,
        # shortened for the test, runs from the first report; a silence of two thirds of it means the page is back.
        bound_s = 6
        for hangs_on in (True, False):
            with self.subTest(hangs_on=hangs_on):
                if self.run_:
                    self.run_.stop()
                self.forget_log()
                run = self.start(f"hang-{int(hangs_on)}",
                                 extra_env={"KAVRI_TEST_PAGE_HANG_BOUND_MS": str(bound_s * 1000)})
                first = time.monotonic()
                reports = 0
                # Reported every second for twice the bound, or three times at once and then never again.
                while reports < 3 or (hangs_on and time.monotonic() - first < 2 * bound_s):
                    run.after("process-failed 2")
                    reports += 1
                    if hangs_on:
                        time.sleep(1)
                if hangs_on:
                    self.assertIn(f"webview#1 shows markup {escaped(PROCESS_FAILED_PAGE)}", run.lines())
                    shown_at = next(i for i, line in enumerate(run.lines())
                                    if line == f"webview#1 shows markup {escaped(PROCESS_FAILED_PAGE)}")
                    before = [line for line in run.lines()[:shown_at] if line.startswith("command process-failed")]
                    self.assertGreaterEqual(len(before), bound_s - 1, "the game was given up before its bound")
                    messages = self.messages()
                    self.assertEqual(messages.count(PAGE_HANG_GIVEN_UP), 1)
                    given_up = messages.index(PAGE_HANG_GIVEN_UP)
                    # Every report keeps its two lines, those after the failure page too.
                    self.assertEqual(messages[:given_up], ["Application starting", *process_failed_lines(2) * len(before)])
                    self.assertEqual(messages[given_up + 1:], process_failed_lines(2) * (reports - len(before)))
                    self.assertEqual(run.shown(), f"markup {escaped(PROCESS_FAILED_PAGE)}")
                    # The player's retry loads the game again.
                    lines = run.after("web-message-string retry")
                    self.assertIn(game_load(), lines)
                    self.assertEqual(run.shown(), f'url "{GAME_URL}"')
                else:
                    time.sleep(bound_s + 2)  # a give-up would have come by now
                    lines = run.lines()
                    self.assertFalse([line for line in lines if "NavigateToString" in line], lines)
                    self.assertEqual(self.messages(), ["Application starting", *process_failed_lines(2) * reports])
                    self.assertEqual(run.shown(), f'url "{GAME_URL}"')
                self.finish(run)

    def test_downloads_are_cancelled_and_logged(self):
        run = self.start("downloads")
        for uri in ("http://127.0.0.1:8080/h5/site/save.bin", "data:application/octet-stream,x"):
            with self.subTest(uri=uri):
                lines = run.after(f"download-starting {uri}")
                self.assertTrue(any(" event DownloadStarting " in line and "cancel=1 -> 0x00000000" in line
                                    for line in lines), lines)
                self.assertIn("webview#1 download cancelled: no file, no dialog", lines)
                self.assertFalse([line for line in lines if " saves " in line])
        self.assertEqual(self.messages(), ["Application starting", BLOCKED_DOWNLOAD, BLOCKED_DOWNLOAD])
        self.assertEqual(run.shown(), f'url "{GAME_URL}"')
        self.finish(run)

    def test_page_full_screen_is_the_clients_and_f11_or_escape_leave_it(self):
        run = self.start("fullscreen")
        start = run.x_outer()
        full = self.desktop.probe()["monitor"]
        for key, vk in (("F11", "0x7A"), ("Escape", "0x1B")):
            with self.subTest(key=key):
                run.after("fullscreen-element on")
                wine.wait_until(lambda: run.x_outer() == full, what="the page's full screen covering the monitor")
                self.assertEqual(run.bounds(), fit_rect(full.w, full.h, 450 / 800))
                lines = run.after(f"key 0 {vk}")
                self.assertTrue(any(" ExecuteScript " in line and "exitFullscreen" in line for line in lines), lines)
                wine.wait_until(lambda: run.x_outer() == start, what=f"the window back after {key}")
                run.after("fullscreen-element off")  # the page's answer to exitFullscreen
                self.assertEqual(run.x_outer(), start)
        # The page leaving by itself gives the window back; the next F11 is the player's own again.
        run.after("fullscreen-element on")
        wine.wait_until(lambda: run.x_outer() == full, what="full screen once more")
        run.after("fullscreen-element off")
        wine.wait_until(lambda: run.x_outer() == start, what="the window back when the page leaves")
        run.after("key 0 0x7A")
        wine.wait_until(lambda: run.x_outer() == full, what="F11 after the page's full screen")
        run.after("key 0 0x1B")
        wine.wait_until(lambda: run.x_outer() == start, what="Escape after that")
        self.finish(run)


if __name__ == "__main__":
    unittest.main(verbosity=2)
