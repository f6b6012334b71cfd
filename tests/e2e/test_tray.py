"""The tray icon as a panel sees it: a StatusNotifierItem on the session bus
with its menu, driven through a test tray host (tray_host.cpp)."""
import json
import os
import queue
import signal
import subprocess
import threading
import time
import unittest
from pathlib import Path

from harness import BIN, SOCKET_PATH, E2ETest, stop, wait_for
from test_recovery import WEB_PROCESS, engine_processes, launched_engine_processes

HOST = Path(os.environ.get("QUILLON_BUILD_DIR", str(Path(BIN).parent))) / "tests" / "e2e" / "quillon_tray_host"
SHOW = "显示 Quillon 主窗口"
QUIT = "退出 Quillon"


class TrayHost:
    """The test host: owns org.kde.StatusNotifierWatcher, answers commands."""

    def __init__(self, desktop, binary=HOST):
        self.proc = subprocess.Popen([str(binary)], env=desktop.env(), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     text=True, encoding="utf-8", bufsize=1)
        self.events = queue.Queue()
        self.answers = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.next_event("ready")

    def _read(self):
        for line in self.proc.stdout:
            message = json.loads(line)
            (self.events if "event" in message else self.answers).put(message)

    def next_event(self, kind, timeout=10):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            try:
                event = self.events.get(timeout=max(left, 0.01))
            except queue.Empty:
                raise AssertionError(f"the host saw no {kind!r} within {timeout}s") from None
            if event["event"] == kind:
                return event

    def command(self, cmd, timeout=10, **args):
        self.proc.stdin.write(json.dumps(dict(args, cmd=cmd)) + "\n")
        self.proc.stdin.flush()
        try:
            return self.answers.get(timeout=timeout)
        except queue.Empty:
            raise AssertionError(f"the host did not answer {cmd!r} within {timeout}s") from None

    def stop(self):
        if not self.proc.stdin.closed:
            self.proc.stdin.close()
        stop(self.proc)
        # The host is gone, so its output ends and the reader with it.
        self.reader.join(5)
        if not self.reader.is_alive():
            self.proc.stdout.close()


class TrayTest(E2ETest):
    def setUp(self):
        super().setUp()
        # A copy killed by an earlier test leaves its socket file behind.
        if os.path.lexists(SOCKET_PATH):
            os.unlink(SOCKET_PATH)

    def host(self):
        host = TrayHost(self.desktop)
        self.addCleanup(host.stop)
        return host

    def hidden(self, client, win):
        return "_NET_WM_STATE_HIDDEN" in client.wm_state(win)

    def minimise(self, client, win):
        self.desktop.x("xdotool", "windowminimize", "--sync", str(win))
        wait_for(lambda: self.hidden(client, win), 15, what="the window to minimise")

    def assert_shown_and_focused(self, client, win, how):
        wait_for(lambda: not self.hidden(client, win), 15, what=f"{how} to restore the window")
        wait_for(lambda: self.desktop.active_window() == win, 15, what=f"{how} to focus the window")
        self.assertIn("IsViewable", self.desktop.x("xwininfo", "-id", str(win)))


