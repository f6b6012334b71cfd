"""One running copy: second launches, leftovers, local programs and other
users at the rendezvous socket, with the real client binary."""
import os
import socket
import stat
import subprocess
import unittest

from harness import PAGE_MANIFEST, SOCKET_PATH, UPDATE_MANIFEST, E2ETest, wait_for

# A page that keeps saying it is still there, and says so when it goes.
BEATING = "/nav.html"

NOBODY = 65534

# Another user's program at the rendezvous path: it listens, and on "report"
# says how many connections it saw and how many bytes they sent.
SQUATTER = r"""
import os, select, socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
s.bind(sys.argv[1])
s.listen(16)
print("listening", flush=True)
sys.stdin.readline()
count = size = 0
while select.select([s], [], [], 0)[0]:
    c, _ = s.accept()
    count += 1
    c.settimeout(1)
    try:
        while True:
            b = c.recv(65536)
            if not b:
                break
            size += len(b)
    except OSError:
        pass
    c.close()
print(count, size, flush=True)
"""


def send_raw(data, close=True):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(SOCKET_PATH)
    try:
        s.sendall(data)
    except OSError:
        pass  # a listener that drops an over-size message may cut us off
    if close:
        s.close()
    return s


def send_and_wait_handled(data, timeout=15):
    """Sends a message and returns once the client has done with it: it
    closes its end of a connection only after it has acted on what came."""
    s = send_raw(data, close=False)
    try:
        s.shutdown(socket.SHUT_WR)
    except OSError:
        pass
    s.settimeout(timeout)
    try:
        while s.recv(4096):
            pass
    except ConnectionResetError:
        pass  # cut off after an over-size message: done with it too
    finally:
        s.close()


