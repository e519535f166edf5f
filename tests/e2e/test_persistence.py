#!/usr/bin/env python3
"""Persistence: what the game keeps in local storage, and a cookie the game server set, are there after the
client is closed and started again; both live in the profile folder of the client's own data folder."""

from kavri_e2e import FIXTURES, LOG_STARTING, E2ETestCase, RecordingServer, main, query_value

GREEN = (0x2A, 0x7F, 0x3F)
COOKIE = "kavri_e2e=kept-across-runs"


def page_with_cookie(request):
    page = (FIXTURES / "persist.html").read_bytes()
    return 200, {"Content-Type": "text/html; charset=utf-8",
                 "Set-Cookie": f"{COOKIE}; Max-Age=86400; Path=/; SameSite=Lax"}, page


class PersistenceTest(E2ETestCase):
    def test_local_storage_and_cookies_survive_a_restart(self):
        server = RecordingServer(root=FIXTURES, routes={"/persist.html": page_with_cookie}).start()
        self.addCleanup(server.stop)
        app = self.client({"Game": {"Url": server.url("/persist.html"), "Title": "Kavri persist"}}).start()
        window = app.window()
        self.assertEqual(query_value(server.wait_for("/found"), "value"), "", "a new profile starts empty")
        self.assertNotIn(COOKIE, server.received("/persist.html")[0].headers.get("Cookie", ""))

        view = self.display.game_rect(window, 0.5625)
        self.display.wait_colour(view, GREEN)
        self.display.click(view.x + view.w // 2, view.y + view.h // 2)
        saved = query_value(server.wait_for("/stored"), "value")
        self.assertTrue(saved.startswith("save-"))

        self.display.key(window, "alt+F4")  # the window manager's close, as a player closes it
        self.assertEqual(app.wait_exit(), 0)

        app.start()
        app.window()
        self.assertEqual(query_value(server.wait_for("/found", count=2), "value"), saved)
        self.assertIn(COOKIE, server.received("/persist.html")[1].headers.get("Cookie", ""))
        self.assertEqual(app.log(), [LOG_STARTING, LOG_STARTING])

        profile = app.data_folder / "WebView2"
        self.assertTrue(profile.is_dir() and any(profile.rglob("*")), f"website data in {profile}")


if __name__ == "__main__":
    main()
