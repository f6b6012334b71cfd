"""The main window's own first paint: from the moment it maps, the window
shows the splash page's first frame, painted natively, and when the page
takes over nothing that was on screen changes.

The fixture holds back the splash page's answer inside the client (a
preloaded library, hold_first_page.c) until the test has looked: the
window then shows its own paint over a web view that has drawn its blank
frame (the engine draws one when the view takes a new size) but no page,
and the page comes only when the test lets it."""
import os
import shutil
import signal
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import BACKEND, ROOT, Client, Desktop, E2ETest, Site, wait_for
# The page's underline is of the retry button's blue.
from test_pages import RETRY_BLUE, UNDERLINE_RUN, Pixels, keep_screenshot

HOLD = Path(__file__).with_name("hold_first_page.c")
PORTAL = Path(__file__).with_name("settings_portal.c")
HELD = "hold_first_page: the first page is held"
VIEW_DRAWN = "hold_first_page: the view has drawn at {}x{}"
FALLBACK = ROOT / "frontend-fallback"
# The splash page's background and logos in each appearance (cmake/splash.cmake).
LOOKS = {
    "light": (bytes((0xFF, 0xFF, 0xFF)), {1: FALLBACK / "splash-logo.png", 2: FALLBACK / "splash-logo@2x.png"}),
    "dark": (bytes((0x0F, 0x17, 0x2A)), {1: FALLBACK / "splash-logo-dark.png", 2: FALLBACK / "splash-logo-dark@2x.png"}),
}
# How the test desktop selects its dark appearance: the engine follows GTK's.
DARK = {"GTK_THEME": "Adwaita:dark"}


