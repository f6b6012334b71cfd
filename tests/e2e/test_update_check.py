"""The native update check in the real client: when it starts, how often, and
the banner it leaves in the page."""
import json
import unittest

from harness import E2ETest, wait_for

MANIFEST = "/download/updates/manifest.json"
HTML = "text/html; charset=utf-8"
# Page coordinates inside the watching page's link.
NEXT_LINK = (60, 320)

# A site page that reports the banner when it appears (its structure, its
# styles, where its close button is) and again when it goes, and whether it
# has the banner at each key press. Its link leads to another site page.
WATCHING_PAGE = """<!doctype html><html><head><meta charset="utf-8"><script src="/report.js"></script>
<title>Watching</title></head><body><h1>Watching</h1>
<a id="next" href="/second.html" style="position:absolute;left:40px;top:300px;padding:12px">Next</a><script>
(function () {
  var shown = false;
  // Counts what reports "ran" here, so the banner's own report can say
  // whether anything ran before it.
  var ran = 0, report = window.__fixtureReport;
  window.__fixtureReport = function (kind, data) { if (kind === 'ran') ran++; return report(kind, data); };
  function describe(banner) {
    var close = banner.querySelector('#ql-ub-x');
    var box = close ? close.getBoundingClientRect() : {left: 0, top: 0, width: 0, height: 0};
    var rect = banner.getBoundingClientRect(), look = getComputedStyle(banner);
    var topmost = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
    return {
      rect: {left: rect.left, top: rect.top, width: rect.width, height: rect.height},
      innerWidth: innerWidth,
      onTop: banner.contains(topmost),
      colours: [look.color, look.backgroundColor],
      parent: banner.parentNode === document.body,
      count: document.querySelectorAll('#ql-update-banner').length,
      images: document.images.length,
      children: Array.prototype.map.call(banner.childNodes, function (c) {
        return {tag: c.nodeName.toLowerCase(), id: c.id || '', text: c.textContent,
                style: c.getAttribute ? c.getAttribute('style') : null,
                href: c.getAttribute ? c.getAttribute('href') : null,
                label: c.getAttribute ? c.getAttribute('aria-label') : null,
                elements: c.children ? c.children.length : 0};
      }),
      close: {x: box.left + box.width / 2, y: box.top + box.height / 2},
      ran: ran,
      // What the client's own script world holds, as far as the page can see.
      ownHandler: !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.own),
      ownBanner: '__quillonUpdateBanner' in window,
    };
  }
  addEventListener('pageshow', function (e) { __fixtureReport('shown', {persisted: e.persisted}); });
  addEventListener('keydown', function (e) {
    __fixtureReport('key', {key: e.key, banner: document.querySelectorAll('#ql-update-banner').length});
  });
  new MutationObserver(function () {
    var banner = document.getElementById('ql-update-banner');
    if (banner && !shown) { shown = true; __fixtureReport('banner', describe(banner)); }
    if (!banner && shown) { shown = false; __fixtureReport('banner-gone', {}); }
  }).observe(document.body, {childList: true, subtree: true});
})();
</script></body></html>"""

# A second after it has loaded, reloads itself once, then moves on to another
# page of the site.
RELOADING_PAGE = """<!doctype html><html><head><meta charset="utf-8"><script src="/report.js"></script>
<title>Reloading</title></head><body><script>
// The reload waits until the client's check has reached the site (or long
// past the check's own deadline), so that a slow machine cannot make the
// check look as if the reload had started it.
addEventListener('load', function () {
  if (sessionStorage.getItem('reloaded')) { location.href = '/beating.html'; return; }
  fetch('/__test/wait?path=/download/updates/manifest.json&timeout=15').then(function () {
    sessionStorage.setItem('reloaded', '1');
    location.reload();
  });
});
</script></body></html>"""

LEAVING_PAGE = """<!doctype html><html><head><meta charset="utf-8"><script src="/report.js"></script>
<title>Leaving</title></head><body><script>
addEventListener('load', function () { location.href = '/later.html'; });
</script></body></html>"""

# The last page of the reloading one: it watches for the banner, and beats
# while the window shows it.
BEATING_PAGE = WATCHING_PAGE.replace("</body>", "<script>var beat = 0; setInterval(function () "
                                     "{ __fixtureReport('heartbeat', {beat: ++beat}); }, 300);</script></body>")


