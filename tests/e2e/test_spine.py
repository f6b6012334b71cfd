"""The main window as the user first meets it, and how the process ends."""
import unittest

from harness import E2ETest, wait_for

FRAMED = """<!doctype html><html><head><meta charset="utf-8"><script src="/report.js"></script>
<title>Framed</title></head><body><iframe src="/frame.html"></iframe></body></html>"""

AUTO_NAVIGATE = """<!doctype html><html><head><meta charset="utf-8"><script src="/report.js"></script>
<title>Home</title></head><body><script>
addEventListener('load', function () { setTimeout(function () { location.href = '/other.html'; }, 200); });
</script></body></html>"""


class MainWindow(E2ETest):
    def test_one_centred_window_of_the_right_size_showing_the_site(self):
        self.site.route("/", body=FRAMED, type="text/html; charset=utf-8")
        client = self.client().start()
        win = client.window()
        self.assertEqual(len(client._own_windows()), 1)
        self.assertEqual(self.desktop.x("xdotool", "getwindowname", str(win)).strip(), "Quillon")
        x, y, w, h = client.geometry(win)
        self.assertEqual((w, h), (1442, 902))
        # Centred on the 1920x1080 screen; the frame's title bar shifts the
        # content down by a few pixels, never more than the bar's height.
        self.assertLessEqual(abs(x - (1920 - 1442) // 2), 4)
        self.assertLessEqual(abs(y - (1080 - 902) // 2), 30)

        load = self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/" and not r["frame"])
        self.assertEqual(load["versionAtStart"], "1.0.1")
        self.assertEqual((load["innerWidth"], load["innerHeight"]), (1442, 902))
        frame = self.site.wait_report(lambda r: r["kind"] == "load" and r["frame"])
        self.assertIsNone(frame["versionAtStart"])

    def test_cannot_be_made_smaller_than_the_minimum(self):
        client = self.client().start()
        win = client.window()
        self.desktop.x("xdotool", "windowsize", str(win), "600", "400")
        # The window manager holds the window at its minimum; asked for
        # less, the window goes no smaller than that.
        wait_for(lambda: client.geometry(win)[2:] == (1200, 760), 15, what="shrinking to the minimum")
        client.settle_window()
        self.assertEqual(client.geometry(win)[2:], (1200, 760))
        self.desktop.x("xdotool", "windowsize", str(win), "1700", "1000")
        wait_for(lambda: client.geometry(win)[2:] == (1700, 1000), 15, what="growing")

    def test_title_stays_whatever_the_page_is_called(self):
        self.site.route("/", body=AUTO_NAVIGATE, type="text/html; charset=utf-8")
        client = self.client().start()
        win = client.window()
        self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/other.html")
        self.assertEqual(self.desktop.x("xdotool", "getwindowname", str(win)).strip(), "Quillon")

    def test_closing_the_window_ends_the_process_with_zero(self):
        client = self.client().start()
        win = client.window()
        self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/")
        self.desktop.x("wmctrl", "-i", "-c", hex(win))
        self.assertEqual(client.wait(30), 0)

    def test_quit_shortcut_ends_the_process_with_zero(self):
        client = self.client().start()
        win = client.window()
        self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/")
        self.desktop.x("xdotool", "windowactivate", "--sync", str(win))
        self.desktop.x("xdotool", "key", "ctrl+q")
        self.assertEqual(client.wait(30), 0)


if __name__ == "__main__":
    unittest.main()
