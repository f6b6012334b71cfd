"""A page takes the whole screen only for a person's click or key: requests
made without one are refused, whatever the page did first, and a click on
the page's own button still works."""
import os
import subprocess
import tempfile
import unittest

from harness import E2ETest, stop, wait_for

PAGE = "/fullscreen.html"
HTML = "text/html; charset=utf-8"
FULL = "_NET_WM_STATE_FULLSCREEN"

# Each way a page asks for the screen, started by ?ask=NAME on load (no
# gesture) or by the button. Every attempt reports how it settled: the
# promise's outcome, or for the prefixed calls (which return nothing) the
# error or change event that answers them.
FIXTURE = """<!doctype html><meta charset="utf-8"><script src="/report.js"></script><title>Full</title>
<style>body { margin: 0 } #go { position: absolute; left: 40px; top: 40px; width: 240px; height: 90px }</style>
<button id="go">Full screen</button>
<script>
  var root = document.documentElement;
  var asks = {
    plain: function () { return root.requestFullscreen(); },
    prefixed: function () { root.webkitRequestFullscreen(); },
    prefixedOld: function () { root.webkitRequestFullScreen(); },
    afterMedia: async function () {
      await navigator.mediaDevices.getUserMedia({audio: true, video: true}).catch(function () {});
      return root.requestFullscreen();
    },
  };
  var attempt = 0, current = null;
  function settled(how, outcome, extra) {
    if (!current || current.done) return;
    current.done = true;
    var r = {how: how, outcome: outcome, attempt: current.n, full: !!document.fullscreenElement};
    for (var k in extra || {}) r[k] = extra[k];
    __fixtureReport('fullscreen', r);
  }
  function ask(name) {
    current = {n: ++attempt, done: false};
    var mine = current;
    var result;
    try { result = asks[name](); } catch (e) { settled(name, 'threw', {error: String(e)}); return; }
    Promise.resolve(result).then(function (v) {
      // Prefixed calls answer by event alone.
      if (result !== undefined) settled(name, 'resolved');
    }, function (e) { if (current === mine) settled(name, 'rejected', {error: String(e)}); });
    current.name = name;
  }
  ['fullscreenerror', 'webkitfullscreenerror'].forEach(function (type) {
    document.addEventListener(type, function () { if (current) settled(current.name, 'error-event'); });
  });
  ['fullscreenchange', 'webkitfullscreenchange'].forEach(function (type) {
    document.addEventListener(type, function () {
      __fixtureReport('fullscreen-change', {type: type, full: !!document.fullscreenElement});
      if (current && document.fullscreenElement) settled(current.name, 'entered');
    });
  });
  document.getElementById('go').addEventListener('click', function () { ask('plain'); });
  document.addEventListener('keydown', function (e) {
    __fixtureReport('key', {key: e.key, full: !!document.fullscreenElement});
  });
  addEventListener('load', function () {
    var r = document.getElementById('go').getBoundingClientRect();
    __fixtureReport('fullscreen-page', {button: [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]});
    var name = new URLSearchParams(location.search).get('ask');
    if (name) ask(name);
  });
</script>"""