def contrast(*colours):
    """The WCAG contrast ratio of two computed CSS colours, "rgb(r, g, b)"."""
    def luminance(colour):
        channels = [int(c) / 255 for c in colour[colour.index("(") + 1:colour.index(")")].split(",")[:3]]
        r, g, b = [c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
        return 0.2126 * r + 0.7152 * g + 0.0722 * b
    light, dark = sorted(map(luminance, colours), reverse=True)
    return (light + 0.05) / (dark + 0.05)


class UpdateCheck(E2ETest):
    def publish(self, version, **spec):
        self.site.route(MANIFEST, body=json.dumps({"version": version}), type="application/json", **spec)

    def banner_report(self, path="/"):
        return self.site.wait_report(lambda r: r["kind"] == "banner" and r["path"] == path,
                                     20, "the update banner")

    def test_only_the_first_site_page_to_finish_loading_starts_one_check(self):
        # Every answer for "/" takes two seconds: the splash page has long
        # finished by the time the first site page can, and a check started
        # by a load's start rather than its end would come too early.
        self.site.route("/", body=RELOADING_PAGE, type=HTML, delay=2)
        self.site.route("/beating.html", body=BEATING_PAGE, type=HTML)
        self.site.route(MANIFEST, status=404, body="not here", type="text/plain")
        self.client().start()
        self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/beating.html", 30,
                              "the reload and the move to another page")
        manifest = wait_for(lambda: self.site.requests(MANIFEST), 20, what="the manifest request")
        _probe, first_page, reload = self.site.requests("/")[:3]
        # After the first page's answer (not when its load began), before the reload.
        self.assertGreaterEqual(manifest[0]["time"], first_page["time"] + 1.5)
        self.assertLess(manifest[0]["time"], reload["time"])
        # Later loads, a reload and a failed check start nothing more, and
        # show nothing: the last page beats on a while after its load.
        since = len(self.site.reports())
        wait_for(lambda: len([r for r in self.site.reports(since) if r["kind"] == "heartbeat"]) >= 5, 20,
                 what="the last page to beat on")
        self.assertEqual(len(self.site.requests(MANIFEST)), 1)
        self.assertFalse([r for r in self.site.reports() if r["kind"] == "banner"])

    def test_newer_version_shows_the_banner_until_its_close_button_is_clicked(self):
        self.site.route("/", body=WATCHING_PAGE, type=HTML)
        self.publish("1.0.2")
        client = self.client().start()
        win = client.window()
        banner = self.banner_report()
        self.assertTrue(banner["parent"])
        self.assertEqual(banner["count"], 1)
        # What the user sees: one bar at the top centre, over the page, in
        # colours that read well, saying which version is out, with a link
        # to the download page and a labelled close button.
        rect = banner["rect"]
        self.assertTrue(0 < rect["top"] < 40 and 0 < rect["height"] < 100, rect)
        self.assertAlmostEqual(rect["left"] + rect["width"] / 2, banner["innerWidth"] / 2, delta=1)
        self.assertTrue(banner["onTop"])
        self.assertGreaterEqual(contrast(*banner["colours"]), 7, banner["colours"])
        self.assertEqual([c["text"] for c in banner["children"]], ["", "Quillon 1.0.2 可用", "前往更新", "×"])
        _dot, _text, link, close = banner["children"]
        self.assertEqual((link["tag"], link["href"]), ("a", "/download/"))
        self.assertEqual((close["tag"], close["label"]), ("button", "关闭"))

        # A real click on the close button, where the page says it is.
        client.click_page(win, round(banner["close"]["x"]), round(banner["close"]["y"]))
        self.site.wait_report(lambda r: r["kind"] == "banner-gone", 20, "the banner to go")
        self.assertEqual(len(self.site.requests(MANIFEST)), 1)

    def test_banner_comes_back_on_every_full_load_until_it_is_closed(self):
        # The first page may be kept for going back to.
        self.site.route("/", body=WATCHING_PAGE, type=HTML, headers={"Cache-Control": "no-cache"})
        self.site.route("/second.html", body=WATCHING_PAGE, type=HTML)
        self.publish("1.0.2")
        client = self.client().start()
        win = client.window()
        # Keys go to the active window: make it active and wait until it is.
        self.desktop.x("xdotool", "windowactivate", str(win), check=False)
        wait_for(lambda: self.desktop.active_window() == win, 10, what="the window to be active")

        def banner_after(since, path, what):
            return self.site.wait_report(
                lambda r: r["kind"] == "banner" and r["path"] == path and r in self.site.reports(since), 20, what)

        self.banner_report()
        # A reload, then another site page reached by a real click.
        since = len(self.site.reports())
        self.desktop.x("xdotool", "key", "F5")
        banner_after(since, "/", "the banner after F5")
        since = len(self.site.reports())
        client.click_page(win, *NEXT_LINK)
        banner = banner_after(since, "/second.html", "the banner on another site page")
        self.assertEqual(banner["count"], 1)
        self.assertEqual(banner["children"][1]["text"], "Quillon 1.0.2 可用")
        # Made in a script world of the client's own, which the page cannot reach.
        self.assertEqual((banner["ownHandler"], banner["ownBanner"]), (False, False))

        # Closed by a real click, it stays closed on the pages that follow.
        x, y, _, _ = client.geometry(win)
        self.desktop.x("xdotool", "mousemove", "--sync", str(x + round(banner["close"]["x"])),
                       str(y + round(banner["close"]["y"])), "click", "1")
        self.site.wait_report(lambda r: r["kind"] == "banner-gone", 20, "the banner to go")
        closed = len(self.site.reports())

        def banners_now(since):
            # The client sends the banner as the load finishes, which is
            # before the page's report of it reaches the site and so before
            # this key reaches the window: a banner sent would be there.
            self.desktop.x("xdotool", "key", "a")
            return self.site.wait_report(lambda r: r["kind"] == "key" and r["key"] == "a" and
                                         r in self.site.reports(since), 20, "the key in the page")["banner"]

        for what, action in (("F5", lambda: self.desktop.x("xdotool", "key", "F5")),
                             ("the link", lambda: client.click_page(win, *NEXT_LINK))):
            since = len(self.site.reports())
            action()
            self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/second.html" and
                                  r in self.site.reports(since), 20, f"the page loaded again by {what}")
            self.assertEqual(banners_now(since), 0, what)
        # Back to the first page (a link to the page shown replaces it in
        # the history), which the engine may have kept, banner and all.
        since = len(self.site.reports())
        self.desktop.x("xdotool", "key", "alt+Left")
        self.site.wait_report(lambda r: r["kind"] == "shown" and r["path"] == "/" and r in self.site.reports(since),
                              20, "the first page shown again")
        self.assertEqual(banners_now(since), 0, "back")
        self.assertFalse([r for r in self.site.reports(closed) if r["kind"] == "banner"])
        self.assertEqual(len(self.site.requests(MANIFEST)), 1)

    def test_banner_goes_to_the_page_shown_when_the_answer_arrives(self):
        self.site.route("/", body=LEAVING_PAGE, type=HTML)
        self.site.route("/later.html", body=WATCHING_PAGE, type=HTML)
        self.publish("v1.0.2", delay=2)
        self.client().start()
        banner = self.banner_report("/later.html")
        self.assertEqual(banner["children"][1]["text"], "Quillon v1.0.2 可用")

    def test_version_with_markup_and_quotes_shows_literally_and_runs_nothing(self):
        hostile = ("2.0.0<img src=x onerror=\"__fixtureReport('ran', {})\">\"'\\\u2028"
                   "</script><script>__fixtureReport('ran', {})</script>&amp;")
        self.site.route("/", body=WATCHING_PAGE, type=HTML)
        self.publish(hostile)
        self.client().start()
        banner = self.banner_report()
        self.assertEqual(banner["children"][1]["text"], f"Quillon {hostile} 可用")
        # Nothing of it became markup (so no image can fail and run its
        # handler later), and nothing of it ran as script on the way in.
        self.assertEqual(banner["children"][1]["elements"], 0)
        self.assertEqual(banner["images"], 0)
        self.assertEqual(banner["ran"], 0)
        self.assertFalse([r for r in self.site.reports() if r["kind"] == "ran"])


if __name__ == "__main__":
    unittest.main()
