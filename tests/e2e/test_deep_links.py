"""A launch whose argument is a page of the site (its https address or a
quillon: one) opens that page in the window: after the splash on a first
start, at once on a second launch. Any other argument only raises the window."""
import os
import subprocess
import unittest

from urllib.parse import urlsplit

from harness import PAGE_MANIFEST, SITE, SOCKET_PATH, UPDATE_MANIFEST, E2ETest, run, wait_for
from test_desktop import install
from test_pages import is_probe

HTML = "text/html; charset=utf-8"
# The running copy's page: it keeps saying it is still there, and says so
# when it goes.
BEATING = "/nav.html"

# A page of the site that a launch asks for; it reports its load (with its
# address) and, as BEATING does, that it is still there.
PAGE = """<!doctype html><html><head><meta charset="utf-8"><script src="/report.js"></script>
<title>Asked for</title></head><body><p>Asked for</p><script>
addEventListener('load', function () {
  var beat = 0;
  setInterval(function () { __fixtureReport('heartbeat', { beat: ++beat }); }, 300);
});
addEventListener('pagehide', function () { __fixtureReport('left', {}); });
</script></body></html>"""


class DeepLinks(E2ETest):
    def setUp(self):
        super().setUp()
        if os.path.lexists(SOCKET_PATH):
            os.unlink(SOCKET_PATH)
        self.addCleanup(lambda: os.path.lexists(SOCKET_PATH) and os.unlink(SOCKET_PATH))
        for path in ("/docs/start", "/docs/other"):
            self.site.route(path, body=PAGE, type=HTML)

    def running(self):
        """The running copy, settled on BEATING, and its window minimised."""
        self.site.route("/", status=302, body="", type="text/plain", headers={"Location": BEATING})
        client = self.client()
        client.install_browser()
        client.start()
        win = client.window()
        self.site.wait_settled(BEATING)
        # A raise the client asked for earlier and the window manager has not
        # done yet would undo the minimise.
        client.settle_window()
        self.minimise(client, win)
        return client, win

    def hidden(self, client, win):
        return "_NET_WM_STATE_HIDDEN" in client.wm_state(win)

    def minimise(self, client, win):
        self.desktop.x("xdotool", "windowminimize", "--sync", str(win))
        wait_for(lambda: self.hidden(client, win), 15, what="the window to minimise")

    def assert_raised(self, client, win):
        wait_for(lambda: not self.hidden(client, win) and self.desktop.active_window() == win, 20,
                 what="the window to be shown, unminimised and focused")

    def launch(self, *args):
        """A further launch by the same user, ended once it has handed over."""
        self.assertEqual(self.client(args=list(args)).start().wait(30), 0)

    def shown(self, href):
        """The report of the window's load of href (the page's own address)."""
        return self.site.wait_report(lambda r: r["kind"] == "load" and r["href"] == href and not r["frame"],
                                     what=f"the load of {href}")

    def beats_after(self, since, path):
        return [r for r in self.site.reports(since) if r["kind"] == "heartbeat" and r["path"] == path]

    def page_loads(self):
        """What the client asked of the site but its start-up checks, which
        come once a run, when they come."""
        return [r for r in self.site.requests()
                if not r["path"].startswith("/__test") and r["path"] not in (UPDATE_MANIFEST, PAGE_MANIFEST)]

    def assert_stays(self, since, href):
        """The page at href goes on beating, and nothing has loaded since."""
        path = urlsplit(href).path
        wait_for(lambda: len(self.beats_after(since, path)) >= 3, 20, what=f"{href} to beat on")
        after = self.site.reports(since)
        self.assertEqual([r for r in after if r["kind"] == "load" or (r["kind"] == "left" and r["href"] == href)], [])

    def test_a_second_launch_with_a_page_of_the_site_opens_it_and_raises_the_window(self):
        client, win = self.running()
        cases = [
            "https://quillon.test/docs/start?tab=2#top",
            "quillon://docs/other?tab=3",
        ]
        for argument in cases:
            with self.subTest(argument):
                href = argument.replace("quillon://", "https://quillon.test/")
                # The first argument that names a page counts.
                self.launch("--new-window", "https://example.org/", argument, "https://quillon.test/docs/start?no")
                self.assert_raised(client, win)
                self.shown(href)
                self.assertTrue(self.site.requests(urlsplit(href).path))
                # It stays: nothing else of the launch loads after it.
                self.assert_stays(len(self.site.reports()), href)
                self.minimise(client, win)
        self.assertEqual(client.opened_urls(), [])

    def test_a_second_launch_with_anything_else_only_raises_the_window(self):
        client, win = self.running()
        since = len(self.site.reports())
        loads = self.page_loads()
        foreign = ["https://example.org/docs/start", "http://quillon.test/docs/start",
                   "https://quillon.test:8443/docs/start", "https://user@quillon.test/docs/start",
                   "https://quillon.test.example.org/docs/start", "/docs/start", "quillon.test/docs/start",
                   "--url=https://quillon.test/docs/start", "quillonx://docs/start", "https://quillon.test/docs/\tstart"]
        for argument in foreign:
            self.launch(argument)
        self.assert_raised(client, win)
        # They are taken in turn: once one more launch has raised the window
        # again, every one of them has been acted on, and whatever load one
        # had started would have replaced the page, which beats on instead.
        self.minimise(client, win)
        self.launch()
        self.assert_raised(client, win)
        client.settle_window()
        self.assert_stays(since, SITE + BEATING)
        self.assertEqual(self.page_loads(), loads)
        self.assertEqual(client.opened_urls(), [])

    def check_first_launch(self, client, href):
        client.install_browser()
        client.start()
        client.window()
        load = self.shown(href)
        # The splash handed over to it for good, as it does to the root.
        self.assertEqual(load["historyLength"], 1, "the splash page left no history entry")
        # The splash probed the root; the window loaded only the page.
        root = self.site.requests("/")
        self.assertTrue(root and is_probe(root[0]), root)
        if href != SITE + "/":
            self.assertEqual([is_probe(r) for r in root], [True])
            self.assertLess(root[0]["time"], self.site.requests(urlsplit(href).path)[0]["time"])
        loads = [r["href"] for r in self.site.reports() if r["kind"] == "load" and not r["frame"]]
        self.assertEqual(loads, [href])
        self.assertEqual(client.opened_urls(), [])

    def test_a_first_launch_shows_the_splash_then_the_page_and_never_the_root(self):
        cases = [
            ("https://quillon.test/docs/start?tab=2", "https://quillon.test/docs/start?tab=2"),
            ("quillon://docs/start?tab=2", "https://quillon.test/docs/start?tab=2"),
            # Not a page of the site: the root, as any start.
            ("https://example.org/docs/start", "https://quillon.test/"),
        ]
        for argument, href in cases:
            with self.subTest(argument):
                self.site.reset()
                self.site.route("/docs/start", body=PAGE, type=HTML)
                client = self.client(args=[argument])
                try:
                    self.check_first_launch(client, href)
                finally:
                    # A copy left running would take the next case's launch.
                    client.kill()

    def test_the_desktop_hands_quillon_addresses_to_the_installed_client(self):
        prefix = install(self)
        # What the package manager's trigger does once the entry is in place.
        run("update-desktop-database", str(prefix / "share/applications"))
        client = self.client()
        env = client.env()
        env["PATH"] = f"{prefix / 'bin'}:{env['PATH']}"
        env["XDG_DATA_DIRS"] = f"{prefix / 'share'}:{env['XDG_DATA_DIRS']}"

        def open_address(address):
            # What a browser or a file manager does with a quillon: link.
            subprocess.run(["gio", "open", address], env=env, cwd=str(client.home), check=True, timeout=30,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        open_address("quillon://docs/start?tab=2")
        win = wait_for(lambda: self.desktop.windows_named("Quillon"), 15, what="the window")[0]
        pid = int(self.desktop.x("xdotool", "getwindowpid", str(win)).strip())
        self.addCleanup(lambda: subprocess.run(["kill", "-KILL", str(pid)], stderr=subprocess.DEVNULL))
        self.assertEqual(os.path.realpath(f"/proc/{pid}/exe"), os.path.realpath(prefix / "bin/quillon"))
        self.shown("https://quillon.test/docs/start?tab=2")
        # The running copy takes the next one.
        open_address("quillon:///docs/other?tab=3")
        self.shown("https://quillon.test/docs/other?tab=3")
        self.assertEqual(self.desktop.windows_named("Quillon"), [win])


if __name__ == "__main__":
    unittest.main()
