"""Navigations no one clicked: a page that sends the window to another site
by itself reaches nothing there; the browser gets the address at once; and a
page doing so in a loop starts the browser only now and then."""
import time
import unittest

from harness import E2ETest, Site, wait_for

ELSEWHERE = "https://elsewhere.test"
# The other host answers this late, if ever asked: long enough that a
# hand-off waiting for its answer cannot pass for one made at once.
ELSEWHERE_DELAY = 8

# A site page that reports that it lives (heartbeats), whether it left, and
# the moment before it sends the window elsewhere by `go`, a script run from
# a timer after load, so no click is anywhere near.
PAGE = """<!doctype html><html><head><meta charset="utf-8"><script src="/report.js"></script>
<title>Leaving</title></head><body>
<form id="form" method="post" action="%(target)s"><input name="secret" value="s3cret"></form>
<p style="font-size:40px"><a href="https://elsewhere.test/clicked-0">0</a> <a href="https://elsewhere.test/clicked-1">1</a>
<a href="https://elsewhere.test/clicked-2">2</a> <a href="https://elsewhere.test/clicked-3">3</a>
<a href="https://elsewhere.test/clicked-4">4</a></p>
<script>
addEventListener('pagehide', function () { __fixtureReport('left', {}); });
var beat = 0;
setInterval(function () { __fixtureReport('heartbeat', { n: ++beat }); }, 200);
addEventListener('load', function () {
  var links = Array.prototype.map.call(document.links, function (a) {
    var r = a.getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
  });
  __fixtureReport('ready', { links: links });
  setTimeout(function () { __fixtureReport('going', {}); %(go)s }, 300);
});
</script></body></html>"""

# How a page leaves without anyone asking, each to an address of its own.
WAYS = {
    "script": "location.href = '%(target)s';",
    "assign": "location.assign('%(target)s');",
    "form": "document.getElementById('form').submit();",
    "refresh": "document.head.insertAdjacentHTML('beforeend', "
               "'<meta http-equiv=\"refresh\" content=\"0;url=%(target)s\">');",
    # The page script makes a new window an in-place navigation.
    "window_open": "window.open('%(target)s');",
    # The site itself answers with a redirect to the other host.
    "site_redirect": "location.href = '/leave-by-redirect';",
}


class UnaskedNavigation(E2ETest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.elsewhere = Site("elsewhere.test", "127.0.0.3", cert="elsewhere").start()

    @classmethod
    def tearDownClass(cls):
        cls.elsewhere.stop()
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.elsewhere.reset()
        self.elsewhere.route("*", delay=ELSEWHERE_DELAY, body="too late", type="text/plain")

    def open_page(self, go, target):
        self.site.route("/", status=302, body="", type="text/plain", headers={"Location": "/leaving.html"})
        self.site.route("/leaving.html", type="text/html; charset=utf-8",
                        body=PAGE % {"target": target, "go": go % {"target": target}})
        client = self.client()
        client.install_browser()
        client.start()
        ready = self.site.wait_report(lambda r: r["kind"] == "ready", what="the leaving page")
        return client, ready

    def assert_stayed(self, since):
        wait_for(lambda: len([r for r in self.site.reports(since) if r["kind"] == "heartbeat"]) >= 3, 20,
                 what="the page to keep beating")
        self.assertFalse([r for r in self.site.reports() if r["kind"] == "left"])

    def test_a_page_leaving_by_itself_reaches_nothing_there_and_the_browser_gets_it_at_once(self):
        for way, go in WAYS.items():
            with self.subTest(way=way):
                self.site.reset()
                self.elsewhere.reset()
                self.elsewhere.route("*", delay=ELSEWHERE_DELAY, body="too late", type="text/plain")
                target = f"{ELSEWHERE}/{way}?token=once"
                self.site.route("/leave-by-redirect", status=302, body="", type="text/plain",
                                headers={"Location": target})
                client, _ = self.open_page(go, target)
                try:
                    wait_for(lambda: target in client.opened_urls(), 20, what=f"{target} in the browser")
                    went = self.site.report_time(lambda r: r["kind"] == "going")
                    # Before the other host would have answered: the
                    # hand-off did not wait for it (here it takes tens of
                    # milliseconds; the bound leaves room for a loaded machine).
                    self.assertLess(client.opened_times()[target] - went, ELSEWHERE_DELAY)
                    self.assert_stayed(len(self.site.reports()))
                    self.assertEqual(client.opened_urls(), [target])
                    self.assertEqual(self.elsewhere.requests(), [])
                    if way == "site_redirect":
                        self.assertTrue(self.site.requests("/leave-by-redirect"))
                finally:
                    client.kill()

    def test_a_page_leaving_again_and_again_starts_the_browser_now_and_then_but_every_click_counts(self):
        loop = ("var n = 0; var t = setInterval(function () {"
                " __fixtureReport('again', { n: ++n }); location.href = '%(target)s/' + n;"
                " if (n === 30) clearInterval(t); }, 300);")
        client, ready = self.open_page(loop, ELSEWHERE + "/again")
        win = client.window()
        self.site.wait_report(lambda r: r["kind"] == "again" and r["n"] == 30, 60, "the page's 30th try")
        # A try the next one replaced before its load began went nowhere (on
        # a busy machine many do); the last one has no successor but the
        # clicks below, which would replace it too: it must have gone first.
        wait_for(lambda: any(u.startswith(ELSEWHERE + "/again/") for u in client.opened_urls()), 30,
                 what="a try in the browser")
        # Every click comes after every try, and each goes to the browser
        # (the launches run side by side, in no set order); by then the
        # tries' hand-offs, seconds older, are all made.
        clicked = [f"{ELSEWHERE}/clicked-{n}" for n in range(5)]
        for at in ready["links"]:
            client.click_page(win, *at)
        wait_for(lambda: set(clicked) <= set(client.opened_urls()), 20, what="every click in the browser")
        opened = client.opened_urls()
        tried = [u for u in opened if u.startswith(ELSEWHERE + "/again/")]
        self.assertEqual(sorted(u for u in opened if u not in tried), clicked)
        # The first try goes, then one at most every 5 s: 30 tries 300 ms
        # apart span 9 s (longer when the machine is busy and the page's
        # timer runs late), so 2 go.
        first = self.site.report_time(lambda r: r["kind"] == "again" and r["n"] == 1)
        last = self.site.report_time(lambda r: r["kind"] == "again" and r["n"] == 30)
        self.assertGreaterEqual(len(tried), 1)
        self.assertLessEqual(len(tried), int((last - first) // 5) + 1)
        self.assertEqual(self.elsewhere.requests(), [])

if __name__ == "__main__":
    unittest.main()
