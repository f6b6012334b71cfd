"""The client in a Wayland session: Weston's headless compositor, no X
server at all."""
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import Client, Site, stop, wait_for


class Weston:
    """A headless Weston with a private session bus, in a runtime directory of its own."""

    def __init__(self, size=(1920, 1080)):
        self.runtime = tempfile.mkdtemp(prefix="quillon-wl-")
        os.chmod(self.runtime, 0o700)
        self.socket = "wayland-quillon"
        base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        base["XDG_RUNTIME_DIR"] = self.runtime
        self.base = base
        self.procs = []
        self.procs.append(subprocess.Popen(
            ["weston", "--backend=headless-backend.so", f"--socket={self.socket}", f"--width={size[0]}",
             f"--height={size[1]}", "--idle-time=0"], env=base,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, self.socket)), 20, what="Weston's socket")
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=base,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(bus)
        self.bus_address = bus.stdout.readline().strip()

    def env(self, **extra):
        env = dict(self.base, WAYLAND_DISPLAY=self.socket, GDK_BACKEND="wayland",
                   DBUS_SESSION_BUS_ADDRESS=self.bus_address)
        env.update(extra)
        return env

    def close(self):
        for p in reversed(self.procs):
            stop(p)
            if p.stdout:
                p.stdout.close()
        shutil.rmtree(self.runtime, ignore_errors=True)


class WaylandTest(unittest.TestCase):
    """One Weston and one fixture site for the whole test class."""

    @classmethod
    def setUpClass(cls):
        cls.site = Site().start()
        cls.weston = Weston()

    @classmethod
    def tearDownClass(cls):
        cls.weston.close()
        cls.site.stop()


class Wayland(WaylandTest):
    def test_starts_shows_the_site_at_its_size_and_hands_over_a_second_launch(self):
        self.site.reset()
        # The protocol log shows what the client asked of the compositor.
        first = Client(self.weston, env={"WAYLAND_DEBUG": "client"})
        self.addCleanup(first.__exit__, None, None, None)
        first.start()
        load = self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/" and not r["frame"], 30)
        self.assertEqual((load["innerWidth"], load["innerHeight"]), (1442, 902))
        self.assertEqual(load["versionAtStart"], "1.0.1")
        self.assertIn('set_app_id("com.quillon.desktop")', first.stderr())

        second = Client(self.weston, args=["--new-window"])
        self.addCleanup(second.__exit__, None, None, None)
        second.start()
        self.assertEqual(second.wait(15), 0)
        self.assertEqual(second.stderr(), "")
        self.assertIsNone(first.proc.poll())


if __name__ == "__main__":
    unittest.main()
