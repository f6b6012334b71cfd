"""The find bar in the real client: a row of its own above the page, which
hides nothing of the page, and parts a screen reader can name."""
import json
import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

from harness import BACKEND, E2ETest, run, stop, wait_for

MANIFEST = "/download/updates/manifest.json"
HTML = "text/html; charset=utf-8"
READ_A11Y = Path(__file__).with_name("read_a11y.py")
# The docs' screenshot of the bar is kept when this names a file.
SHOT = os.environ.get("QUILLON_FIND_BAR_SHOT")

# Four matches of "needle", all near the top of the page, where a bar laid
# over the page would cover them. The page reports its height, where the
# banner is and where each match is, whenever its size or selection changes.
PAGE = """<!doctype html><html><head><meta charset="utf-8"><script src="/report.js"></script>
<title>Finding</title><style>body{margin:0;font:16px/1.5 sans-serif}h1{margin:0;padding:4px 8px;font-size:20px}
p{margin:0;padding:0 8px}</style></head><body><h1>needle at the top</h1>
<p>A needle, then another needle, and the last needle.</p><script>
function rects() {
  var out = [], walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (var node; (node = walker.nextNode());) {
    if (node.parentNode.nodeName === 'SCRIPT' || node.parentNode.nodeName === 'STYLE') continue;
    var re = /needle/gi, m;
    while ((m = re.exec(node.data))) {
      var range = document.createRange();
      range.setStart(node, m.index);
      range.setEnd(node, m.index + 6);
      var r = range.getBoundingClientRect();
      out.push({top: r.top, bottom: r.bottom});
    }
  }
  return out;
}
function layout(why) {
  var banner = document.getElementById('ql-update-banner');
  var b = banner ? banner.getBoundingClientRect() : null;
  __fixtureReport('layout', {
    why: why, innerHeight: innerHeight, innerWidth: innerWidth, scrollY: scrollY,
    selection: String(getSelection()), matches: rects(),
    banner: b && {left: b.left, top: b.top, width: b.width, height: b.height,
                  background: getComputedStyle(banner).backgroundColor},
  });
}
addEventListener('resize', function () { layout('resize'); });
document.addEventListener('selectionchange', function () { layout('selection'); });
new MutationObserver(function () {
  if (document.getElementById('ql-update-banner')) layout('banner');
}).observe(document.body, {childList: true});
</script></body></html>"""


def pixel(png, x, y):
    """The (r, g, b) of one pixel of a screenshot."""
    out = run("convert", str(png), "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-", timeout=60).stdout
    found = re.search(r"\((\d+),(\d+),(\d+)", out.splitlines()[-1])
    return tuple(int(v) for v in found.groups())


def rgb(css):
    return tuple(int(v) for v in re.findall(r"\d+", css)[:3])


