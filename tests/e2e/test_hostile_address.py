#!/usr/bin/env python3
"""A game address that is no web address (empty, javascript:, about:blank, data:) is logged and shows the failure
page, never a black window without a log line."""

from kavri_e2e import FAILURE_BG, FAILURE_TEXT, LOG_STARTING, E2ETestCase, main, near, wait_until

LOG_NOT_WEB = "Game address is not an http or https address"
PORTRAIT = 450 / 800


class HostileAddressTest(E2ETestCase):
    def wait_failure_page(self, window, what):
        view = self.display.game_rect(window, PORTRAIT)

        def probe():
            image = self.shot(what.replace(" ", "-"))
            return image.share(view, near(FAILURE_BG, 6)) > 0.9 and image.count(view, near(FAILURE_TEXT, 40)) > 40
        wait_until(probe, 20, f"{what}: the failure page", interval=0.2)

    def test_an_address_that_is_no_web_address_shows_the_failure_page(self):
        for number, address in enumerate(["", "javascript:document.body.style.background='red'", "about:blank",
                                          "data:text/html,<body style='background:red'>x</body>"]):
            with self.subTest(address or "empty"):
                client = self.client({"Game": {"Url": address, "Title": "Kavri address"}}, name=f"client{number}")
                client.start()
                window = client.window()
                self.wait_failure_page(window, f"address {number}")
                client.wait_log(LOG_NOT_WEB)
                self.assertEqual(client.log(), [LOG_STARTING, LOG_NOT_WEB])
                client.stop()


if __name__ == "__main__":
    main()
