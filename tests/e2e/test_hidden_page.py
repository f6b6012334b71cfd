"""A window out of sight, minimised or withdrawn by the window manager (as
many do with the windows of workspaces not shown), has its page told that it
is hidden: the page stops drawing frames and its timers slow down, as in a
browser's background tab, until the window is back."""
import unittest

from harness import E2ETest

PAGE = "/hidden.html"
HTML = "text/html; charset=utf-8"

# Counts its animation frames; once hidden, reports how many it drew while
# two of its timer's ticks went by (a second or more, throttled), and when
# shown again, that it was.
FIXTURE = """<!doctype html><meta charset="utf-8"><script src="/report.js"></script><title>Hidden</title>
<script>
  var frames = 0, hiddenAt = null, ticks = 0;
  (function frame() { frames++; requestAnimationFrame(frame); })();
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') {
      hiddenAt = frames;
      ticks = 0;
      __fixtureReport('hidden', {});
    } else {
      __fixtureReport('shown', {frames: frames - hiddenAt});
      hiddenAt = null;
    }
  });
  setInterval(function () {
    if (hiddenAt !== null && ++ticks === 2) __fixtureReport('hidden-ticks', {frames: frames - hiddenAt});
  }, 100);
  addEventListener('load', function () { __fixtureReport('hidden-page', {}); });
</script>"""

# How the window goes out of sight, and how it comes back.
WAYS = (
    ("minimised", "windowminimize", "windowactivate"),
    ("withdrawn", "windowunmap", "windowmap"),
)


class HiddenPage(E2ETest):
    def test_a_window_out_of_sight_stops_its_page_until_it_is_back(self):
        for name, hide, show in WAYS:
            with self.subTest(way=name):
                self.site.reset()
                self.site.route(PAGE, type=HTML, body=FIXTURE)
                self.site.route("/", status=302, body="", type="text/plain", headers={"Location": PAGE})
                client = self.client().start()
                try:
                    win = client.window()
                    self.site.wait_report(lambda r: r["kind"] == "hidden-page", what="the page")
                    self.desktop.x("xdotool", hide, str(win))
                    gone = self.site.wait_report(lambda r: r["kind"] == "hidden-ticks", 30,
                                                 "the page told it is hidden, and its timer ticking on")
                    # A page still drawing would have drawn a frame for each
                    # of the display's in that second: dozens.
                    self.assertLess(gone["frames"], 5, gone)
                    self.desktop.x("xdotool", show, str(win))
                    self.site.wait_report(lambda r: r["kind"] == "shown", 30, "the page told it is shown again")
                finally:
                    client.kill()  # one running copy at a time: the next would hand over to it


if __name__ == "__main__":
    unittest.main()
