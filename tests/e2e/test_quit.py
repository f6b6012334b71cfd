"""Quitting always works: every way of asking ends the run with status 0 and
its clean-up (the single-instance socket file removed), whatever dialog a
page has opened, and whenever a signal comes, from the first moment the
process can take one."""
import contextlib
import os
import resource
import signal
import subprocess
import unittest
from pathlib import Path

from harness import BIN, SOCKET_PATH, Client, wait_for
from test_tray import QUIT, TrayHost, TrayTest

# A page that prints again the moment its print dialog is answered: the
# dialog stays up for as long as the page does.
PRINT_LOOP = """<!doctype html><html><head><meta charset="utf-8"><script src="/report.js"></script>
<title>Print</title></head><body>to print<script>
addEventListener('load', () => setTimeout(() => { for (;;) print() }, 300));
</script></body></html>"""
# The same, telling the site each time print() returns; synchronously, as
# the loop never lets the page's own requests go.
PRINT_LOOP_COUNTED = """<!doctype html><html><head><meta charset="utf-8"><script src="/report.js"></script>
<title>Print</title></head><body>to print<script>
addEventListener('load', () => setTimeout(() => {
  for (let n = 1; ; n++) {
    print();
    const x = new XMLHttpRequest();
    x.open('POST', '/__test/report', false);
    x.send(JSON.stringify({ kind: 'print returned', path: location.pathname, frame: false, n: n }));
  }
}, 300));
</script></body></html>"""
ALERT_LOOP = """<!doctype html><html><head><meta charset="utf-8"><script src="/report.js"></script>
<title>Alert</title><style>html, body { margin: 0; height: 100%; background: #00ff00 }</style></head><body><script>
addEventListener('load', () => setTimeout(() => { for (;;) alert('again') }, 300));
</script></body></html>"""
FILE_INPUT = """<!doctype html><html><head><meta charset="utf-8"><script src="/report.js"></script>
<title>Upload</title><style>input { position: fixed; left: 0; top: 0; width: 600px; height: 400px }</style>
</head><body><input type="file"></body></html>"""

DIALOGS = ("print", "file chooser", "alert")
WAYS = ("SIGTERM", "tray quit", "quit shortcut", "window closed")
# Quitting ends the run within a second; the bound leaves room for a loaded
# machine, and is about ending at all, not about how fast.
BOUND = 5


def signal_state(pid):
    """{field: set of signal numbers} for SigBlk, SigIgn and SigCgt of a process."""
    fields = {}
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        name, _, value = line.partition(":")
        if name in ("SigBlk", "SigIgn", "SigCgt"):
            mask = int(value, 16)
            fields[name] = {n for n in range(1, 65) if mask >> (n - 1) & 1}
    return fields


class QuitTest(TrayTest):
    @contextlib.contextmanager
    def one_run(self, client, host=None):
        """One case of a table: whatever it asserts, its client is gone
        after it, or it would take every later launch."""
        try:
            yield
        finally:
            client.kill()
            if host:
                host.stop()
            if os.path.lexists(SOCKET_PATH):
                os.unlink(SOCKET_PATH)

    def assert_ended_cleanly(self, client, how):
        try:
            status = client.wait(BOUND)
        except subprocess.TimeoutExpired:
            self.fail(f"still running {BOUND}s after {how}")
        self.assertEqual(status, 0, how)
        self.assertFalse(os.path.lexists(SOCKET_PATH), f"the socket file after {how}")


