"""The page bridge in the real client: what site pages, frames and pages of
other origins in the main window can and cannot do through the page API."""
import json
import threading
import unittest
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

from harness import MENU_SLACK, SITE_DIR, E2ETest, wait_for
from test_desktop import frame_extents
from test_tray import TrayHost

PUBLIC = SITE_DIR / "public"
# Where the launcher page goes once its calls are answered.
AFTER_THE_CALLS = "https://example.org/after-the-calls"


def redirect_to(url):
    return f"<!doctype html><meta charset=utf-8><script>location.replace({json.dumps(url)})</script>"


class PlainSite:
    """A plain-HTTP server on localhost: another origin, which the
    navigation policy lets into the window. It serves the fixture pages and
    keeps what they report."""

    def __init__(self):
        reports = self.reports = []

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                path = (PUBLIC / self.path.split("?")[0].lstrip("/")).resolve()
                if not path.is_file() or PUBLIC.resolve() not in path.parents:
                    self.send_error(404)
                    return
                body = path.read_bytes()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8" if path.suffix == ".html"
                                 else "application/javascript")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                reports.append(json.loads(body or b"null"))
                self.send_response(204)
                self.end_headers()

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    def wait_report(self, kind, timeout=15):
        return wait_for(lambda: next((r for r in self.reports if r.get("kind") == kind), None), timeout, 0.1,
                        f"a {kind} report")


class BridgeTest(E2ETest):
    def open(self, url):
        """The client, led from the site root straight to `url`."""
        self.site.route("/", body=redirect_to(url), type="text/html; charset=utf-8")
        client = self.client()
        client.install_browser()
        return client.start()

    def results(self, kind):
        return self.site.wait_report(lambda r: r["kind"] == kind, timeout=20)["results"]

    def assertRefused(self, results, name, operation):
        self.assertEqual(results[name], {"err": f'"{operation}" is not allowed for this page'}, name)


class PageBridge(BridgeTest):
    def test_a_site_page_reads_the_window_and_the_app_but_cannot_change_the_window(self):
        client = self.open("/bridge/read.html")
        win = client.window()
        before = client.geometry(win)
        r = self.results("bridge-read")
        self.assertEqual(r["title"], {"ok": "Quillon"})
        self.assertEqual(r["innerSize"]["ok"]["width"], 1442)
        self.assertEqual(r["innerSize"]["ok"]["height"], 902)
        self.assertEqual(r["scaleFactor"], {"ok": 1})
        self.assertEqual(r["isVisible"], {"ok": True})
        self.assertEqual(r["name"], {"ok": "Quillon"})
        self.assertEqual(r["version"], {"ok": "1.0.1"})
        self.assertEqual(r["identifier"], {"ok": "com.quillon.desktop"})
        self.assertEqual(r["windows"], {"ok": ["main"]})
        self.assertGreaterEqual(r["monitors"]["ok"], 1)
        for name, op in [("setSize", "window.set_size"), ("setPosition", "window.set_position"),
                         ("minimize", "window.minimize"), ("hide", "window.hide"), ("close", "window.close"),
                         ("destroy", "window.destroy"), ("fromPath", "image.from_path")]:
            self.assertRefused(r, name, op)
        self.assertEqual(r["afterSize"], r["innerSize"])
        # Nothing changed on screen either, and the client runs on.
        client.settle_window()
        self.assertEqual(client.geometry(win), before)
        self.assertIn(win, client._own_windows())
        self.assertNotIn("_NET_WM_STATE_HIDDEN", client.wm_state(win))
        self.assertIsNone(client.proc.poll())

    def test_window_events_tell_what_the_window_manager_did_once_each(self):
        client = self.open("/bridge/events.html")
        win = client.window()
        self.site.wait_report(lambda r: r["kind"] == "listening")
        resized = ("window:resized", {"width": 1300, "height": 800})

        def events():
            """The events since the test's resize, in the order the page heard
            them. The window manager may still be busy with the new window when
            the page starts listening (handing it the focus, say); what it did
            then reaches the page before the resize, which it did first."""
            reports = sorted((r for r in self.site.reports() if r["kind"] == "window-event"), key=lambda r: r["seq"])
            heard = [(r["name"], r["payload"]) for r in reports]
            return heard[heard.index(resized):] if resized in heard else []

        def after(event, *xdotool):
            self.desktop.x("xdotool", *xdotool)
            wait_for(lambda: any(name == event for name, _ in events()), 15, what=event)

        after("window:resized", "windowsize", str(win), "1300", "800")
        after("window:moved", "windowmove", str(win), "100", "50")
        after("window:blur", "windowminimize", str(win))
        after("window:focus", "windowactivate", str(win))
        client.settle_window()
        # The frame's corner, where the window manager put it.
        left, _, top, _ = frame_extents(self.desktop, win)
        x, y, _, _ = client.geometry(win)
        self.assertEqual(events(), [resized, ("window:moved", {"x": x - left, "y": y - top}),
                                    ("window:blur", None), ("window:focus", None)])

    def test_the_launcher_opens_no_url_for_a_site_page(self):
        client = self.open("/bridge/launcher.html")
        r = self.results("bridge-launcher")
        for name in ("external", "site", "mail", "withApp"):
            self.assertIn("launcher.open_url", r[name].get("err", ""), name)
            self.assertNotIn("ok", r[name], name)
        self.assertRefused(r, "path", "launcher.open_path")
        self.assertRefused(r, "reveal", "launcher.reveal_item")
        # Then the page leaves for another site, which the browser is given:
        # by then it would have been given anything the calls had opened.
        wait_for(lambda: AFTER_THE_CALLS in client.opened_urls(), 15, what="the page's way out")
        self.assertEqual(client.opened_urls(), [AFTER_THE_CALLS])

    def test_frames_inside_a_site_page_get_nothing(self):
        self.open("/bridge/framed.html")
        frames = wait_for(lambda: [r for r in self.site.reports() if r["kind"] == "bridge-frame"]
                          if len([r for r in self.site.reports() if r["kind"] == "bridge-frame"]) >= 2 else None,
                          20, 0.1, "both frames' reports")
        by_host = {r["href"].split("/")[2]: r for r in frames}
        self.assertEqual(set(by_host), {"quillon.test", "localhost"})
        for host, r in by_host.items():
            self.assertTrue(r["frame"], host)
            self.assertEqual(r["shellHere"], "undefined", host)
            self.assertEqual(r["ownDocument"], "no answer", host)
        # A frame of another origin cannot reach the page's API; one of the
        # page's own origin can, as it can reach everything of that page.
        self.assertEqual(by_host["localhost"]["parentShell"], "unreachable")
        self.assertEqual(by_host["quillon.test"]["parentShell"], "object")

    def test_a_page_of_another_origin_gets_nothing_however_it_pretends(self):
        plain = PlainSite()
        self.addCleanup(plain.close)
        client = self.open(f"http://localhost:{plain.port}/bridge/forge.html")
        report = plain.wait_report("bridge-forge", timeout=20)
        r = report["results"]
        self.assertTrue(report["href"].startswith(f"http://localhost:{plain.port}/"))
        self.assertEqual(r["api"], "object")
        self.assertEqual(r["handler"], "undefined")
        self.assertEqual(r["deliver"], "undefined")
        self.assertRefused(r, "name", "app.name")
        self.assertRefused(r, "title", "window.title")
        self.assertRefused(r, "openUrl", "launcher.open_url")
        self.assertEqual(r["envelope"]["ok"]["ok"], False)
        self.assertEqual(r["envelope"]["ok"]["error"], '"app.name" is not allowed for this page')
        self.assertEqual(r["objectDetail"], {"ok": "no answer"})
        self.assertEqual(r["direct"], {"ok": "no handler"})
        self.assertEqual(r["patchedStringify"]["ok"]["error"], '"app.name" is not allowed for this page')
        self.assertEqual(client.opened_urls(), [])


