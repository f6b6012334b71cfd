"""The site stays in the window; every other web address goes to the browser."""
import unittest

from harness import E2ETest, wait_for

NAV = "/nav.html"
LATER = "https://example.org/later"

# Another page of the site, with a link out of it, to show what the browser
# was given up to that point.
ONWARD = """<!doctype html><html><head><meta charset="utf-8"><script src="/report.js"></script>
<title>Onward</title></head><body><p><a id="out" href="%s" style="font-size:40px">out</a></p><script>
addEventListener('load', function () {
  var r = document.getElementById('out').getBoundingClientRect();
  __fixtureReport('onward', { at: [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)] });
});
</script></body></html>""" % LATER


class Navigation(E2ETest):
    def open_links(self, broken_browser=False):
        self.site.route("/", status=302, body="", type="text/plain", headers={"Location": NAV})
        client = self.client()
        client.install_browser(broken=broken_browser)
        client.start()
        win = client.window()
        links = self.site.wait_report(lambda r: r["kind"] == "links", what="the links page")["rects"]
        # The page's reports travel separately and may arrive in any order:
        # its load report too must be in before a test counts what follows.
        self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == NAV, what="the links page's load")
        return client, win, links

    def beats_after(self, since):
        return [r for r in self.site.reports(since) if r["kind"] == "heartbeat" and r["path"] == NAV]

    def assert_still_on_page(self, since):
        wait_for(lambda: len(self.beats_after(since)) >= 3, 20, what="the page to keep beating")
        self.assertFalse([r for r in self.site.reports(since) if r["kind"] in ("left", "load")])

    def assert_opened_only_then(self, client, win, links, expected):
        """What the browser was given, known complete: one more link goes out
        after the others, and the browser is asked to open it last."""
        client.click_page(win, *links["external2"])
        wait_for(lambda: "https://example.org/second" in client.opened_urls(), 20, what="the last link")
        self.assertEqual(client.opened_urls(), expected + ["https://example.org/second"])

    def test_external_links_go_to_the_browser_and_the_window_stays(self):
        client, win, links = self.open_links()
        for link, url in (("external", "https://example.com/article?id=7#part"),
                          ("subdomain", "https://www.quillon.test/")):
            since = len(self.site.reports())
            client.click_page(win, *links[link])
            wait_for(lambda: url in client.opened_urls(), 20, what=f"{url} in the browser")
            self.assert_still_on_page(since)
        self.assertEqual(client.opened_urls(), ["https://example.com/article?id=7#part", "https://www.quillon.test/"])

    def test_site_links_stay_in_the_window(self):
        self.site.route("/other.html", body=ONWARD, type="text/html; charset=utf-8")
        client, win, links = self.open_links()
        client.click_page(win, *links["inside"])
        onward = self.site.wait_report(lambda r: r["kind"] == "onward", what="the other page")
        client.click_page(win, *onward["at"])
        wait_for(lambda: LATER in client.opened_urls(), 20, what="the link out of the other page")
        self.assertEqual(client.opened_urls(), [LATER])

    def test_redirects_are_judged_too(self):
        self.site.route("/away", status=302, body="", type="text/plain",
                        headers={"Location": "https://example.com/redirected"})
        client, win, links = self.open_links()
        since = len(self.site.reports())
        client.click_page(win, *links["redirect"])
        wait_for(lambda: "https://example.com/redirected" in client.opened_urls(), 20, what="the redirect")
        self.assert_still_on_page(since)

    def test_an_embed_loads_in_its_frame_and_only_its_links_to_the_top_are_judged(self):
        """A third-party frame and its own script navigations stay in the
        frame; links in it that target the top or a new window are judged."""
        self.site.route("/", status=302, body="", type="text/plain", headers={"Location": "/embedding.html"})
        client = self.client()
        client.install_browser()
        client.start()
        win = client.window()
        top = self.site.wait_report(lambda r: r["kind"] == "embedding", what="the embedding page")
        widget = self.site.wait_report(
            lambda r: r["kind"] == "widget" and "moved=1" in r["href"], what="the embed, moved on in its frame")
        self.assertTrue(widget["frame"])
        self.assertTrue(widget["href"].startswith("https://embed.quillon.test/"))
        self.assertEqual(client.opened_urls(), [])
        for link, url in (("top", "https://example.com/from-embed"), ("blank", "https://example.org/from-embed")):
            x, y = widget["rects"][link]
            client.click_page(win, top["at"][0] + x, top["at"][1] + y)
            wait_for(lambda: url in client.opened_urls(), 20, what=f"{url} in the browser")
        self.assertEqual(client.opened_urls(), ["https://example.com/from-embed", "https://example.org/from-embed"])
        self.assertFalse([r for r in self.site.reports() if r["kind"] == "left" and r["path"] == "/embedding.html"])

    def test_a_script_moving_the_page_elsewhere_is_judged_too(self):
        """No click: another page of the site loads in the window, and an
        address elsewhere goes to the browser (what reaches the other host is
        test_navigation_unasked's)."""
        for n, target in enumerate(("https://www.quillon.test/scripted", "https://example.com/scripted")):
            with self.subTest(target=target):
                page = f"/scripted-{n}.html"
                self.site.reset()
                self.site.route("/", status=302, body="", type="text/plain", headers={"Location": page})
                self.site.route(page, type="text/html; charset=utf-8", body=(
                    '<!doctype html><script src="/report.js"></script><title>Scripted</title><script>'
                    'addEventListener("load", function () { setTimeout(function () { location.href = '
                    f'"{target}"; }}, 200); }});'
                    'addEventListener("pagehide", function () { __fixtureReport("left", {}); });</script>'))
                client = self.client()
                client.install_browser()
                client.start()
                wait_for(lambda: target in client.opened_urls(), 20, what=f"{target} in the browser")
                mine = [r for r in self.site.reports() if r.get("path") == page]
                self.assertFalse([r for r in mine if r["kind"] == "left"], mine)
                self.assertEqual([r["kind"] for r in mine], ["load"])
                client.kill()

    def test_mailto_is_left_to_the_web_view(self):
        client, win, links = self.open_links()
        since = len(self.site.reports())
        client.click_page(win, *links["mail"])
        self.assert_still_on_page(since)
        self.assert_opened_only_then(client, win, links, [])

    def test_a_failing_launcher_changes_nothing_and_the_next_link_still_goes_out(self):
        client, win, links = self.open_links(broken_browser=True)
        since = len(self.site.reports())
        client.click_page(win, *links["external"])
        self.assert_still_on_page(since)
        # Mend the handler; the next external link goes out as usual, and
        # the failed one was never given to anyone.
        client.install_browser()
        since = len(self.site.reports())
        self.assert_opened_only_then(client, win, links, [])
        self.assert_still_on_page(since)


if __name__ == "__main__":
    unittest.main()
