"""Ctrl+P in the real client: the print dialog the page's own print() opens,
over the window, and the page as it was once the dialog is dismissed."""
import unittest

from harness import E2ETest, wait_for

HTML = "text/html; charset=utf-8"

# Reports its keys and its editor's text, and counts its loads in the
# session's storage, so a page loaded anew would say so.
PAGE = """<!doctype html><html><head><meta charset="utf-8"><script src="/report.js"></script>
<title>Printing</title></head><body><h1>Printing</h1>
<textarea id="editor" style="position:absolute;left:40px;top:80px;width:300px;height:80px"></textarea>
<script>
var loads = Number(sessionStorage.getItem('loads') || 0) + 1;
sessionStorage.setItem('loads', String(loads));
var editor = document.getElementById('editor');
addEventListener('keydown', function (e) { __fixtureReport('key', {key: e.key, ctrl: e.ctrlKey}); });
editor.addEventListener('focus', function () { __fixtureReport('editor-focus', {}); });
editor.addEventListener('input', function () {
  __fixtureReport('text', {value: editor.value, loads: loads});
});
</script></body></html>"""


class Print(E2ETest):
    def key(self, *keys):
        self.desktop.x("xdotool", "key", "--delay", "80", *keys)

    def visible(self, client):
        out = self.desktop.x("xdotool", "search", "--onlyvisible", "--pid", str(client.proc.pid), check=False)
        return [int(w) for w in out.split()]

    def transient_for(self, win):
        out = self.desktop.x("xprop", "-id", str(win), "WM_TRANSIENT_FOR", check=False)
        return int(out.split("#")[-1].strip(), 16) if "window id #" in out else None

    def open_page(self):
        self.site.route("/", body=PAGE, type=HTML)
        since = len(self.site.reports())
        client = self.client().start()
        win = client.window()
        self.site.wait_report(lambda r: r["kind"] == "load" and r in self.site.reports(since), 30, "the page")
        self.desktop.x("xdotool", "windowactivate", str(win), check=False)
        wait_for(lambda: self.desktop.active_window() == win, 10, what="the window to be active")
        return client, win

    def dialog_over(self, client, win, before):
        return wait_for(lambda: [w for w in self.visible(client) if w not in before and self.transient_for(w) == win],
                        30, what="the print dialog over the window")[0]

    def test_ctrl_p_opens_the_print_dialog_over_the_window_and_escape_leaves_the_page_as_it_was(self):
        client, win = self.open_page()
        client.click_page(win, 190, 120)
        self.site.wait_report(lambda r: r["kind"] == "editor-focus", 20, "the editor focused")
        self.key("a")
        self.site.wait_report(lambda r: r["kind"] == "text" and r["value"] == "a", 20, "the typed text")
        before = set(self.visible(client))

        since = len(self.site.reports())
        self.key("ctrl+p")
        dialog = self.dialog_over(client, win, before)
        self.assertIn("_NET_WM_WINDOW_TYPE_DIALOG",
                      self.desktop.x("xprop", "-id", str(dialog), "_NET_WM_WINDOW_TYPE", check=False))
        wait_for(lambda: self.desktop.active_window() == dialog, 10, what="the dialog to take the keys")
        # The window took the key for itself: the page never saw it.
        self.assertFalse([r for r in self.site.reports(since) if r["kind"] == "key" and r["key"].lower() == "p"])

        self.key("Escape")
        wait_for(lambda: dialog not in self.visible(client), 20, what="the dialog to close")
        wait_for(lambda: self.desktop.active_window() == win, 10, what="the window to be active again")
        # The same document, its editor still focused and holding its text.
        self.key("b")
        typed = self.site.wait_report(lambda r: r["kind"] == "text" and r["value"] == "ab", 20, "the text typed after")
        self.assertEqual(typed["loads"], 1)
        self.assertFalse([r for r in self.site.reports(since) if r["kind"] == "load"])
        self.assertEqual(client.proc.poll(), None)


if __name__ == "__main__":
    unittest.main()
