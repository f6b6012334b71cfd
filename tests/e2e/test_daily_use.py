"""Daily use in the window with real keys and mouse buttons (XTEST): editing
keys stay with the page, history and reload keys, find in page, zoom."""
import glob
import shutil
import signal
import tempfile
import unittest
from pathlib import Path

from harness import BACKEND, E2ETest, run, wait_for

SMOOTH_SCROLL = Path(__file__).with_name("smooth_scroll.c")

DAILY = "/daily.html"
# Where Debian's fcitx5 frontends put each toolkit's input-method module.
FCITX_MODULES = {
    "gtk3": "/usr/lib/*/gtk-3.0/3.0.0/immodules/im-fcitx5.so",
    "gtk4": "/usr/lib/*/gtk-4.0/4.0.0/immodules/libim-fcitx5.so",
}


class DailyUse(E2ETest):
    def open_daily(self, env=None, query=""):
        self.site.route("/", status=302, body="", type="text/plain", headers={"Location": DAILY + query})
        client = self.client(env=env)
        client.install_browser()
        client.start()
        win = client.window()
        page = self.site.wait_report(lambda r: r["kind"] == "daily", what="the daily page")
        # Keys go to the active window: make it active and wait until it is.
        self.desktop.x("xdotool", "windowactivate", str(win), check=False)
        wait_for(lambda: self.desktop.active_window() == win, 10, what="the window to be active")
        return client, win, page

    def key(self, *keys):
        self.desktop.x("xdotool", "key", "--delay", "80", *keys)

    def type(self, text):
        self.desktop.x("xdotool", "type", "--delay", "80", text)

    def since(self):
        return len(self.site.reports())

    def wait(self, since, predicate, what):
        try:
            return wait_for(lambda: next((r for r in self.site.reports(since) if predicate(r)), None), 15, 0.1, what)
        except AssertionError as e:
            raise AssertionError(f"{e}; the page reported {self.site.reports(since)}") from None

    def all_made_up_to(self, seq):
        """Every report the daily page made up to its number `seq`, once all
        of them have reached the site (they travel apart and may come in
        any order)."""
        def made():
            got = {r["seq"]: r for r in self.site.reports() if r["path"] == DAILY and not r["frame"]}
            return [got[n] for n in range(1, seq + 1)] if all(n in got for n in range(1, seq + 1)) else None
        return wait_for(made, 15, 0.1, f"the page's reports up to number {seq}")

    def focus_editor(self, client, win, page):
        since = self.since()
        client.click_page(win, *page["rects"]["editor"])
        self.wait(since, lambda r: r["kind"] == "editor-focus", "the editor focused")

    def context_menu(self, client, win, x, y):
        """Right-clicks at page coordinates and waits for the menu to be on screen."""
        def shown():
            out = self.desktop.x("xdotool", "search", "--onlyvisible", "--pid", str(client.proc.pid), check=False)
            return [int(w) for w in out.split() if int(w) != win]
        before = shown()
        client.click_page(win, x, y, button=3)
        wait_for(lambda: [w for w in shown() if w not in before], 10, what="the context menu")

    def test_editing_keys_reach_the_editor_and_undo_works(self):
        client, win, page = self.open_daily()
        self.focus_editor(client, win, page)
        self.type("hello")
        self.wait(0, lambda r: r["kind"] == "text" and r["value"] == "hello", "the typed text")
        since = self.since()
        self.key("ctrl+z")
        self.wait(since, lambda r: r["kind"] == "text" and r["value"] == "", "the typing undone")
        since = self.since()
        self.key("ctrl+shift+z")
        self.wait(since, lambda r: r["kind"] == "text" and r["value"] == "hello", "the typing redone")
        # Ctrl+H is the editor's (backspace in many editors), never the window's.
        since = self.since()
        self.key("ctrl+h")
        self.wait(since, lambda r: r["kind"] == "key" and r["key"] == "h" and r["ctrl"], "Ctrl+H in the page")
        since = self.since()
        self.key("ctrl+m")
        self.wait(since, lambda r: r["kind"] == "key" and r["key"] == "m" and r["ctrl"], "Ctrl+M in the page")
        self.assertNotIn("_NET_WM_STATE_HIDDEN", client.wm_state(win))
        # An editor that prevents Ctrl+Z's default keeps its text: the
        # client's undo comes only after the page left the key unhandled.
        since = self.since()
        client.click_page(win, *page["rects"]["own-undo"])
        self.wait(since, lambda r: r["kind"] == "own-undo-focus", "the second editor focused")
        self.type("ab")
        self.key("ctrl+z")
        self.type("c")
        self.wait(since, lambda r: r["kind"] == "own-text" and r["value"] == "abc", "the text kept through Ctrl+Z")

    def test_a_misspelled_word_gets_suggestions_in_the_users_language(self):
        client, win, page = self.open_daily(env={"LANG": "en_US.UTF-8", "LANGUAGE": "en_US"})
        self.focus_editor(client, win, page)
        self.type("recieve ")
        self.wait(0, lambda r: r["kind"] == "text" and r["value"] == "recieve ", "the typed text")
        # The word sits at the editor's top left (the fixture places the editor
        # at 40,40); its context menu opens with the spelling guesses first.
        self.context_menu(client, win, 60, 50)
        since = self.since()
        self.key("Down", "Return")
        self.wait(since, lambda r: r["kind"] == "text" and r["value"] == "receive ", "the guess taken")

    def test_open_link_in_new_window_is_routed_as_a_new_window_link(self):
        client, win, page = self.open_daily()
        # The link menu: Open Link, Open Link in New Window, Download Linked File, ...
        for link in ("away", "next"):
            self.context_menu(client, win, *page["rects"][link])
            self.key("Down", "Down", "Return")
            if link == "away":
                wait_for(lambda: client.opened_urls() == ["https://example.com/from-menu"], 10,
                         what="the other site in the browser")
        self.wait(0, lambda r: r["kind"] == "load" and r["path"] == "/other.html", "the site page in the window")
        self.assertEqual(client.opened_urls(), ["https://example.com/from-menu"])

    def test_full_screen_and_close_window_keys(self):
        client, win, page = self.open_daily()
        self.key("F11")
        wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" in client.wm_state(win), 10, what="full screen")
        self.key("F11")
        wait_for(lambda: "_NET_WM_STATE_FULLSCREEN" not in client.wm_state(win), 10, what="full screen left")
        self.key("ctrl+w")
        self.assertEqual(client.wait(15), 0)

    def test_history_and_reload_from_keys_and_mouse_buttons(self):
        client, win, page = self.open_daily()
        client.click_page(win, *page["rects"]["next"])
        self.wait(0, lambda r: r["kind"] == "load" and r["path"] == "/other.html", "the other page")
        for back, forward in ((("key", "alt+Left"), ("key", "alt+Right")),
                              (("key", "XF86Back"), ("key", "XF86Forward")),
                              (("click", "8"), ("click", "9"))):
            since = self.since()
            self.desktop.x("xdotool", *back)
            self.wait(since, lambda r: r["kind"] == "load" and r["path"] == DAILY, f"back by {back}")
            since = self.since()
            self.desktop.x("xdotool", *forward)
            self.wait(since, lambda r: r["kind"] == "load" and r["path"] == "/other.html", f"forward by {forward}")
        for keys in ("F5", "ctrl+r"):
            since = self.since()
            self.key(keys)
            self.wait(since, lambda r: r["kind"] == "load" and r["path"] == "/other.html", f"a reload by {keys}")
        # A reload that bypasses the cache says so to the server.
        before = len(self.site.requests("/other.html"))
        self.key("ctrl+shift+r")
        wait_for(lambda: len(self.site.requests("/other.html")) > before, 10, what="the hard reload")
        hard = self.site.requests("/other.html")[-1]["headers"]
        self.assertIn("no-cache", hard.get("cache-control", "") + hard.get("pragma", ""))
        self.assertEqual(client.opened_urls(), [])

    def test_find_in_page(self):
        # Typed as on a desktop that runs fcitx5, whose toolkit module marks
        # the presses it passes on, and through whose hands the page's
        # unhandled keys come back to the window.
        self.assertTrue(glob.glob(FCITX_MODULES[BACKEND]),
                        "fcitx5's toolkit module (tools/install-deps installs it)")
        client, win, page = self.open_daily(query="?slow-keys", env={"GTK_IM_MODULE": "fcitx"})
        client.click_page(win, 600, 600)  # the page, not the editor
        since = self.since()
        self.key("ctrl+f")
        # The bar takes the focus from the page.
        blur = self.wait(since, lambda r: r["kind"] == "blur", "the page losing focus to the bar")
        # In any case: the page says "needle".
        self.type("NeeDle")
        # Incremental: the first match is selected as the word is typed.
        text = "The first haystack, then the needle, then a second needle, and a third needle here."
        first = text.find("needle")
        second = text.find("needle", first + 1)
        self.wait(since, lambda r: r["kind"] == "selection" and r["text"] == "needle" and r["offset"] == first,
                  "the first match selected")
        for key, offset in (("Return", second), ("shift+Return", first)):
            since_key = self.since()
            self.key(key)
            last = self.wait(since_key, lambda r: r["kind"] == "selection" and r["text"] == "needle" and
                             r["offset"] == offset, f"the match at {offset} after {key}")
        # Neither the shortcut nor the bar's typing went to the page: of all
        # the page reported up to the last match (every one of them in, by
        # its number), no key but the Ctrl that came before the F.
        made = self.all_made_up_to(last["seq"])
        self.assertEqual([r["key"] for r in made if r["kind"] == "key"], ["Control"])
        # Escape closes the bar and gives the page its focus again.
        since = self.since()
        self.key("Escape")
        # Made after the bar took the focus: not a report of earlier that
        # only now reached the server.
        self.wait(since, lambda r: r["kind"] == "focus" and r["seq"] > blur["seq"], "the page focused again")
        # And the next key is the page's again.
        since = self.since()
        self.type("k")
        self.wait(since, lambda r: r["kind"] == "key" and r["key"] == "k", "a key in the page after Escape")

    def width_now(self):
        """The page's width in CSS pixels once whatever was sent to the
        window before has been done: a key the page reports, with it."""
        since = self.since()
        self.key("w")
        return self.wait(since, lambda r: r["kind"] == "key" and r["key"] == "w", "the page's width")["innerWidth"]

    def test_zoom_by_keys_and_wheel_and_back_to_normal(self):
        client, win, page = self.open_daily()
        normal = page["innerWidth"]

        def width_after(*action):
            self.desktop.x("xdotool", *action)
            return self.width_now()

        bigger = width_after("key", "ctrl+plus")
        self.assertLess(bigger, normal)
        bigger2 = width_after("key", "ctrl+equal")
        self.assertLess(bigger2, bigger)
        self.assertEqual(width_after("key", "ctrl+0"), normal)
        self.assertGreater(width_after("key", "ctrl+minus"), normal)
        self.assertEqual(width_after("key", "ctrl+0"), normal)
        # One notch of a wheel that scrolls in notches only (xdotool's, as a
        # VNC viewer's), one step.
        left, top, w, h = client.geometry(win)
        self.desktop.move_pointer(left + 600, top + 600)
        self.assertEqual(width_after("keydown", "ctrl", "click", "4", "keyup", "ctrl"), bigger)
        self.assertEqual(width_after("keydown", "ctrl", "click", "5", "keyup", "ctrl"), normal)

    @unittest.skipUnless(BACKEND == "gtk3", "GTK 4 gives the window every wheel and touchpad as one kind of scroll, "
                                            "which the notch case above takes")
    def test_smooth_scrolling_zooms_by_whole_steps_carrying_fractions(self):
        """The way real wheels and touchpads reach GTK 3 (see
        smooth_scroll.c), with Ctrl held: two half notches make one step,
        and a notch and a half back make one step and leave a half over."""
        build = Path(tempfile.mkdtemp(prefix="quillon-scroll-"))
        self.addCleanup(shutil.rmtree, build, True)
        preload = build / "scroll.so"
        flags = run("pkg-config", "--cflags", "--libs", "gtk+-3.0", timeout=60).stdout.split()
        run("cc", "-shared", "-fPIC", "-o", str(preload), str(SMOOTH_SCROLL), *flags, timeout=300)
        steps = {}
        delta = build / "dy"

        def scroll(client, dy):
            delta.write_text(str(dy))
            before = client.stderr().count("smooth_scroll: put")
            client.proc.send_signal(signal.SIGUSR2)
            wait_for(lambda: client.stderr().count("smooth_scroll: put") > before, 15, what="the scroll put")

        client, win, page = self.open_daily(env={"LD_PRELOAD": str(preload), "QUILLON_TEST_SCROLL_FILE": str(delta)})
        wait_for(lambda: "smooth_scroll: ready" in client.stderr(), 15, what="the scroll helper")
        normal = page["innerWidth"]
        self.key("ctrl+plus")
        steps[1] = self.width_now()
        self.key("ctrl+plus")
        steps[2] = self.width_now()
        self.key("ctrl+0")
        self.assertEqual(self.width_now(), normal)
        for dy in (-0.5, -0.5):
            scroll(client, dy)
        self.assertEqual(self.width_now(), steps[1])
        scroll(client, -1.0)
        self.assertEqual(self.width_now(), steps[2])
        scroll(client, 1.5)
        self.assertEqual(self.width_now(), steps[1])
        # The half left over, and a half more, make the step back to normal.
        scroll(client, 0.5)
        self.assertEqual(self.width_now(), normal)


if __name__ == "__main__":
    unittest.main()
