"""Desktop notifications from the site's pages, as the desktop's notification
server sees them (notification_host.cpp owns org.freedesktop.Notifications on
the test desktop's bus), and what the page hears back."""
import os
import queue
import time
import unittest
from pathlib import Path

from harness import BIN, Site, wait_for
from test_tray import TrayHost, TrayTest

HOST = Path(os.environ.get("QUILLON_BUILD_DIR", str(Path(BIN).parent))) / "tests" / "e2e" / "quillon_notification_host"
ELSEWHERE = "https://elsewhere.test"

# Reports what the page saw, then shows one notification and reports what
# it hears of it. `extra` runs after, in the same script.
PAGE = """<!doctype html><title>notify</title><script src="/report.js"></script>
<script>
var report = window.__fixtureReport;
function watch(n, name) {
  n.onclick = function () { report('click', {name: name}); };
  n.onclose = function () { report('close', {name: name}); };
  n.onerror = function () { report('error', {name: name}); };
  return n;
}
report('permission', {permission: Notification.permission});
Notification.requestPermission().then(function (answer) {
  report('requested', {permission: answer});
  var first = watch(new Notification(TITLE, {body: 'Three new messages', tag: 'inbox'}), 'first');
  EXTRA
});
</script>BODY"""


def page(title, extra="", body=""):
    return PAGE.replace("TITLE", repr(title)).replace("EXTRA", extra).replace("BODY", body)


def page_report(site, kind, **match):
    return site.wait_report(lambda r: r["kind"] == kind and all(r.get(k) == v for k, v in match.items()), 30,
                            f"a {kind!r} report")


class Notifications(TrayTest):
    def server(self):
        host = TrayHost(self.desktop, HOST)
        self.addCleanup(host.stop)
        return host

    def start(self, html):
        self.site.route("/", body=html, type="text/html")
        return self.client().start()

    def report(self, kind, site=None, **match):
        return page_report(site or self.site, kind, **match)

    def test_the_site_is_granted_without_a_prompt_and_notifies_in_the_apps_name(self):
        host = self.server()
        self.start(page("Hello from the site"))
        self.assertEqual(self.report("permission")["permission"], "granted")
        self.assertEqual(self.report("requested")["permission"], "granted")
        shown = host.next_event("notify", 30)
        self.assertEqual((shown["app_name"], shown["app_icon"], shown["summary"], shown["body"]),
                         ("Quillon", "com.quillon.desktop", "Hello from the site", "Three new messages"))
        self.assertEqual(shown["actions"][0], "default")
        self.assertEqual(shown["hints"]["desktop-entry"], "com.quillon.desktop")
        self.assertEqual(shown["replaces_id"], 0)

    def test_a_click_brings_back_the_minimised_window_and_reaches_the_page(self):
        host = self.server()
        client = self.start(page("Click me"))
        shown = host.next_event("notify", 30)
        win = client.window()
        self.minimise(client, win)
        self.assertEqual(host.command("invoke", id=shown["id"], action="default"), {"ok": True})
        self.assert_shown_and_focused(client, win, "the notification's click")
        self.report("click", name="first")

    def test_closing_on_either_side_reaches_the_other(self):
        # The server closes the first; the page then shows a second and
        # closes it once it is on show.
        host = self.server()
        self.start(page("Closed by the server", """
  first.addEventListener('close', function () {
    var second = watch(new Notification('Closed by the page'), 'second');
    second.onshow = function () { report('show', {name: 'second'}); second.close(); };
  });"""))
        first = host.next_event("notify", 30)
        self.assertEqual(host.command("closed", id=first["id"], reason=2), {"ok": True})
        self.report("close", name="first")
        second = host.next_event("notify", 30)
        self.assertEqual(second["summary"], "Closed by the page")
        self.assertEqual(host.next_event("close", 30)["id"], second["id"])

    def test_a_page_keeps_a_few_notifications_and_replaces_the_oldest(self):
        host = self.server()
        self.start(page("0", """
  for (var i = 1; i < 30; i++) watch(new Notification(String(i)), String(i));"""))
        # Each beyond the first few takes the place of the oldest on show
        # (in place, or closed once the server has named it), so the server
        # is left with those few of the page's.
        summaries, live = [], set()
        deadline = time.monotonic() + 30
        while len(summaries) < 30 or len(live) > 8:
            try:
                event = host.events.get(timeout=max(deadline - time.monotonic(), 0.01))
            except queue.Empty:
                raise AssertionError(f"{len(summaries)} shown, {len(live)} still on show") from None
            if event["event"] == "notify":
                summaries.append(event["summary"])
                live.add(event["id"])
            elif event["event"] == "close":
                live.discard(event["id"])
        self.assertEqual(summaries, [str(i) for i in range(30)])
        self.assertEqual(len(live), 8)
        self.report("close", name="21")

    def test_a_frame_of_another_origin_is_refused(self):
        # Asked on load, and again on a click, which the engine passes on to
        # the client to answer.
        host = self.server()
        frame = page("From the frame", body="""<div style="position:fixed;inset:0" onclick="
          Notification.requestPermission().then(function (a) { report('clicked', {permission: a}); })"></div>""")
        with Site("elsewhere.test", "127.0.0.3", cert="elsewhere") as other:
            other.route("/frame", type="text/html", body=frame)
            client = self.start(page("From the top", body=f"""<iframe src="{ELSEWHERE}/frame"
              style="position:fixed;left:0;top:0;width:400px;height:300px;border:0"></iframe>"""))
            self.assertNotEqual(self.report("permission", site=other)["permission"], "granted")
            self.assertEqual(self.report("requested", site=other)["permission"], "denied")
            self.report("error", site=other, name="first")
            self.report("load", site=other)
            client.click_page(client.window(), 200, 150)
            self.assertEqual(self.report("clicked", site=other)["permission"], "denied")
        self.assertEqual(host.next_event("notify", 30)["summary"], "From the top")
        self.assertTrue(all(e.get("summary") != "From the frame" for e in list(host.events.queue)))

    def test_without_a_server_the_notification_ends_and_the_client_goes_on(self):
        client = self.start(page("Nobody listens"))
        self.assertEqual(self.report("requested")["permission"], "granted")
        self.report("close", name="first")
        client.window()
        self.assertIsNone(client.proc.poll())