class SingleInstance(E2ETest):
    def setUp(self):
        super().setUp()
        if os.path.lexists(SOCKET_PATH):
            os.unlink(SOCKET_PATH)
        self.addCleanup(lambda: os.path.lexists(SOCKET_PATH) and os.unlink(SOCKET_PATH))

    # --- helpers -------------------------------------------------------------

    def running(self, page="/", **kw):
        """The running copy, with its window up and settled on the site."""
        if page != "/":
            self.site.route("/", status=302, body="", type="text/plain", headers={"Location": page})
        client = self.client(**kw)
        client.install_browser()
        client.start()
        win = client.window()
        self.site.wait_settled(page, fresh_home="home" not in kw)
        return client, win

    def hidden(self, client, win):
        return "_NET_WM_STATE_HIDDEN" in client.wm_state(win)

    def minimise(self, client, win):
        # A raise the client asked for earlier and the window manager has
        # not done yet would undo the minimise.
        client.settle_window()
        self.desktop.x("xdotool", "windowminimize", "--sync", str(win))
        wait_for(lambda: self.hidden(client, win), 15, what="the window to minimise")

    def assert_raised(self, client, win, timeout=20):
        wait_for(lambda: not self.hidden(client, win) and self.desktop.active_window() == win,
                 timeout, what="the window to be shown, unminimised and focused")

    def assert_stays_minimised(self, client, win):
        # Done with by the client, and whatever that asked of the window
        # done by the window manager.
        client.settle_window()
        self.assertTrue(self.hidden(client, win), "the window was raised")

    def assert_all_handed_over(self, client, win):
        """Every launch so far has been acted on: the listener takes them in
        turn, so once one more has raised the window, all earlier ones have
        been acted on too, and their effects reached the window manager."""
        self.minimise(client, win)
        self.assertEqual(self.launch().wait(30), 0)
        self.assert_raised(client, win)
        client.settle_window()

    def page_loads(self):
        """What the client asked of the site but the start-up checks, which
        come once a run, when they come (a loaded machine may even see the
        update check give up before it reaches the site)."""
        return [r for r in self.site.requests()
                if not r["path"].startswith("/__test") and r["path"] not in (UPDATE_MANIFEST, PAGE_MANIFEST)]

    def launch(self, args=()):
        """A further launch of the client by the same user."""
        return self.client(args=args).start()

    def quillon_windows(self):
        return self.desktop.windows_named("Quillon")

    # --- second launches -------------------------------------------------------

    def test_second_launch_exits_zero_and_raises_the_minimised_window(self):
        first, win = self.running(page=BEATING)
        self.minimise(first, win)
        loads = self.page_loads()
        before = len(self.site.reports())
        second = self.launch(args=["--new-window", "https://example.org/"])
        self.assertEqual(second.wait(30), 0)
        self.assertEqual(second.stderr(), "")
        self.assert_raised(first, win)
        # The arguments do nothing: no second window, nothing loaded or
        # opened. The window's effects are in; the page beats on through
        # several beats after that, so it was never replaced.
        first.settle_window()
        self.assertEqual(self.quillon_windows(), [win])
        since = len(self.site.reports())
        wait_for(lambda: len([r for r in self.site.reports(since) if r["kind"] == "heartbeat"]) >= 3, 20,
                 what="the page to beat on")
        self.assertEqual([r for r in self.site.reports(before) if r["kind"] in ("left", "load")], [])
        self.assertEqual(self.page_loads(), loads)
        self.assertEqual(first.opened_urls(), [])
        self.assertIsNone(first.proc.poll())

    def test_second_launch_brings_the_window_from_behind_another(self):
        first, win = self.running()
        other = subprocess.Popen(["xmessage", "-title", "another-application", "in front"],
                                 env=self.desktop.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (other.kill(), other.wait(5)))
        other_win = wait_for(lambda: self.desktop.windows_named("another-application"), 20,
                             what="the other window")[0]
        self.desktop.x("xdotool", "windowactivate", "--sync", str(other_win))
        wait_for(lambda: self.desktop.active_window() == other_win, 15, what="the other window in front")
        self.assertEqual(self.launch().wait(30), 0)
        self.assert_raised(first, win)

    # --- leftovers and quitting ----------------------------------------------

    def test_socket_left_by_a_killed_copy_is_taken_over(self):
        killed, _ = self.running()
        killed.kill()
        self.assertTrue(os.path.lexists(SOCKET_PATH))
        self.site.reset()
        new, win = self.running(home=killed.home)
        # It is the only copy now: the next launch hands over to it.
        self.minimise(new, win)
        self.assertEqual(self.launch().wait(30), 0)
        self.assert_raised(new, win)
        self.assertEqual(self.quillon_windows(), [win])

    def test_a_leftover_of_ours_at_the_path_is_taken_over(self):
        cases = [
            ("a FIFO", lambda path: os.mkfifo(path, 0o600)),
            ("a regular file", lambda path: open(path, "w").close()),
            ("a dangling link", lambda path: os.symlink("/nonexistent/quillon.sock", path)),
        ]
        for what, make in cases:
            with self.subTest(what):
                self.site.reset()
                # Whatever an earlier case left (opening a FIFO for writing
                # would wait for a reader).
                if os.path.lexists(SOCKET_PATH):
                    os.unlink(SOCKET_PATH)
                make(SOCKET_PATH)
                first, win = self.running()
                try:
                    self.assertTrue(stat.S_ISSOCK(os.lstat(SOCKET_PATH).st_mode))
                    # It guards the path: the next launch hands over to it.
                    self.minimise(first, win)
                    second = self.launch()
                    self.assertEqual(second.wait(30), 0)
                    self.assert_raised(first, win)
                    self.assertEqual(self.quillon_windows(), [win])
                    self.desktop.x("wmctrl", "-i", "-c", hex(win))
                    self.assertEqual(first.wait(30), 0)
                    self.assertFalse(os.path.lexists(SOCKET_PATH))
                finally:
                    # A copy that stood aside must not meet the next case.
                    first.kill()

    def test_after_a_normal_quit_the_file_is_gone_and_the_next_launch_starts(self):
        first, win = self.running()
        self.desktop.x("wmctrl", "-i", "-c", hex(win))
        self.assertEqual(first.wait(30), 0)
        self.assertFalse(os.path.lexists(SOCKET_PATH))
        self.site.reset()
        self.running(home=first.home)
        self.assertTrue(os.path.lexists(SOCKET_PATH))

    # --- local programs at the socket ----------------------------------------

    def test_what_local_programs_send(self):
        first, win = self.running()
        cases = [
            ("text without a NUL pair", b"hello", True),
            ("an empty connection", b"", True),
            ("bytes that are not UTF-8", b"\xff\xfe\x00\x00x", False),
            # Short of the size cap, nothing was cut: the sender ended there.
            ("ending inside a character", b"/\x00\x00quillon\xc3", False),
            ("only the start of a character", b"\xe2\x82", False),
            ("a message past the size cap", b"\x00\x00" + b"a" * (1 << 20), True),
        ]
        for what, data, raises in cases:
            with self.subTest(what):
                self.minimise(first, win)
                send_and_wait_handled(data)
                if raises:
                    self.assert_raised(first, win)
                else:
                    self.assert_stays_minimised(first, win)
                    # ...and the listener still serves the next one.
                    send_raw(b"/\x00\x00quillon")
                    self.assert_raised(first, win)

    def test_a_connection_that_never_closes_does_not_block_the_next_launch(self):
        first, win = self.running()
        self.minimise(first, win)
        stalled = send_raw(b"/\x00\x00quillon", close=False)
        self.addCleanup(stalled.close)
        # The listener gives up on the stalled sender after its deadline
        # and takes the launch that waits behind it.
        self.assertEqual(self.launch().wait(30), 0)
        self.assert_raised(first, win, timeout=20)

    # --- concurrency -----------------------------------------------------------

    def test_fifty_launches_at_once_all_hand_over(self):
        first, win = self.running()
        self.minimise(first, win)
        launches = [self.launch() for _ in range(50)]
        for c in launches:
            self.assertEqual(c.wait(60), 0)
        self.assertIsNone(first.proc.poll())
        self.assert_raised(first, win)
        self.assert_all_handed_over(first, win)
        self.assertEqual(self.quillon_windows(), [win])

    def test_twenty_launches_at_once_with_none_running_leave_exactly_one(self):
        launches = [self.launch() for _ in range(20)]
        # One claims the socket; each of the others finds it listening and
        # hands over to it.
        wait_for(lambda: sum(c.proc.poll() is not None for c in launches) >= 19, 60,
                 what="nineteen launches to end")
        ended = [c for c in launches if c.proc.poll() is not None]
        self.assertEqual(len(ended), 19)
        self.assertEqual([c.proc.returncode for c in ended], [0] * 19)
        survivor = next(c for c in launches if c.proc.poll() is None)
        win = survivor.window()
        self.assert_all_handed_over(survivor, win)
        self.assertEqual(self.quillon_windows(), [win])

    # --- other users -----------------------------------------------------------

    def test_a_listener_of_another_user_is_never_handed_anything(self):
        if os.geteuid() != 0:
            self.skipTest("playing another user needs root")
        # The system's interpreter: one under root's home is not for others.
        squatter = subprocess.Popen(["/usr/bin/python3", "-c", SQUATTER, SOCKET_PATH], user=NOBODY, group=NOBODY,
                                    extra_groups=[], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        def end_squatter():
            squatter.kill()
            squatter.wait(5)
            squatter.stdin.close()
            squatter.stdout.close()
        self.addCleanup(end_squatter)
        self.assertEqual(squatter.stdout.readline().strip(), "listening")
        # Not permitted to hand over: the new copy stands aside and runs.
        client, _ = self.running()
        self.assertIsNone(client.proc.poll())
        squatter.stdin.write("report\n")
        squatter.stdin.flush()
        self.assertEqual(squatter.stdout.readline().split(), ["0", "0"])
        self.assertEqual(os.lstat(SOCKET_PATH).st_uid, NOBODY)


if __name__ == "__main__":
    unittest.main()