class QuitOverDialogs(QuitTest):
    def other_windows(self, client, main):
        out = self.desktop.x("xdotool", "search", "--onlyvisible", "--pid", str(client.proc.pid), check=False)
        return [int(w) for w in out.split() if int(w) != main]

    def centre_is_light(self, client, win):
        # The page is green; the engine draws its alert over the middle of
        # the page in the theme's light colours.
        _, _, w, h = client.geometry(win)
        out = self.desktop.x("import", "-window", str(win), "-crop", f"1x1+{w // 2}+{h // 2}", "-depth", "8",
                             "txt:-", check=False)
        rgb = out.splitlines()[-1].split("(")[1].split(")")[0].split(",")[:3] if "(" in out else ["0"] * 3
        return all(float(c) > 200 for c in rgb)

    def open_dialog(self, client, win, dialog):
        """Returns once the dialog is on the screen (its window mapped and
        active, or drawn over the page)."""
        if dialog == "alert":
            wait_for(lambda: self.centre_is_light(client, win), 20, what="the alert over the page")
            wait_for(lambda: self.desktop.active_window() == win, 10, what="the window with the alert to be active")
            return
        if dialog == "file chooser":
            # Away first: xdotool waits for a move, and the pointer may
            # already be where the last case clicked.
            self.desktop.x("xdotool", "mousemove", "0", "0")
            client.click_page(win, 300, 200)
        dialog_win = wait_for(lambda: self.other_windows(client, win), 20, what=f"the {dialog} dialog")[0]
        wait_for(lambda: self.desktop.active_window() == dialog_win, 10, what=f"the {dialog} dialog to be active")

    def quit(self, client, win, how, host):
        if how == "SIGTERM":
            client.proc.send_signal(signal.SIGTERM)
        elif how == "tray quit":
            self.assertEqual(host.command("click", label=QUIT), {"ok": True})
        elif how == "quit shortcut":
            # To whichever window has the keyboard: the dialog's own, or the
            # page's for an alert drawn in it.
            self.desktop.x("xdotool", "key", "ctrl+q")
        elif how == "window closed":
            self.desktop.x("wmctrl", "-i", "-c", hex(win))

    def test_every_way_of_quitting_wins_over_every_dialog(self):
        pages = {"print": PRINT_LOOP, "file chooser": FILE_INPUT, "alert": ALERT_LOOP}
        for dialog in DIALOGS:
            for how in WAYS:
                with self.subTest(dialog=dialog, how=how):
                    self.site.reset()
                    self.site.route("/", body=pages[dialog], type="text/html; charset=utf-8")
                    host = self.host() if how == "tray quit" else None
                    client = self.client().start()
                    with self.one_run(client, host):
                        if host:
                            host.next_event("registered")
                        win = client.window()
                        self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/")
                        self.open_dialog(client, win, dialog)
                        self.assertTrue(os.path.lexists(SOCKET_PATH))
                        self.quit(client, win, how, host)
                        self.assert_ended_cleanly(client, f"{how} over the {dialog}")


    def test_a_page_printing_again_at_once_gets_no_dialog_for_a_while_after_a_cancel(self):
        self.site.route("/", body=PRINT_LOOP_COUNTED, type="text/html; charset=utf-8")
        client = self.client().start()
        with self.one_run(client):
            win = client.window()
            self.open_dialog(client, win, "print")
            self.desktop.x("xdotool", "key", "Escape")
            # Had the engine shown the dialog again, the second print()
            # would wait for an answer that nobody gives.
            self.site.wait_report(lambda r: r["kind"] == "print returned" and r["n"] == 2, 20,
                                  "a print() after the cancel to return by itself")
            first = self.site.wait_report(lambda r: r["kind"] == "print returned" and r["n"] == 1)
            self.assertTrue(first)
            client.proc.send_signal(signal.SIGTERM)
            self.assert_ended_cleanly(client, "SIGTERM to a page printing in a loop")


