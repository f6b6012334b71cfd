"""The main window gets back on its feet: after its engine processes are
killed, and after a load of the site fails once the splash has handed over."""
import os
import signal
import subprocess
import time
import unittest

from harness import CERTS, SITE_DIR, E2ETest, stop, wait_for
from test_pages import BUTTON_RUN, RETRY_BLUE, Pixels, is_probe, keep_screenshot

PAGE = "/recover/page.html"
HTML = "text/html; charset=utf-8"
WEB_PROCESS = "WebKitWebProcess"
NETWORK_PROCESS = "WebKitNetworkProcess"


def engine_processes(parent, name):
    """Live processes under `parent` that run the engine's `name` program.
    An engine that sandboxes its processes starts them under bubblewrap, so
    they are the client's descendants, not its children."""
    parents, exes = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            exe = os.readlink(f"/proc/{entry}/exe")  # fails for a zombie: it is dead already
        except OSError:
            continue
        parents[int(entry)] = int(stat.rsplit(")", 1)[1].split()[1])
        exes[int(entry)] = os.path.basename(exe)

    def under(pid):
        while pid in parents:
            pid = parents[pid]
            if pid == parent:
                return True
        return False

    return sorted(pid for pid, exe in exes.items() if exe == name and under(pid))


def process_age(pid):
    """Seconds since the process started, or 0 when it has gone."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            started = int(f.read().rsplit(")", 1)[1].split()[19]) / os.sysconf("SC_CLK_TCK")
    except (OSError, ValueError, IndexError):
        return 0
    return time.clock_gettime(time.CLOCK_BOOTTIME) - started


def launched_engine_processes(parent, name):
    """engine_processes(), once the engine has finished starting each of
    them (else nothing). WebKitGTK 6.0 ends the whole client (readPIDFromPeer:
    "Unexpected short read") when a sandboxed process it is still starting,
    such as the one it keeps ready for the next page, dies before reporting
    in; a process two seconds old has long reported in. Nothing but a test
    kills such a process."""
    pids = engine_processes(parent, name)
    return pids if pids and all(process_age(pid) >= 2 for pid in pids) else []


class Recovery(E2ETest):
    def setUp(self):
        super().setUp()
        # No update notices: their blue buttons would look like the panel's.
        for path in ("/download/updates/manifest.json", "/download/client-manifest.json"):
            self.site.route(path, body='{"version": "1.0.0", "mac": {"version": "1.0.0"}, '
                                       '"windows": {"version": "1.0.0"}}')

    def start(self, root=PAGE):
        """The client, led from the site root to `root`."""
        if root is not None:
            self.site.route("/", status=302, body="", type="text/plain", headers={"Location": root})
        client = self.client()
        client.install_browser()
        client.start()
        return client, client.window()

    def kill(self, client, name):
        """SIGKILLs every `name` process of the client that the engine has
        finished starting, once there is one."""
        pids = wait_for(lambda: launched_engine_processes(client.proc.pid, name), 20, what=f"a {name}")
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        return pids

    def recovered(self, client, seen, **match):
        """Waits for a load of the recovery page not in `seen` (tokens) and
        checks that it has the whole chain: the page API, the client's
        scripts and the navigation policy."""
        def fresh(r):
            return (r["kind"] == "recover" and r["token"] not in seen
                    and all(r.get(k) == v for k, v in match.items()))
        try:
            report = self.site.wait_report(fresh, 30, "the recovery page to load again")
        except AssertionError as e:
            # Say what became of the client, if it ended.
            if client.proc.poll() is not None:
                raise AssertionError(f"{e}; the client ended ({client.proc.returncode}): "
                                     f"{client.stderr()[-2000:]}") from None
            raise
        self.assertEqual(report["bridge"], {"ok": "Quillon"})
        self.assertEqual(report["version"], "1.0.1")
        self.assertTrue(report["tweaked"], "the page script ran")
        client.click_page(client.window(), *report["rects"]["out"])
        wait_for(lambda: f"https://example.com/recovered/{report['token']}" in client.opened_urls(), 15,
                 what="the outside address in the browser")
        seen.add(report["token"])
        return report

    def navigations(self, path):
        return [r for r in self.site.requests(path) if not is_probe(r)]

    def panel(self, client, win, timeout=20):
        """The error panel's retry button (its box in window coordinates)."""
        def button():
            pixels = Pixels(self.desktop, client.geometry(win))
            box = pixels.box_of(RETRY_BLUE, BUTTON_RUN)
            return (pixels, box) if box else None
        pixels, box = wait_for(button, timeout, 0.3, "the error panel")
        keep_screenshot(pixels, f"{self.id().split('.')[-1]}.png")
        left, top, right, bottom = box
        # The card sits in the middle of the window.
        self.assertLess(abs((left + right) / 2 - pixels.width / 2), 40, box)
        return box

    def click(self, client, win, x, y):
        """A real click at page coordinates, after a real move there: GTK 4
        sends a click only to a window it has seen the pointer move over,
        and a window that mapped under a pointer left there by an earlier
        test has seen none. (xdotool's --sync waits for the pointer to move,
        so it is never asked to move where it already is.)"""
        left, top, _, _ = client.geometry(win)
        target = (left + x, top + y)
        where = dict(f.split("=", 1) for f in self.desktop.x("xdotool", "getmouselocation", "--shell").split())
        if (int(where["X"]), int(where["Y"])) == target:
            self.desktop.x("xdotool", "mousemove", "--sync", str(target[0] + 1), str(target[1]))
        self.desktop.x("xdotool", "mousemove", "--sync", *map(str, target))
        self.desktop.x("xdotool", "click", "1")

    def retry(self, client, win, box):
        left, top, right, bottom = box
        self.click(client, win, (left + right) // 2, (top + bottom) // 2)


class EngineProcessDeath(Recovery):
    def test_a_site_page_comes_back_each_time_its_web_process_is_killed(self):
        client, win = self.start()
        seen = set()
        first = self.recovered(client, seen)
        # Every reload finished, so none of the deaths counts towards the
        # fallback: the page itself comes back each time.
        for _ in range(3):
            before = self.kill(client, WEB_PROCESS)
            report = self.recovered(client, seen)
            self.assertEqual(report["historyLength"], first["historyLength"], "reloaded, not a new entry")
            self.assertNotEqual(engine_processes(client.proc.pid, WEB_PROCESS), before)
        self.assertEqual(len(self.navigations("/")), 1, "never fell back to the site root")
        # The revived page takes clicks.
        self.click(client, win, *report["rects"]["next"])
        self.recovered(client, seen, search="?from=link")
        self.assertIsNone(client.proc.poll())

    def test_the_splash_starts_again_when_its_web_process_is_killed(self):
        # The first probe hangs, so the splash is on screen, probing.
        self.site.route("/", delay=60, body="", type="text/plain")
        client, win = self.start(root=None)
        wait_for(lambda: [r for r in self.site.requests("/") if is_probe(r)], 20, what="the first probe")
        self.site.route("/", status=302, body="", type="text/plain", headers={"Location": PAGE})
        self.kill(client, WEB_PROCESS)
        self.recovered(client, set())
        self.assertGreaterEqual(len([r for r in self.site.requests("/") if is_probe(r)]), 2)

    def test_the_network_process_can_die_under_a_site_page(self):
        client, win = self.start()
        seen = set()
        report = self.recovered(client, seen)
        since = len(self.site.reports())
        killed = self.kill(client, NETWORK_PROCESS)
        # The page lives on, and its beats reach the site again through a
        # new network process (one beat may have been on its way through the
        # old one); then a click on it leads on.
        wait_for(lambda: len([r for r in self.site.reports(since)
                              if r["kind"] == "beat" and r["token"] == report["token"]]) >= 2, 20, 0.1,
                 "the page's beats through a new network process")
        self.assertNotEqual(engine_processes(client.proc.pid, NETWORK_PROCESS), killed)
        self.click(client, win, *report["rects"]["next"])
        self.recovered(client, seen, search="?from=link")

    def test_the_splash_outlives_its_network_process(self):
        self.site.route("/", delay=60, body="", type="text/plain")
        client, win = self.start(root=None)
        wait_for(lambda: [r for r in self.site.requests("/") if is_probe(r)], 20, what="the first probe")
        self.site.route("/", status=302, body="", type="text/plain", headers={"Location": PAGE})
        self.kill(client, NETWORK_PROCESS)
        self.recovered(client, set())

    def test_three_deaths_within_a_minute_without_a_finished_load_fall_back_then_stop(self):
        # A page that never finishes loading: no death is followed by a
        # successful load.
        self.site.route("/recover/stall", delay=120, body="", type="image/png")
        client, win = self.start(root=PAGE + "?stall")
        seen = set()
        self.recovered(client, seen, search="?stall")
        for _ in range(2):
            self.kill(client, WEB_PROCESS)
            self.recovered(client, seen, search="?stall")
        self.assertEqual(len(self.navigations("/")), 1)
        # The third: the fallback page, which goes to the site root.
        self.kill(client, WEB_PROCESS)
        wait_for(lambda: len(self.navigations("/")) == 2, 20, what="the fallback page's way to the site root")
        self.recovered(client, seen, search="?stall")
        # The fresh start died too: no more reloading, the error panel waits
        # for the user, and its retry goes back to the page.
        self.kill(client, WEB_PROCESS)
        box = self.panel(client, win)
        self.assertEqual(len(self.navigations("/")), 2)
        self.retry(client, win, box)
        self.recovered(client, seen, search="?stall")


class LoadFailure(Recovery):
    def fail_then_retry(self, link, break_it, mend_it):
        """Breaks the address behind `link`, follows it, waits for the panel,
        mends the address and retries."""
        client, win = self.start()
        seen = set()
        report = self.recovered(client, seen)
        break_it()
        self.click(client, win, *report["rects"][link])
        box = self.panel(client, win)
        mend_it()
        self.retry(client, win, box)
        return client, seen

    def test_a_dropped_connection_shows_the_panel_and_retry_loads_that_address(self):
        drop = "/recover/drop"
        client, seen = self.fail_then_retry(
            "drop", lambda: self.site.route(drop, drop=True),
            lambda: self.site.route(drop, status=302, body="", type="text/plain",
                                    headers={"Location": PAGE + "?from=drop"}))
        self.recovered(client, seen, search="?from=drop")

    def test_a_redirect_loop_shows_the_panel_and_retry_loads_that_address(self):
        loop = "/recover/loop"
        client, seen = self.fail_then_retry(
            "loop", lambda: self.site.route(loop, status=302, body="", type="text/plain",
                                            headers={"Location": loop}),
            lambda: self.site.route(loop, status=302, body="", type="text/plain",
                                    headers={"Location": PAGE + "?from=loop"}))
        self.recovered(client, seen, search="?from=loop")

    def test_a_certificate_gone_bad_shows_the_panel_and_retry_loads_that_address(self):
        bad = {}

        def break_it():
            self.site.stop()
            bad["proc"] = subprocess.Popen(
                ["python3", str(SITE_DIR / "server.py"), "--cert", str(CERTS / "self.pem"),
                 "--key", str(CERTS / "self.key"), "--port", "443"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(stop, bad["proc"])
            wait_for(self.site._listening, 10, what="the server with the bad certificate")

        def mend_it():
            stop(bad["proc"])
            self.site.start()

        client, seen = self.fail_then_retry("next", break_it, mend_it)
        self.recovered(client, seen, search="?from=link")

    def test_a_site_root_that_leaves_the_site_shows_the_panel(self):
        away = "https://127.0.0.1/elsewhere"
        client, win = self.start(root=away)
        wait_for(lambda: away in client.opened_urls(), 20, what="the outside address in the browser")
        box = self.panel(client, win)
        self.site.route("/", status=302, body="", type="text/plain", headers={"Location": PAGE})
        self.retry(client, win, box)
        self.recovered(client, set())

    def test_a_navigation_replaced_by_another_shows_no_panel(self):
        self.site.route("/recover/slow", delay=30, body="", type="text/plain")
        self.site.route("/recover/replace.html", type=HTML, body=(
            '<!doctype html><meta charset="utf-8"><title>Replace</title><script>'
            'addEventListener("load", function () {'
            '  location.href = "/recover/slow";'
            '  setTimeout(function () { location.href = "%s?from=replaced"; }, 300);'
            '});</script>' % PAGE))
        client, win = self.start(root="/recover/replace.html")
        report = self.recovered(client, set(), search="?from=replaced")
        # The page stays: it keeps beating, and nothing else loads.
        wait_for(lambda: len([r for r in self.site.reports() if r["kind"] == "beat"
                              and r["token"] == report["token"] and r["beat"] >= 5]), 10,
                 what="the page to keep beating")
        self.assertEqual([r["token"] for r in self.site.reports() if r["kind"] == "recover"], [report["token"]])


if __name__ == "__main__":
    unittest.main()
