"""The embedded pages in the real client: the splash page on the way to the
site, its error panel and retry, and the fallback page behind every other
path of the application origin."""
import os
import subprocess
import unittest
from pathlib import Path

from harness import E2ETest, wait_for

HTML = "text/html; charset=utf-8"

# Reports its first load, then tries to go back once. If the splash page were
# still in the history, the window would return to it and it would bring the
# site back: a second load report.
GO_BACK = """<!doctype html><html><head><meta charset="utf-8"><script src="/report.js"></script>
<title>Home</title></head><body><script>
addEventListener('load', function () {
  if (sessionStorage.getItem('went-back')) { __fixtureReport('returned', {}); return; }
  sessionStorage.setItem('went-back', '1');
  setTimeout(function () {
    history.back();
    setTimeout(function () { __fixtureReport('stayed', { historyLength: history.length }); }, 1500);
  }, 100);
});
</script></body></html>"""

# Each visit of the site root counts itself and sends the window to the next
# address of the application origin; every one of them must lead back here.
HOPS = ["app://localhost/", "app://localhost/nope", "app://localhost/deep/er/", "app://localhost/splash"]
HOP = """<!doctype html><html><head><meta charset="utf-8"><script src="/report.js"></script>
<title>Home</title></head><body><script>
var HOPS = %s;
addEventListener('load', function () {
  var n = Number(localStorage.getItem('hops') || 0);
  localStorage.setItem('hops', String(n + 1));
  __fixtureReport('hop', { n: n });
  if (n < HOPS.length) setTimeout(function () { location.href = HOPS[n]; }, 100);
});
</script></body></html>""" % repr(HOPS).replace("'", '"')

# The retry button is the only wide block of this blue: the underline (34 px)
# and the spinner's arc are narrower than BUTTON_RUN.
RETRY_BLUE = (0x25, 0x63, 0xEB)
BUTTON_RUN = 50
UNDERLINE_RUN = 30


def is_probe(request):
    """The splash page's probe, told from the navigation to the same URL."""
    return request["path"] == "/" and "text/html" not in request["headers"].get("accept", "")


def keep_screenshot(pixels, name):
    """Keeps a copy where a person can look at it, if asked to."""
    shots = os.environ.get("QUILLON_E2E_SHOTS")
    if shots:
        Path(shots).mkdir(parents=True, exist_ok=True)
        subprocess.run(["convert", "ppm:-", str(Path(shots) / name)], input=pixels.ppm, check=True, timeout=60)


class Pixels:
    """The pixels of a window's content area, read from the screen."""

    def __init__(self, desktop, geometry):
        x, y, w, h = geometry
        # Straight to raw pixels: no image file to write and read back, so a
        # look at the screen stays quick on a loaded machine.
        self.ppm = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                                   "-depth", "8", "ppm:-"], env=desktop.env(), stdout=subprocess.PIPE,
                                  check=True, timeout=60).stdout
        self.width, self.height, self.rgb = self._parse(self.ppm)

    @staticmethod
    def _parse(raw):
        fields, pos = [], 0
        while len(fields) < 4:
            while raw[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not raw[pos:pos + 1].isspace():
                pos += 1
            fields.append(raw[start:pos])
        assert fields[0] == b"P6" and fields[3] == b"255", fields
        return int(fields[1]), int(fields[2]), raw[pos + 1:]

    def box_of(self, colour, min_run):
        """Bounding box (left, top, right, bottom) of the rows that hold at
        least min_run pixels of exactly this colour, or None."""
        pixel = bytes(colour)
        stride = self.width * 3
        rows = []
        for row in range(self.height):
            line = self.rgb[row * stride:(row + 1) * stride]
            if line.count(pixel) < min_run:
                continue
            cols = [i // 3 for i in range(0, stride, 3) if line[i:i + 3] == pixel]
            if len(cols) >= min_run:
                rows.append((row, cols[0], cols[-1]))
        if not rows:
            return None
        return (min(r[1] for r in rows), rows[0][0], max(r[2] for r in rows), rows[-1][0])


class EmbeddedPages(E2ETest):
    def test_opens_on_the_splash_which_gives_way_to_the_site_for_good(self):
        self.site.route("/", body=GO_BACK, type=HTML)
        client = self.client().start()
        client.window()
        load = self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/")
        self.assertEqual(load["historyLength"], 1, "the splash page left no history entry")
        stayed = self.site.wait_report(lambda r: r["kind"] == "stayed")
        self.assertEqual(stayed["historyLength"], 1)
        reports = self.site.reports()
        self.assertEqual([r["kind"] for r in reports if r["kind"] in ("load", "returned")], ["load"])

        # The splash page asked first, with a probe that bypasses every cache.
        requests = self.site.requests("/")
        self.assertTrue(is_probe(requests[0]), requests[0])
        self.assertEqual([is_probe(r) for r in requests], [True, False])
        probe = requests[0]["headers"]
        self.assertEqual(probe.get("cache-control"), "no-cache", probe)
        self.assertEqual(probe.get("pragma"), "no-cache", probe)

    def test_with_the_site_down_shows_the_error_panel_and_retry_reaches_the_site(self):
        self.site.stop()
        client = self.client().start()
        win = client.window()

        # Spinner first: once the splash page is painted (its underline
        # shows), no button yet.
        early = wait_for(lambda: self._painted(client, win), 60, 0.2, "the splash page")
        keep_screenshot(early, "splash-loading.png")
        self.assertIsNone(early.box_of(RETRY_BLUE, BUTTON_RUN))

        # About 12.5 s after the start the panel shows; bound the wait well past that.
        panel = wait_for(lambda: self._button(client, win), 40, 0.5, "the error panel")
        pixels, (left, top, right, bottom) = panel
        keep_screenshot(pixels, "splash-error.png")
        self.assertGreater(right - left, 60)
        self.assertGreater(bottom - top, 20)

        # That the error state makes no attempt of its own is the splash
        # page's, shown on a clock of the test's own in tests/web; here the
        # user's retry reaches the site once it is back.
        self.site.start()

        x, y, _, _ = client.geometry(win)
        self.desktop.move_pointer(x + (left + right) // 2, y + (top + bottom) // 2)
        self.desktop.x("xdotool", "click", "1")
        self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/" and not r["frame"])
        self.assertTrue(is_probe(self.site.requests("/")[0]))

    def _painted(self, client, win):
        pixels = Pixels(self.desktop, client.geometry(win))
        return pixels if pixels.box_of(RETRY_BLUE, UNDERLINE_RUN) else None

    def _button(self, client, win):
        pixels = Pixels(self.desktop, client.geometry(win))
        box = pixels.box_of(RETRY_BLUE, BUTTON_RUN)
        return (pixels, box) if box else None

    def test_other_paths_of_the_application_origin_lead_to_the_site(self):
        self.site.route("/", body=HOP, type=HTML)
        client = self.client().start()
        client.window()
        last = self.site.wait_report(lambda r: r["kind"] == "hop" and r["n"] == len(HOPS), 30,
                                     "the last hop back to the site")
        self.assertEqual(last["path"], "/")
        hops = [r["n"] for r in self.site.reports() if r["kind"] == "hop"]
        self.assertEqual(hops, list(range(len(HOPS) + 1)))
        # Only the splash page probes: once at start and once for "/splash";
        # the fallback page goes straight to the site.
        self.assertEqual(len([r for r in self.site.requests("/") if is_probe(r)]), 2)


if __name__ == "__main__":
    unittest.main()