class Signals(QuitTest):
    def start_raw(self, env=None, ignore=()):
        """The client, started as a session or a terminal starts a program."""
        client = self.client(env=env)
        def setup():
            for sig in ignore:
                signal.signal(sig, signal.SIG_IGN)
        client.stderr_file = open(client.stderr_path, "wb")
        client.proc = subprocess.Popen([BIN], env=client.env(), cwd=str(client.home), stdout=subprocess.DEVNULL,
                                       stderr=client.stderr_file, preexec_fn=setup if ignore else None)
        return client

    def reach(self, client, moment):
        pid = client.proc.pid
        if moment == "as its code starts":
            # The first moment the process itself can take a signal: its
            # handler is in place, before anything of the run exists.
            wait_for(lambda: signal.SIGTERM in signal_state(pid)["SigCgt"], 20, 0.001, what="the handler")
        elif moment == "while it builds":
            # The guard holds the socket file; the loop is not running yet.
            wait_for(lambda: os.path.lexists(SOCKET_PATH), 20, 0.001, what="the socket file")
        elif moment == "window mapped":
            client.window()
        elif moment == "page shown":
            client.window()
            self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/")

    def test_each_exit_signal_at_each_moment_ends_the_run_as_quit_does(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            for moment in ("as its code starts", "while it builds", "window mapped", "page shown"):
                with self.subTest(signal=sig.name, moment=moment):
                    self.site.reset()
                    client = self.start_raw()
                    with self.one_run(client):
                        self.reach(client, moment)
                        client.proc.send_signal(sig)
                        self.assert_ended_cleanly(client, f"{sig.name} {moment}")

    def test_a_signal_right_after_exec_leaves_nothing_behind(self):
        # Before the program's own code runs (the dynamic loader still at
        # work) no handler can exist and the default action ends it; nothing
        # of the run exists yet either. From the handler on it is a Quit.
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                client = self.start_raw()
                with self.one_run(client):
                    client.proc.send_signal(sig)
                    try:
                        status = client.wait(BOUND)
                    except subprocess.TimeoutExpired:
                        self.fail(f"still running {BOUND}s after {sig.name}")
                    self.assertIn(status, (0, -sig))
                    self.assertFalse(os.path.lexists(SOCKET_PATH))

    def test_a_signal_the_client_was_started_ignoring_stays_ignored(self):
        # `nohup` (SIGHUP) and a script's `cmd &` (SIGINT) ask that the
        # terminal's end or its Ctrl+C leave the program running.
        client = self.start_raw(ignore=(signal.SIGHUP, signal.SIGINT))
        client.window()
        self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/")
        state = signal_state(client.proc.pid)
        self.assertLessEqual({signal.SIGHUP, signal.SIGINT}, state["SigIgn"])
        self.assertIn(signal.SIGTERM, state["SigCgt"])
        client.proc.send_signal(signal.SIGHUP)
        client.proc.send_signal(signal.SIGINT)
        client.main_loop_sync()
        self.assertIsNone(client.proc.poll())
        client.proc.send_signal(signal.SIGTERM)
        self.assert_ended_cleanly(client, "SIGTERM after the ignored ones")

    def test_sigquit_dumps_as_usual_and_the_next_launch_takes_over(self):
        # No core file for the test: the limit is inherited.
        limit = resource.getrlimit(resource.RLIMIT_CORE)
        resource.setrlimit(resource.RLIMIT_CORE, (0, limit[1]))
        self.addCleanup(resource.setrlimit, resource.RLIMIT_CORE, limit)
        client = self.client().start()
        client.window()
        client.proc.send_signal(signal.SIGQUIT)
        self.assertEqual(client.wait(BOUND * 4), -signal.SIGQUIT)
        client.kill()
        self.assertTrue(os.path.lexists(SOCKET_PATH), "SIGQUIT skips the exit event")
        self.site.reset()
        after = self.client().start()
        after.window()
        self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/")
        after.proc.send_signal(signal.SIGTERM)
        self.assert_ended_cleanly(after, "SIGTERM to the launch after")

    def test_the_browser_started_for_a_link_has_the_default_signals(self):
        # What the client does with its own signals is not the browser's:
        # it must neither block nor ignore them.
        client = self.client()
        out = client.home / "browser-signals.txt"
        # Not Python, which ignores SIGPIPE for itself as it starts, and
        # not a shell's own status read by a command it forks: the shell
        # blocks every signal while it forks.
        program = client.home / "browser.sh"
        program.write_text('exec cat /proc/self/status > "$1"\n')
        apps = client.home / ".local/share/applications"
        apps.mkdir(parents=True)
        (apps / "signals-browser.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Signals Browser\n"
            f"Exec=/bin/sh {program} {out} %u\n"
            "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        (client.home / ".config").mkdir(parents=True, exist_ok=True)
        (client.home / ".config/mimeapps.list").write_text(
            "[Default Applications]\nx-scheme-handler/https=signals-browser.desktop\n")
        self.site.route("/", type="text/html; charset=utf-8", body=(
            "<!doctype html><title>Away</title><script>location.href = 'https://example.com/away';</script>"))
        client.start()
        text = wait_for(lambda: out.exists() and "SigCgt" in out.read_text() and out.read_text(), 20,
                        what="the browser to be started")
        masks = {}
        for line in text.splitlines():
            name, _, value = line.partition(":")
            if name in ("SigBlk", "SigIgn"):
                masks[name] = {n for n in range(1, 65) if int(value, 16) >> (n - 1) & 1}
        # SIGPIPE too: the client ignores it for itself, and an ignored
        # signal stays ignored across exec.
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE):
            self.assertNotIn(sig, masks["SigBlk"], sig.name)
            self.assertNotIn(sig, masks["SigIgn"], sig.name)


if __name__ == "__main__":
    unittest.main()
