"""One running copy: second launches, leftovers, local programs and other
users at the rendezvous socket, with the real client binary."""
import os
import socket
import subprocess
import time
import unittest

from harness import SOCKET_PATH, E2ETest, wait_for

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


class SingleInstance(E2ETest):
    def setUp(self):
        super().setUp()
        if os.path.lexists(SOCKET_PATH):
            os.unlink(SOCKET_PATH)
        self.addCleanup(lambda: os.path.lexists(SOCKET_PATH) and os.unlink(SOCKET_PATH))

    # --- helpers -------------------------------------------------------------

    def running(self, **kw):
        """The running copy, with its window up and the site loaded."""
        client = self.client(**kw)
        client.install_browser()
        client.start()
        win = client.window()
        self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/" and not r["frame"])
        return client, win

    def hidden(self, client, win):
        return "_NET_WM_STATE_HIDDEN" in client.wm_state(win)

    def minimise(self, client, win):
        self.desktop.x("xdotool", "windowminimize", "--sync", str(win))
        wait_for(lambda: self.hidden(client, win), 5, what="the window to minimise")

    def assert_raised(self, client, win, timeout=10):
        wait_for(lambda: not self.hidden(client, win) and self.desktop.active_window() == win,
                 timeout, what="the window to be shown, unminimised and focused")

    def assert_stays_minimised(self, client, win, seconds=1.5):
        time.sleep(seconds)
        self.assertTrue(self.hidden(client, win), "the window was raised")

    def page_loads(self):
        return [r for r in self.site.requests() if not r["path"].startswith("/__test")]

    def launch(self, args=()):
        """A further launch of the client by the same user."""
        return self.client(args=args).start()

    def quillon_windows(self):
        return self.desktop.windows_named("Quillon")

    # --- second launches -------------------------------------------------------

    def test_second_launch_exits_zero_and_raises_the_minimised_window(self):
        first, win = self.running()
        self.minimise(first, win)
        loads = len(self.page_loads())
        second = self.launch(args=["--new-window", "https://example.org/"])
        self.assertEqual(second.wait(15), 0)
        self.assertEqual(second.stderr(), "")
        self.assert_raised(first, win)
        # The arguments do nothing: no second window, nothing loaded or opened.
        time.sleep(1)
        self.assertEqual(self.quillon_windows(), [win])
        self.assertEqual(len(self.page_loads()), loads)
        self.assertEqual(first.opened_urls(), [])
        self.assertIsNone(first.proc.poll())

    def test_second_launch_brings_the_window_from_behind_another(self):
        first, win = self.running()
        other = subprocess.Popen(["xmessage", "-title", "another-application", "in front"],
                                 env=self.desktop.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (other.kill(), other.wait(5)))
        other_win = wait_for(lambda: self.desktop.windows_named("another-application"), 10,
                             what="the other window")[0]
        self.desktop.x("xdotool", "windowactivate", "--sync", str(other_win))
        wait_for(lambda: self.desktop.active_window() == other_win, 5, what="the other window in front")
        self.assertEqual(self.launch().wait(15), 0)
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
        self.assertEqual(self.launch().wait(15), 0)
        self.assert_raised(new, win)
        self.assertEqual(self.quillon_windows(), [win])

    def test_after_a_normal_quit_the_file_is_gone_and_the_next_launch_starts(self):
        first, win = self.running()
        self.desktop.x("wmctrl", "-i", "-c", hex(win))
        self.assertEqual(first.wait(15), 0)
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
            ("a message past the size cap", b"\x00\x00" + b"a" * (1 << 20), True),
        ]
        for what, data, raises in cases:
            with self.subTest(what):
                self.minimise(first, win)
                send_raw(data)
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
        started = time.monotonic()
        self.assertEqual(self.launch().wait(15), 0)
        self.assertLess(time.monotonic() - started, 10)
        self.assert_raised(first, win, timeout=15)

    # --- concurrency -----------------------------------------------------------

    def test_fifty_launches_at_once_all_hand_over(self):
        first, win = self.running()
        self.minimise(first, win)
        launches = [self.launch() for _ in range(50)]
        for c in launches:
            self.assertEqual(c.wait(60), 0)
        self.assertIsNone(first.proc.poll())
        self.assert_raised(first, win)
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
        time.sleep(1)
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
