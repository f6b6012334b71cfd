"""The page script in the real client: what it changes on a site page, and
where the links and pop-ups that ask for a new window end up."""
import unittest

from harness import E2ETest, wait_for

PAGE = "/new-window.html"
POPUP = "https://example.org/popup?from=site"


class PageScript(E2ETest):
    def test_footer_entries_hidden_and_new_windows_kept_in_the_window_or_given_to_the_browser(self):
        self.site.route("/", status=302, body="", type="text/plain", headers={"Location": PAGE})
        client = self.client()
        client.install_browser()
        client.start()
        win = client.window()
        page = self.site.wait_report(lambda r: r["kind"] == "new-window", what="the page")

        # The footer's own entries and the separator they leave are gone;
        # the copyright notice stays.
        self.assertEqual(page["footer"], {"rss": False, "sitemap": False, "download": False,
                                          "separator": False, "copyright": True})

        # A pop-up for another site goes to the browser, and the page stays.
        client.click_page(win, *page["popup"])
        wait_for(lambda: POPUP in client.opened_urls(), 20, what="the pop-up's address in the browser")
        since = len(self.site.reports())
        wait_for(lambda: len([r for r in self.site.reports(since) if r["kind"] == "heartbeat"]) >= 3, 20,
                 what="the page to beat on")
        self.assertEqual([r["kind"] for r in self.site.reports() if r["kind"] in ("left", "load") and r["path"] == PAGE],
                         ["load"])

        # A link of the site that asks for a new window opens in this one.
        client.click_page(win, *page["blank"])
        self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/other.html" and not r["frame"],
                              what="the linked page in the window")
        self.assertEqual(len(client._own_windows()), 1)
        self.assertEqual(client.opened_urls(), [POPUP])


if __name__ == "__main__":
    unittest.main()