class Fullscreen(E2ETest):
    def open(self, query=""):
        self.site.route(PAGE, type=HTML, body=FIXTURE)
        self.site.route("/", status=302, body="", type="text/plain", headers={"Location": PAGE + query})
        client = self.client()
        client.install_browser()
        client.start()
        win = client.window()
        self.watch_state(win)
        page = self.site.wait_report(lambda r: r["kind"] == "fullscreen-page", what="the fullscreen page")
        return client, win, page

    def watch_state(self, win):
        """Every value the window's _NET_WM_STATE takes from now on, so a
        full screen undone at once is seen as well."""
        log = tempfile.TemporaryFile()
        spy = subprocess.Popen(["xprop", "-spy", "-id", str(win), "_NET_WM_STATE"], env=self.desktop.env(),
                               stdout=log, stderr=subprocess.DEVNULL)
        self.addCleanup(log.close)
        self.addCleanup(stop, spy)
        self.states = log
        # xprop prints the value it starts with: from then on it is watching.
        wait_for(lambda: os.fstat(log.fileno()).st_size > 0, 10, what="xprop to watch the window")

    def states_seen(self):
        self.states.seek(0)
        return self.states.read().decode()

    def outcome(self, since=0, what="the page's request to settle"):
        return self.site.wait_report(lambda r: r["kind"] == "fullscreen" and r["attempt"] > since, 30, what)

    def refused(self, client, ask):
        """Waits until the page's request has settled as refused: rejected by
        the engine, or granted by it, taken back by the client and left."""
        report = self.outcome()
        self.assertEqual(report["how"], ask)
        if report["outcome"] in ("resolved", "entered"):
            def left():
                return any(r["kind"] == "fullscreen-change" and not r["full"] for r in self.site.reports())
            wait_for(lambda: left() or FULL in self.states_seen(), 15, 0.1, "the page taken out of full screen")
        else:
            self.assertIn(report["outcome"], ("rejected", "error-event"), report)
        # Whatever the client asked of the window manager by now has been done.
        client.settle_window()
        self.assertNotIn(FULL, self.states_seen(), f"the window went full screen for {report}")

    def test_requests_without_a_gesture_are_refused(self):
        # The last one got through the engine's own check most of the time.
        for ask in ("plain", "prefixed", "prefixedOld", "afterMedia"):
            with self.subTest(ask=ask):
                self.site.reset()
                client, win, _ = self.open(f"?ask={ask}")
                try:
                    self.refused(client, ask)
                finally:
                    client.kill()  # one running copy at a time: the next would hand over to it

    def test_a_click_on_the_pages_button_goes_full_screen_and_escape_leaves(self):
        # The page's trick first: refused, it leaves nothing in the way, for
        # this full screen or the next; and Escape outside one is the page's.
        client, win, page = self.open("?ask=afterMedia")
        self.refused(client, "afterMedia")
        self.desktop.x("xdotool", "windowactivate", str(win), check=False)
        wait_for(lambda: self.desktop.active_window() == win, 10, what="the window to be active")
        self.full_screen_and_back(client, win, page, 1)
        since = len(self.site.reports())
        self.desktop.x("xdotool", "key", "Escape")
        wait_for(lambda: any(r["kind"] == "key" and r["key"] == "Escape" for r in self.site.reports(since)), 10, 0.1,
                 "the page's own Escape")
        self.full_screen_and_back(client, win, page, 2)

    def full_screen_and_back(self, client, win, page, attempts_before):
        since = len(self.site.reports())
        client.click_page(win, *page["button"])
        report = self.outcome(attempts_before, what="the clicked request to settle")
        self.assertIn(report["outcome"], ("resolved", "entered"), report)
        wait_for(lambda: FULL in client.wm_state(win), 10, what="the window full screen")
        # Escape leaves once the engine has finished going full screen, which
        # it tells the page last; a key before that is the page's alone.
        entered = wait_for(lambda: next((r for r in self.site.reports(since)
                                         if r["kind"] == "fullscreen-change" and r["full"]), None),
                           10, 0.1, "the page told it is full screen")
        # And once the window manager has done with the change and the window
        # has the keyboard: the key goes where the focus is.
        client.settle_window()
        wait_for(lambda: self.desktop.active_window() == win, 10, what="the full-screen window to be active")
        self.desktop.x("xdotool", "key", "Escape")
        wait_for(lambda: FULL not in client.wm_state(win), 10, what="full screen left")
        self.site.wait_report(lambda r: r["kind"] == "fullscreen-change" and not r["full"] and r["seq"] > entered["seq"],
                              10, "the page told it left full screen")
        client.settle_window()
        self.assertFalse(any(r["kind"] == "key" for r in self.site.reports(since)),
                         "the Escape that left full screen reached the page")

if __name__ == "__main__":
    unittest.main()
