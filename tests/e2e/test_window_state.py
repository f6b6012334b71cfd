"""The main window opens as the user left it: its size, whether it was
maximised and its page's zoom, kept in the user's state folder from one run
to the next, through every way the run ends. Never its position: it opens
centred, as the first time (test_spine.py), which a first start still does."""
import json
import shutil
import signal
import stat
import tempfile
import unittest

from harness import Client, E2ETest, wait_for
from test_wayland import WaylandTest

DAILY = "/daily.html"
STATE_DIR = ".local/state/com.quillon.desktop"
STATE_FILE = f"{STATE_DIR}/main-window.json"


class WindowState(E2ETest):
    def setUp(self):
        super().setUp()
        # The daily page reports its width in CSS pixels, which zoom changes.
        self.site.route("/", status=302, body="", type="text/plain", headers={"Location": DAILY})

    def report_since(self, since, predicate, what):
        return wait_for(lambda: next((r for r in self.site.reports(since) if predicate(r)), None), 30, 0.1, what)

    def start(self, home=None):
        """A run of the client (in `home`, a run before it), once its window
        shows the daily page: the client, its window and the page's report."""
        since = len(self.site.reports())
        client = self.client(home=home)
        client.start()
        win = client.window()
        page = self.report_since(since, lambda r: r["kind"] == "daily", "the daily page")
        return client, win, page

    def size(self, client, win):
        return client.geometry(win)[2:]

    def wait_size(self, client, win, size, what):
        wait_for(lambda: self.size(client, win) == size, 15, what=f"{what} (now {self.size(client, win)})")

    def resize(self, client, win, width, height):
        """Resizes the window (at zoom 1) and returns once its page has laid
        out at the new size: the client has had the size, not only X."""
        since = len(self.site.reports())
        self.desktop.x("xdotool", "windowsize", str(win), str(width), str(height))
        self.wait_size(client, win, (width, height), "the window resized")
        self.report_since(since, lambda r: r["kind"] == "width" and r["innerWidth"] == width, "the page resized")

    def maximised(self, client, win):
        state = client.wm_state(win)
        return "_NET_WM_STATE_MAXIMIZED_VERT" in state and "_NET_WM_STATE_MAXIMIZED_HORZ" in state

    def activate(self, win):
        self.desktop.x("xdotool", "windowactivate", str(win), check=False)
        wait_for(lambda: self.desktop.active_window() == win, 10, what="the window to be active")

    def stored(self, client):
        try:
            return json.loads((client.home / STATE_FILE).read_text())
        except (FileNotFoundError, ValueError):
            return None

    def test_size_and_zoom_are_kept_through_the_quit_shortcut(self):
        client, win, page = self.start()
        self.resize(client, win, 1500, 950)
        self.activate(win)
        since = len(self.site.reports())
        self.desktop.x("xdotool", "key", "ctrl+plus")
        zoomed = self.report_since(since, lambda r: r["kind"] == "width" and r["innerWidth"] < 1500,
                                   "the page zoomed")["innerWidth"]
        self.desktop.x("xdotool", "key", "ctrl+q")
        self.assertEqual(client.wait(15), 0)
        # The user's alone, as the site's data is.
        self.assertEqual(stat.S_IMODE((client.home / STATE_DIR).stat().st_mode), 0o700)
        self.assertEqual(stat.S_IMODE((client.home / STATE_FILE).stat().st_mode), 0o600)

        again, win, page = self.start(home=client.home)
        self.wait_size(again, win, (1500, 950), "the size kept")
        self.assertEqual(page["innerWidth"], zoomed)
        self.assertFalse(self.maximised(again, win))
        self.assertNotIn(STATE_DIR, again.stderr())

    def test_a_change_is_written_soon_after_it_even_if_the_run_never_ends(self):
        client, win, _ = self.start()
        self.resize(client, win, 1300, 800)
        wait_for(lambda: (self.stored(client) or {}).get("width") == 1300, 15, what="the size written")
        self.assertEqual(self.stored(client), {"width": 1300, "height": 800, "maximised": False, "zoom": 1.0})
        # Killed: no exit path runs, what was written stays.
        client.kill()
        again, win, _ = self.start(home=client.home)
        self.wait_size(again, win, (1300, 800), "the size kept")

    def test_a_maximised_window_opens_maximised_and_returns_to_its_own_size(self):
        client, win, _ = self.start()
        self.resize(client, win, 1300, 800)
        self.desktop.x("wmctrl", "-i", "-r", hex(win), "-b", "add,maximized_vert,maximized_horz")
        wait_for(lambda: self.maximised(client, win), 15, what="the window maximised")
        client.settle_window()
        client.proc.send_signal(signal.SIGTERM)
        self.assertEqual(client.wait(15), 0)
        # The size it returns to, not the screen's.
        self.assertEqual(self.stored(client), {"width": 1300, "height": 800, "maximised": True, "zoom": 1.0})

        again, win, _ = self.start(home=client.home)
        wait_for(lambda: self.maximised(again, win), 15, what="the window to open maximised")
        self.desktop.x("wmctrl", "-i", "-r", hex(win), "-b", "remove,maximized_vert,maximized_horz")
        self.wait_size(again, win, (1300, 800), "the size it had before it was maximised")

    def test_a_damaged_file_is_said_and_ignored_and_replaced_at_quit(self):
        client = self.client()
        path = client.home / STATE_FILE
        path.parent.mkdir(parents=True)
        path.write_text('{"width": 1500, "height": "950", "maximised": false, "zoom": 1.5}')
        since = len(self.site.reports())
        client.start()
        win = client.window()
        self.report_since(since, lambda r: r["kind"] == "daily", "the daily page")
        self.assertEqual(self.size(client, win), (1442, 902))
        # One line, which names the file and what is wrong with it.
        said = [line for line in client.stderr().splitlines() if str(path) in line]
        self.assertEqual(len(said), 1, client.stderr())
        self.assertIn("height", said[0])
        # Closing the last window ends the run, and writes the state it had.
        self.desktop.x("wmctrl", "-i", "-c", hex(win))
        self.assertEqual(client.wait(15), 0)
        self.assertEqual(self.stored(client), {"width": 1442, "height": 902, "maximised": False, "zoom": 1.0})


class WindowStateOnWayland(WaylandTest):
    """Where the window draws its own title bar (GTK 4 counts it in the
    window's size), the size kept is still the page's."""

    def test_the_size_written_is_the_size_read(self):
        home = tempfile.mkdtemp(prefix="quillon-home-")
        self.addCleanup(shutil.rmtree, home, True)
        for run in ("first", "second"):
            with self.subTest(run):
                self.site.reset()
                client = Client(self.weston, home=home)
                with client:
                    load = self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/"
                                                 and not r["frame"], 30)
                    self.assertEqual((load["innerWidth"], load["innerHeight"]), (1442, 902))
                    client.proc.send_signal(signal.SIGTERM)
                    self.assertEqual(client.wait(15), 0)
                self.assertEqual(json.loads((client.home / STATE_FILE).read_text()),
                                 {"width": 1442, "height": 902, "maximised": False, "zoom": 1.0})


if __name__ == "__main__":
    unittest.main()