# Sets the badge, then clears it once the test has asked the site for
# /clear-badge.
BADGE_PAGE = """<!doctype html><title>badge</title><script src="/report.js"></script>
<script>
var report = window.__fixtureReport;
navigator.setAppBadge(3).then(function () {
  report('badge', {step: 'set'});
  return fetch('/__test/wait?path=/clear-badge&timeout=60');
}).then(function () { return navigator.clearAppBadge(); }).then(function () {
  report('badge', {step: 'cleared'});
}, function (e) { report('badge', {step: 'failed', message: String(e)}); });
</script>"""


class Badge(TrayTest):
    def test_the_count_reaches_the_launcher_entry_and_the_tray_tooltip_and_clears(self):
        dock = TrayHost(self.desktop, HOST)
        self.addCleanup(dock.stop)
        tray = self.host()
        self.site.route("/", body=BADGE_PAGE, type="text/html")
        self.client().start()
        tray.next_event("registered")

        def tooltip():
            return tray.command("properties")["ToolTip"]["title"]

        update = dock.next_event("launcher", 30)
        self.assertEqual(update["app_uri"], "application://com.quillon.desktop.desktop")
        self.assertEqual(update["properties"], {"count": 3, "count-visible": True})
        wait_for(lambda: tooltip() == "Quillon (3)", 15, what="the tray's tooltip to show the count")
        self.assertEqual(page_report(self.site, "badge")["step"], "set")

        self.site.visit("/clear-badge")
        update = dock.next_event("launcher", 30)
        self.assertEqual(update["properties"], {"count": 0, "count-visible": False})
        wait_for(lambda: tooltip() == "Quillon", 15, what="the tray's tooltip to drop the count")
        page_report(self.site, "badge", step="cleared")


if __name__ == "__main__":
    unittest.main()