class Tray(TrayTest):
    def test_registers_with_its_id_tooltip_glyph_and_two_item_menu(self):
        host = self.host()
        client = self.client().start()
        registered = host.next_event("registered")
        self.assertEqual(registered["service"], f"org.kde.StatusNotifierItem-{client.proc.pid}-1")

        props = host.command("properties")
        self.assertEqual(props["Id"], "quillon-tray")
        self.assertEqual(props["ToolTip"]["title"], "Quillon")
        self.assertEqual(props["Title"], "")
        self.assertEqual(props["Category"], "ApplicationStatus")
        self.assertEqual(props["Status"], "Active")
        # A left click must reach the client as Activate, not open the menu.
        self.assertIs(props["ItemIsMenu"], False)
        [pixmap] = props["IconPixmap"]
        self.assertEqual((pixmap["width"], pixmap["height"], pixmap["bytes"]), (88, 88, 88 * 88 * 4))
        self.assertGreater(pixmap["visible_pixels"], 88 * 88 // 10)
        # One ink, the theme's (test_tray_panel checks which).
        self.assertEqual(len(pixmap["colours"]), 1)

        layout = host.command("layout")
        self.assertEqual(layout["path"], props["Menu"])
        self.assertEqual([i["label"] for i in layout["items"]], [SHOW, QUIT])
        for item in layout["items"]:
            self.assertEqual((item["enabled"], item["visible"], item["type"], item["children"]),
                             (True, True, "standard", 0), item)
            for extra in ("shortcut", "icon-name", "icon-data", "toggle-type", "children-display"):
                self.assertNotIn(extra, item["properties"], item)

    def test_a_host_that_starts_late_or_restarts_still_gets_the_item(self):
        client = self.client().start()
        client.window()
        for _ in range(2):
            host = self.host()
            registered = host.next_event("registered")
            self.assertEqual(registered["service"], f"org.kde.StatusNotifierItem-{client.proc.pid}-1")
            self.assertEqual(host.command("properties")["Id"], "quillon-tray")
            host.stop()

    def test_left_click_and_show_item_bring_back_a_minimised_window(self):
        host = self.host()
        client = self.client().start()
        host.next_event("registered")
        win = client.window()
        self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/")

        for how, act in (("Activate", lambda: host.command("call", method="Activate", args=[10, 10])),
                         ("the show item", lambda: host.command("click", label=SHOW))):
            with self.subTest(how):
                self.minimise(client, win)
                self.assertEqual(act(), {"ok": True})
                self.assert_shown_and_focused(client, win, how)

    def test_other_clicks_on_the_icon_leave_the_window_alone(self):
        host = self.host()
        client = self.client().start()
        host.next_event("registered")
        win = client.window()
        self.minimise(client, win)
        for method, args in (("SecondaryActivate", [10, 10]), ("Scroll", [120, "vertical"])):
            self.assertEqual(host.command("call", method=method, args=args), {"ok": True}, method)
        # Each call is handled in the turn of the main loop that answers it;
        # whatever they asked of the window has reached the window manager
        # and been done once the client and then the window manager have
        # caught up.
        client.settle_window()
        self.assertTrue(self.hidden(client, win))
        self.assertIsNone(client.proc.poll())

    def test_quit_item_ends_the_process_with_zero(self):
        host = self.host()
        client = self.client().start()
        host.next_event("registered")
        client.window()
        self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/")
        # The only copy guards the rendezvous, and takes it away as it ends.
        self.assertTrue(os.path.exists(SOCKET_PATH))
        self.assertEqual(host.command("click", label=QUIT), {"ok": True})
        self.assertEqual(client.wait(30), 0)
        self.assertFalse(os.path.exists(SOCKET_PATH))


class PageChangesToTheClientsIcon(TrayTest):
    PAGE = "/bridge/own-tray.html"
    # (status, tooltip, title, icon size, menu on a left click, menu labels)
    OWN = ("Active", "Quillon", "", (88, 88), False, [SHOW, QUIT])
    CHANGED = ("Passive", "From the page", "From the page", (4, 4), True, ["From the page"])

    def shown(self, host):
        props, layout = host.command("properties"), host.command("layout")
        [pixmap] = props["IconPixmap"]
        return (props["Status"], props["ToolTip"]["title"], props["Title"], (pixmap["width"], pixmap["height"]),
                props["ItemIsMenu"], [i["label"] for i in layout["items"]])

    def navigate(self, client, win):
        client.click_page(win, 200, 100)

    def reload(self, client, win):
        self.desktop.x("xdotool", "windowactivate", str(win), check=False)
        wait_for(lambda: self.desktop.active_window() == win, 10, what="the window to be active")
        self.desktop.x("xdotool", "key", "F5")

    def lose_web_process(self, client, win):
        for pid in wait_for(lambda: launched_engine_processes(client.proc.pid, WEB_PROCESS), 20, 0.1,
                            "the page's web process"):
            os.kill(pid, signal.SIGKILL)

    def test_what_a_site_page_changes_on_the_client_icon_goes_with_its_document(self):
        host = self.host()
        cases = [
            ("the page navigates", self.navigate, "/other.html"),
            ("the page is reloaded", self.reload, self.PAGE),
            ("the web process is lost", self.lose_web_process, self.PAGE),
        ]
        refused = '"tray.remove_by_id": the tray icon "quillon-tray" is not this page\'s'
        for what, leave, next_page in cases:
            with self.subTest(what):
                self.site.reset()
                self.site.route("/", status=302, body="", type="text/plain", headers={"Location": self.PAGE})
                client = self.client()
                client.install_browser()
                client.start()
                host.next_event("registered")
                win = client.window()
                results = self.site.wait_report(lambda r: r["kind"] == "own-tray")["results"]
                self.assertEqual(results.pop("removeById"), refused)
                self.assertEqual(set(results.values()), {"ok"}, results)
                self.assertEqual(self.shown(host), self.CHANGED)
                # What comes next changes nothing, so what shows then is
                # what the document's going left.
                self.site.route(self.PAGE, body="<!doctype html><script src=/report.js></script>",
                                type="text/html; charset=utf-8")
                since = len(self.site.reports())
                leave(client, win)
                wait_for(lambda: any(r["kind"] == "load" and r["path"] == next_page
                                     for r in self.site.reports(since)), 20, 0.1, f"{next_page} to load")
                wait_for(lambda: self.shown(host) == self.OWN, 15, 0.1, "the client's own icon back")
                # The icon is still the client's: a left click shows the window.
                self.minimise(client, win)
                self.assertEqual(host.command("call", method="Activate", args=[10, 10]), {"ok": True})
                self.assert_shown_and_focused(client, win, "Activate")
                # Killed, it leaves its socket, which the next case's copy takes over.
                client.kill()


def end_autolaunched_buses():
    """With no session bus GTK has dbus-launch start one tied to the display,
    and it outlives the display. Ends those that this sandbox started: the
    processes that share our network namespace."""
    own = os.readlink("/proc/self/ns/net")
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink(f"/proc/{pid}/ns/net") != own:
                continue
            name = os.path.basename(Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0])
            if name in (b"dbus-launch", b"dbus-daemon", b"at-spi-bus-launcher", b"at-spi2-registryd"):
                os.kill(int(pid), signal.SIGKILL)
        except OSError:
            continue


class NoSessionBus(TrayTest):
    desktop_bus = False

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        end_autolaunched_buses()

    def test_client_starts_and_shows_the_site_without_a_tray(self):
        # No address at all (GTK then starts a bus of its own, with no tray
        # host on it), and an address where no bus answers.
        for env in ({}, {"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent/bus"}):
            with self.subTest(env=env):
                self.site.reset()
                client = self.client(env=env).start()
                client.window()
                self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/")
                self.assertIsNone(client.proc.poll())
                self.assertNotIn("tray", client.stderr().lower())
                client.kill()


if __name__ == "__main__":
    unittest.main()