class FindBar(E2ETest):
    def start(self, env=None):
        self.site.route("/", body=PAGE, type=HTML)
        self.site.route(MANIFEST, body=json.dumps({"version": "1.0.2"}), type="application/json")
        client = self.client(env=env)
        # The bar opens in one step, without the toolkit's slide, so that
        # the page's first new size is the size it keeps.
        for toolkit in ("gtk-3.0", "gtk-4.0"):
            settings = client.home / ".config" / toolkit
            settings.mkdir(parents=True, exist_ok=True)
            (settings / "settings.ini").write_text("[Settings]\ngtk-enable-animations=false\n")
        client.install_browser()
        client.start()
        win = client.window()
        self.desktop.x("xdotool", "windowactivate", str(win), check=False)
        wait_for(lambda: self.desktop.active_window() == win, 10, what="the window to be active")
        return client, win

    def layout(self, since, predicate, what):
        return wait_for(lambda: next((r for r in self.site.reports(since)
                                      if r["kind"] == "layout" and predicate(r)), None), 20, 0.1, what)

    def key(self, *keys):
        self.desktop.x("xdotool", "key", "--delay", "80", *keys)

    def test_bar_takes_its_own_row_above_the_page_and_gives_it_back(self):
        client, win = self.start()
        closed = self.layout(0, lambda r: r["banner"], "the banner in the page")
        left, top, width, height = client.geometry(win)
        # Closed, the bar takes no room: the page has the whole window.
        self.assertEqual(closed["innerHeight"], height)

        since = len(self.site.reports())
        self.key("ctrl+f")
        opened = self.layout(since, lambda r: r["innerHeight"] < closed["innerHeight"], "the page made shorter")
        bar = closed["innerHeight"] - opened["innerHeight"]
        self.assertGreater(bar, 20)  # a row with an entry in it
        self.desktop.x("xdotool", "type", "--delay", "80", "needle")
        found = self.layout(since, lambda r: r["selection"].lower() == "needle", "a match selected")
        self.assertEqual(found["innerHeight"], opened["innerHeight"])
        self.assertEqual(found["scrollY"], 0)
        # Every match is inside the page that shows, none under the bar.
        self.assertEqual(len(found["matches"]), 4)
        for match in found["matches"]:
            self.assertGreaterEqual(match["top"], 0, found["matches"])
            self.assertLessEqual(match["bottom"], found["innerHeight"], found["matches"])

        # On screen the page starts below the bar: the banner is drawn a
        # bar's height further down than its place in the page.
        shot = Path(tempfile.mkdtemp(prefix="quillon-find-")) / "find-bar.png"
        self.desktop.screenshot(shot)
        if SHOT:
            run("convert", str(shot), "-crop", f"{width}x{height}+{left}+{top}", "+repage", SHOT, timeout=60)
        banner = found["banner"]
        x = left + round(banner["left"]) + 6
        y = top + bar + round(banner["top"] + banner["height"] / 2)
        colour = rgb(banner["background"])
        self.assertTrue(all(abs(a - b) <= 8 for a, b in zip(pixel(shot, x, y), colour)),
                        (pixel(shot, x, y), colour))
        # Above the banner's edge is the bar's row, not the banner.
        above = pixel(shot, x, top + bar // 2)
        self.assertFalse(all(abs(a - b) <= 8 for a, b in zip(above, colour)), above)

        # Closed again, the page has its whole height back.
        since = len(self.site.reports())
        self.key("Escape")
        self.layout(since, lambda r: r["innerHeight"] == closed["innerHeight"], "the page's height back")


class FindBarAccessibility(E2ETest):
    """Read over AT-SPI as a screen reader reads it: the test turns on the
    accessibility bus, which the harness otherwise keeps off."""

    def accessibility_bus(self):
        # Its socket goes in the runtime folder, named after the display:
        # without one of its own, desktops side by side on this machine
        # would take each other's.
        runtime = tempfile.mkdtemp(prefix="quillon-a11y-")
        self.addCleanup(shutil.rmtree, runtime, True)
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    env=self.desktop.env(XDG_RUNTIME_DIR=runtime), start_new_session=True,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def end():
            # The bus it started is in its process group.
            try:
                os.killpg(launcher.pid, 15)
            except ProcessLookupError:
                pass
            stop(launcher)
        self.addCleanup(end)
        # Asked whether the bus has its name, not for its address: a call to
        # the name would have the session bus start the system's launcher
        # meanwhile, whose socket in the home every desktop here shares.
        ask = ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
               "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"]
        wait_for(lambda: "boolean true" in run(*ask, env=self.desktop.env(), check=False).stdout, 30,
                 what="the accessibility bus")

    def tree(self, pid):
        out = run("/usr/bin/python3", str(READ_A11Y), str(pid), env=self.desktop.env(), check=False, timeout=60)
        if out.returncode != 0:
            self.reader_said = out.stderr.strip()  # for the failure's message
            return []
        return json.loads(out.stdout)

    def test_parts_are_named_in_chinese(self):
        self.accessibility_bus()
        self.site.route("/", body=PAGE, type=HTML)
        client = self.client(env={"NO_AT_BRIDGE": "0", "GTK_A11Y": "atspi"})
        client.install_browser()
        client.start()
        win = client.window()
        self.desktop.x("xdotool", "windowactivate", str(win), check=False)
        wait_for(lambda: self.desktop.active_window() == win, 10, what="the window to be active")
        self.site.wait_report(lambda r: r["kind"] == "load", what="the page")
        self.desktop.x("xdotool", "key", "ctrl+f")
        self.desktop.x("xdotool", "type", "--delay", "80", "needle")
        want = {"查找", "上一处匹配", "下一处匹配", "关闭查找", "4 处匹配"}
        seen = []
        self.reader_said = ""

        def named():
            seen[:] = self.tree(client.proc.pid)
            return want <= {n["name"] for n in seen}
        try:
            wait_for(named, 30, 0.5, "the find bar's parts named")
        except AssertionError as e:
            raise AssertionError(f"{e}; read: {[(n['role'], n['name']) for n in seen]}; "
                                 f"the reader said: {self.reader_said!r}") from None
        tree = seen
        roles = {n["name"]: n["role"] for n in tree}
        for name in ("上一处匹配", "下一处匹配", "关闭查找"):
            self.assertEqual(roles[name], "push button", tree)
        self.assertIn(roles["查找"], ("text", "entry"), tree)
        # No part of the bar is read out by its class name.
        classes = {"GtkSearchBar", "GtkSearchEntry", "GtkImage", "GtkLabel", "GtkButton", "GtkBox"}
        self.assertFalse([n for n in tree if n["name"] in classes], tree)