class PageMenus(BridgeTest):
    def test_a_page_tray_icon_shows_the_page_menu_reports_back_and_goes_with_the_page(self):
        host = TrayHost(self.desktop)
        self.addCleanup(host.stop)
        client = self.open("/bridge/tray.html")
        made = self.site.wait_report(lambda r: r["kind"] == "bridge-tray", timeout=20)
        self.assertEqual(made["id"], "page-tray")
        self.assertEqual(made["items"], ["item", "predefined", "check", "submenu"])
        self.assertTrue(made["found"])
        self.assertEqual(made["refused"]["help"],
                         '"menu.set_as_help_menu_for_nsapp" is not supported on this platform')
        self.assertEqual(made["refused"]["tempDir"], '"tray.set_temp_dir_path" is not supported on this platform')
        wait_for(lambda: len(host.command("items")["items"]) >= 2, 20, 0.1, "the page's tray item")

        props = host.command("properties")
        self.assertEqual(props["Id"], "page-tray")
        self.assertEqual(props["ToolTip"]["title"], "From the page")
        [pixmap] = props["IconPixmap"]
        self.assertEqual((pixmap["width"], pixmap["height"]), (4, 4))
        items = host.command("layout")["items"]
        self.assertEqual([i["label"] for i in items], ["Say__hello", "", "Flag", "More"])
        self.assertEqual(items[0]["shortcut"], "[['Control', 'Shift', 'h']]")  # as the host prints it
        self.assertEqual(items[1]["type"], "separator")
        self.assertEqual((items[2]["toggle-type"], items[2]["toggle-state"]), ("checkmark", 1))
        self.assertEqual((items[3]["children-display"], items[3]["children"]), ("submenu", 1))

        self.assertEqual(host.command("click", label="Say__hello"), {"ok": True})
        self.assertEqual(self.site.wait_report(lambda r: r["kind"] == "bridge-tray-click")["id"], "hello")
        self.assertNotIn("error", self.site.wait_report(lambda r: r["kind"] == "bridge-tray-renamed"))
        wait_for(lambda: host.command("layout")["items"][0]["label"] == "Said hello", 15, 0.1, "the new label")

        self.assertEqual(host.command("call", method="Activate", args=[3, 4]), {"ok": True})
        event = self.site.wait_report(lambda r: r["kind"] == "bridge-tray-event")
        self.assertEqual((event["type"], event["id"], event["button"], event["buttonState"]),
                         ("Click", "page-tray", "Left", "Up"))
        self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/other.html")
        wait_for(lambda: "error" in host.command("properties"), 15, 0.1, "the page's icon to come down")
        # The client's own icon stays.
        self.assertIsNone(client.proc.poll())

    def test_a_window_or_app_menu_takes_room_from_the_page_and_goes_with_it(self):
        self.open("/bridge/menubar.html")
        r = self.site.wait_report(lambda r: r["kind"] == "bridge-menubar", timeout=20)
        self.assertEqual(r["before"]["height"], 902)
        for shown in "after", "app":
            self.assertEqual(r[shown]["width"], 1442, shown)
            self.assertLess(r[shown]["height"], 902, shown)
            self.assertGreater(r[shown]["height"], 850, shown)
        # Closing the menu took its bar away.
        self.assertEqual(r["closed"], r["before"])
        # The next document starts without it.
        after = self.results("bridge-read")
        self.assertEqual(after["innerSize"]["ok"]["height"], 902)

    def test_a_page_menu_reaches_the_page_from_its_bar_its_shortcut_and_as_a_popup(self):
        client = self.open("/bridge/menus.html")
        shown = self.site.wait_report(lambda r: r["kind"] == "bridge-menus", timeout=20)
        win = client.window()
        self.desktop.x("xdotool", "windowactivate", str(win), check=False)
        wait_for(lambda: self.desktop.active_window() == win, 10, what="the window to be active")
        left, top, _, height = client.geometry(win)
        bar = height - shown["innerHeight"]  # the page lies below the bar
        self.assertGreater(bar, 10)

        def move_to(x, y):
            # Off the spot first: a move to where the pointer already is waits forever.
            self.desktop.x("xdotool", "mousemove", "--sync", str(left + x + 50), str(top + y + 50))
            self.desktop.x("xdotool", "mousemove", "--sync", str(left + x), str(top + y))

        def menu_at(x, y):
            menu = wait_for(self.desktop.open_menu, 10, what=f"a menu at {x}, {y}")
            self.assertLess(max(abs(menu[0] - x), abs(menu[1] - y)), MENU_SLACK, f"the menu at {x}, {y}: {menu}")
            return menu

        def popped_up(x, y, *steps):
            """The page's popup, asked for by `steps`: the page's call has
            answered before the menu is looked for, so a menu that never
            shows says why."""
            since = len(self.site.reports())
            for step in steps:
                self.desktop.x("xdotool", *step)
            popup = wait_for(lambda: next((r for r in self.site.reports(since) if r["kind"] == "bridge-popup"), None),
                             15, 0.1, "the page's popup call to answer")
            self.assertNotIn("error", popup)
            return menu_at(x, y)

        def choose(what, *steps):
            since = len(self.site.reports())
            for step in steps:
                self.desktop.x("xdotool", *step)
            return wait_for(lambda: next((r for r in self.site.reports(since) if r["kind"] == "bridge-menu-choice"),
                                         None), 15, 0.1, what)

        # The bar's item by its shortcut, which the page never sees.
        self.assertEqual(choose("Ctrl+O", ("key", "ctrl+o"))["id"], "open")
        self.assertFalse([r for r in self.site.reports() if r["kind"] == "key" and r["key"] != "Control"])
        # The bar's check item by the mouse: its menu opens under the bar, the
        # item is the lower of its two, and choosing it turns it off.
        move_to(15, bar // 2)
        self.desktop.x("xdotool", "click", "1")
        x, y, w, h = menu_at(left, top + bar)
        self.desktop.x("xdotool", "mousemove", "--sync", str(x + w // 2), str(y + h * 3 // 4))
        flag = choose("the flag", ("click", "1"))
        self.assertEqual((flag["id"], flag["checked"]), ("flag", False))
        # A popup at the right click: keys pass over its separator and the
        # item that is off.
        move_to(300, 300)
        popped_up(left + 300, top + 300, ("click", "3"))
        self.assertEqual(choose("the second item", ("key", "--delay", "80", "Down", "Down", "Return"))["id"], "second")
        # A popup at the pointer, for a key.
        move_to(500, 400)
        popped_up(left + 500, top + 400, ("key", "p"))
        self.assertEqual(choose("the first item", ("key", "--delay", "80", "Down", "Return"))["id"], "first")
        # The page goes on to the next document, which starts without the bar.
        self.site.wait_report(lambda r: r["kind"] == "bridge-menus-after" and r["innerHeight"] == height,
                              what="the next page with the whole window")


if __name__ == "__main__":
    unittest.main()
