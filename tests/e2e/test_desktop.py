"""The window as a Linux desktop sees it: its size on small screens, and the
icon that docks, task bars and window switchers show."""
import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import (BIN, ROOT, WINDOW_ICON_SIZES, Client, Desktop, E2ETest, Site, icon_difference, run, wait_for,
                     window_icons)

BUILD_DIR = Path(os.environ.get("QUILLON_BUILD_DIR", str(Path(BIN).parent)))


def frame_extents(desktop, win):
    """(left, right, top, bottom) of the frame the window manager drew."""
    out = desktop.x("xprop", "-id", str(win), "_NET_FRAME_EXTENTS", check=False)
    if "=" not in out:
        return None
    return tuple(int(v) for v in out.split("=", 1)[1].split(","))


def install(test):
    """The client installed under a prefix of its own, as its package installs it."""
    prefix = Path(tempfile.mkdtemp(prefix="quillon-prefix-"))
    test.addCleanup(shutil.rmtree, prefix, True)
    run("cmake", "--install", str(BUILD_DIR), "--prefix", str(prefix), timeout=120)
    return prefix


class SmallScreens(unittest.TestCase):
    """The window keeps its size where it fits and shrinks to the screen where not."""

    @classmethod
    def setUpClass(cls):
        cls.site = Site().start()

    @classmethod
    def tearDownClass(cls):
        cls.site.stop()

    def test_window_fits_the_screen_and_is_centred(self):
        # The last is a HiDPI screen: 1280x720 in the desktop's own pixels.
        for width, height, scale in ((1366, 768, 1), (1280, 720, 1), (2560, 1440, 2)):
            self.site.reset()
            with self.subTest(f"{width}x{height} at {scale}x"), Desktop(size=f"{width}x{height}x24") as desktop:
                with Client(desktop, env={"GDK_SCALE": str(scale)}) as client:
                    win = client.window()

                    def placed():
                        extents = frame_extents(desktop, win)
                        if not extents:
                            return None
                        left, right, top, bottom = extents
                        x, y, w, h = client.geometry(win)
                        frame = (x - left, y - top, w + left + right, h + top + bottom)
                        fits = frame[0] >= 0 and frame[1] >= 0 and frame[0] + frame[2] <= width \
                            and frame[1] + frame[3] <= height
                        return frame if fits else None

                    fx, fy, fw, fh = wait_for(placed, 15, what="the whole window on the screen")
                    # It takes what the screen has, centred, rather than a
                    # size of its own guess.
                    self.assertGreaterEqual(fh, height - 2)
                    self.assertLessEqual(abs(fx - (width - fw) // 2), 2)
                    # The page itself lays out at the size the user sees.
                    load = self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/"
                                                 and not r["frame"] and r["innerHeight"] < 902)
                    self.assertEqual(load["innerWidth"] * scale, client.geometry(win)[2])


class WindowIcon(E2ETest):
    def test_the_window_carries_its_icon_at_the_usual_sizes(self):
        # Installed, for the toolkit that finds the icon in the icon theme.
        share = install(self) / "share"
        client = self.client()
        client.extra_env["XDG_DATA_DIRS"] = f"{share}:{client.env()['XDG_DATA_DIRS']}"
        client.start()
        win = client.window()
        icons = wait_for(lambda: window_icons(self.desktop, win), 10, what="_NET_WM_ICON")
        for size in WINDOW_ICON_SIZES:
            self.assertIn((size, size), icons)
        # The client's own picture, not a stand-in.
        self.assertLess(icon_difference(icons[(48, 48)], 48, ROOT / "icons/icon.png"), 16)


class LaunchFromTheMenu(E2ETest):
    def test_the_installed_desktop_entry_starts_the_client(self):
        prefix = install(self)
        entry = prefix / "share/applications/com.quillon.desktop.desktop"
        client = self.client()
        env = client.env()
        env["PATH"] = f"{prefix / 'bin'}:{env['PATH']}"
        env["XDG_DATA_DIRS"] = f"{prefix / 'share'}:{env['XDG_DATA_DIRS']}"
        # What a menu does with the entry.
        subprocess.run(["gio", "launch", str(entry)], env=env, check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        win = wait_for(lambda: self.desktop.windows_named("Quillon"), 15, what="the window")[0]
        pid = int(self.desktop.x("xdotool", "getwindowpid", str(win)).strip())
        self.addCleanup(lambda: subprocess.run(["kill", "-KILL", str(pid)], stderr=subprocess.DEVNULL))
        self.assertEqual(Path(f"/proc/{pid}/exe").resolve(), (prefix / "bin/quillon").resolve())
        self.assertIn("com.quillon.desktop", self.desktop.x("xprop", "-id", str(win), "WM_CLASS"))
        self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/" and not r["frame"])


if __name__ == "__main__":
    unittest.main()