def rgb_of(png):
    """(width, height, rows of RGB bytes) of a picture file."""
    size = subprocess.run(["identify", "-format", "%w %h", str(png)], stdout=subprocess.PIPE, text=True,
                          check=True, timeout=60).stdout.split()
    width, height = int(size[0]), int(size[1])
    raw = subprocess.run(["convert", str(png), "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, check=True,
                         timeout=60).stdout
    return width, height, [raw[y * width * 3:(y + 1) * width * 3] for y in range(height)]


def rows_of(pixels):
    stride = pixels.width * 3
    return [pixels.rgb[y * stride:(y + 1) * stride] for y in range(pixels.height)]


def same_rows(test, got, want, what):
    """Fails at the first pixel where two lists of rows differ, naming it."""
    for y, (a, b) in enumerate(zip(got, want)):
        if a != b:
            x = next(i for i in range(len(a) // 3) if a[3 * i:3 * i + 3] != b[3 * i:3 * i + 3])
            test.fail(f"{what}: pixel ({x}, {y}) is {tuple(a[3 * x:3 * x + 3])}, not {tuple(b[3 * x:3 * x + 3])}")
    test.assertEqual(len(got), len(want), what)


def first_ink(rows, width, background):
    """(x, y) of the first pixel, row by row, that is not the background."""
    plain = background * width
    for y, row in enumerate(rows):
        if row != plain:
            x = next(i for i in range(width) if row[3 * i:3 * i + 3] != background)
            return x, y
    return None


class FirstPaint(E2ETest):
    @classmethod
    def setUpClass(cls):
        # Room for the window at two device pixels per pixel.
        cls.desktop = Desktop(size="3840x2160x24").__enter__()
        cls.site = Site().start()
        cls.build = tempfile.mkdtemp(prefix="quillon-hold-")
        cls.hold = Path(cls.build) / "hold.so"
        webkit = {"gtk3": "webkit2gtk-4.1", "gtk4": "webkitgtk-6.0"}[BACKEND]
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", webkit], stdout=subprocess.PIPE,
                               text=True, check=True, timeout=60).stdout.split()
        subprocess.run(["cc", "-shared", "-fPIC", "-o", str(cls.hold), str(HOLD), *flags, "-ldl"], check=True,
                       timeout=300)

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.build, ignore_errors=True)

    def test_the_window_paints_the_splash_first_frame_and_the_page_takes_over_pixel_for_pixel(self):
        # (case, device pixels per pixel, the content area's size in pixels, appearance)
        cases = [
            ("one device pixel per pixel", 1, (1444, 904), "light"),
            # The logo then falls on a half pixel, which the engine rounds.
            ("an odd number of pixels across and down", 1, (1443, 903), "light"),
            ("two device pixels per pixel", 2, (1444, 904), "light"),
            # The page's dark look, and the window's own paint with it.
            ("a dark appearance", 1, (1444, 904), "dark"),
            ("a dark appearance at two device pixels per pixel", 2, (1444, 904), "dark"),
        ]
        for name, scale, size, look in cases:
            with self.subTest(name):
                self.site.reset()
                self._check(name.replace(" ", "-"), scale, size, look)

    def _check(self, name, scale, size, look):
        # The page's probe gets no answer, so the page stays as it first is.
        self.site.route("/", body="", type="text/html", delay=300)
        env = {"LD_PRELOAD": str(self.hold), **(DARK if look == "dark" else {})}
        if scale != 1:
            env["GDK_SCALE"] = str(scale)
        # One client at a time: a second would hand over to the first.
        with Client(self.desktop, env=env) as client:
            self._look(client, name, scale, size, *LOOKS[look])

    def _look(self, client, name, scale, size, background, logos):
        win = client.window()
        # A new size once the page is held makes the view draw its blank
        # frame, and the window paint itself at that size over it.
        wait_for(lambda: HELD in client.stderr(), 60, 0.1, "the splash page's request")
        device = (size[0] * scale, size[1] * scale)
        self.desktop.x("xdotool", "windowsize", str(win), str(device[0]), str(device[1]))
        wait_for(lambda: VIEW_DRAWN.format(*size) in client.stderr(), 60, 0.1, "the web view's blank frame")
        native = Pixels(self.desktop, client.geometry(win))
        self.assertEqual((native.width, native.height), device)
        keep_screenshot(native, f"first-paint-{name}-native.png")

        # Only the background and the logo, the picture's own pixels.
        rows = rows_of(native)
        width, height, logo = rgb_of(logos[scale])
        ink, logo_ink = first_ink(rows, native.width, background), first_ink(logo, width, background)
        self.assertIsNotNone(ink, "the window shows its logo")
        left, top = ink[0] - logo_ink[0], ink[1] - logo_ink[1]
        expected = [background * native.width] * native.height
        for y in range(height):
            expected[top + y] = background * left + logo[y] + background * (native.width - left - width)
        same_rows(self, rows, expected, "the window's own paint")

        os.kill(client.proc.pid, signal.SIGUSR1)
        page = wait_for(lambda: self._page_shown(client, win), 60, 0.1, "the splash page")
        keep_screenshot(page, f"first-paint-{name}-page.png")
        # Down to the logo's last row the page shows what the window showed:
        # the page adds its name, spinner and status below it, and nothing else.
        page_rows = rows_of(page)
        same_rows(self, page_rows[:top + height], rows[:top + height], "the page where the window painted")
        self.assertNotEqual(page_rows[top + height:], rows[top + height:])

    def test_a_slow_site_page_leaves_the_splash_colour_until_it_paints(self):
        # The site's page commits at once and then waits for a script in its
        # head, so it has nothing to paint until the test lets the script come.
        self.site.route("/", type="text/html", body=(
            '<!doctype html><html><head><script src="/held.js"></script></head>'
            '<body style="margin:0"><div style="width:200px;height:200px;background:#15803d"></div></body></html>'))
        self.site.route("/held.js", type="text/javascript", body="//", until="/__release/held", until_after=0)
        background = LOOKS["dark"][0]
        with Client(self.desktop, env=DARK) as client:
            win = client.window()
            self.site.wait_request("/", count=2, timeout=60)
            self.site.wait_request("/held.js", timeout=60)
            # Held: the window shows the splash's background (the card has
            # faded out), however often it is looked at.
            for look in range(3):
                pixels = Pixels(self.desktop, client.geometry(win))
                keep_screenshot(pixels, f"slow-site-held-{look}.png")
                for x, y in ((10, 10), (100, 100), (pixels.width - 10, pixels.height - 10)):
                    at = 3 * (y * pixels.width + x)
                    self.assertEqual(pixels.rgb[at:at + 3], background, f"pixel ({x}, {y}) while the page is held")
            self.site.visit("/__release/held")
            green, white = bytes((0x15, 0x80, 0x3D)), bytes((0xFF, 0xFF, 0xFF))

            def painted():
                pixels = Pixels(self.desktop, client.geometry(win))
                at = lambda x, y: pixels.rgb[3 * (y * pixels.width + x):3 * (y * pixels.width + x) + 3]
                # The site's own page, on the engine's white once it has loaded.
                return at(100, 100) == green and at(400, 400) == white
            wait_for(painted, 60, 0.1, "the site's page on white")

    def test_the_desktops_colour_scheme_reaches_the_page_and_is_followed(self):
        # GNOME and KDE say "prefer dark" through the settings portal, with
        # the GTK theme left light.
        program = Path(self.build) / "settings_portal"
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "gio-2.0"], stdout=subprocess.PIPE, text=True,
                               check=True, timeout=60).stdout.split()
        subprocess.run(["cc", "-o", str(program), str(PORTAL), *flags], check=True, timeout=300)
        portal = subprocess.Popen([str(program), "1"], env=self.desktop.env(), stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (portal.kill(), portal.wait()))
        self.assertEqual(portal.stdout.readline().strip(), "settings_portal: ready")
        self.site.route("/", body="", type="text/html", delay=300)  # the splash stays up
        dark, light = LOOKS["dark"][0], LOOKS["light"][0]
        with Client(self.desktop) as client:
            win = client.window()

            def page_in(background):
                pixels = self._page_shown(client, win)
                return pixels if pixels and pixels.rgb[30:33] == background else None
            keep_screenshot(wait_for(lambda: page_in(dark), 60, 0.1, "the splash page, dark"), "splash-dark.png")
            portal.stdin.write("2\n")
            portal.stdin.flush()
            wait_for(lambda: page_in(light), 60, 0.1, "the splash page, light again")

    def _page_shown(self, client, win):
        pixels = Pixels(self.desktop, client.geometry(win))
        return pixels if pixels.box_of(RETRY_BLUE, UNDERLINE_RUN) else None


if __name__ == "__main__":
    unittest.main()
