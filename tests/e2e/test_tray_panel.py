"""The tray icon in a real panel: xfce4-panel's status tray as the
StatusNotifierItem host, in a light and a dark theme, and the item's own
menu for hosts that ask for it (through the test host)."""
import glob
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import MENU_SLACK, E2ETest, stop, wait_for
from test_tray import QUIT, SHOW, TrayTest

PANEL_HEIGHT = 32
# One panel along the top of the screen holding only the status tray.
PANEL_CONFIG = f"""<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="{PANEL_HEIGHT}"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
"""


def luminance(rgb):
    r, g, b = (c / 255 for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


class Panel:
    """xfce4-panel with its settings daemon, in a home of its own."""

    def __init__(self, desktop, theme=None):
        self.desktop = desktop
        self.home = tempfile.mkdtemp(prefix="quillon-panel-")
        channel = Path(self.home, ".config/xfce4/xfconf/xfce-perchannel-xml")
        channel.mkdir(parents=True)
        (channel / "xfce4-panel.xml").write_text(PANEL_CONFIG)
        extra = {"HOME": self.home, "XDG_CONFIG_HOME": f"{self.home}/.config",
                 "XDG_DATA_HOME": f"{self.home}/.local/share", "XDG_CACHE_HOME": f"{self.home}/.cache",
                 "NO_AT_BRIDGE": "1"}
        if theme:
            extra["GTK_THEME"] = theme
        env = desktop.env(**extra)
        # Started here rather than by the bus, so that it reads this home.
        [xfconfd] = glob.glob("/usr/lib/*/xfce4/xfconf/xfconfd")
        self.procs = [subprocess.Popen([xfconfd], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
        wait_for(lambda: self.owned("org.xfce.Xfconf"), 10, what="xfconfd on the bus")
        self.procs.append(subprocess.Popen(["xfce4-panel", "--disable-wm-check"], env=env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for(lambda: self.owned("org.kde.StatusNotifierWatcher"), 20, what="the panel's tray")

    def owned(self, name):
        out = self.desktop.x("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/",
                             "--method", "org.freedesktop.DBus.NameHasOwner", name, check=False)
        return "true" in out

    def items(self):
        return self.desktop.x("gdbus", "call", "--session", "--dest", "org.kde.StatusNotifierWatcher",
                              "--object-path", "/StatusNotifierWatcher", "--method",
                              "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                              "RegisteredStatusNotifierItems", check=False)

    def strip(self):
        """The panel's pixels: rows of (r, g, b)."""
        raw = subprocess.run(["import", "-window", "root", "-crop", f"1920x{PANEL_HEIGHT}+0+0", "-depth", "8",
                              "rgb:-"], env=self.desktop.env(), stdout=subprocess.PIPE, check=True,
                             timeout=20).stdout
        width = 1920
        return [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
                for y in range(len(raw) // (width * 3))]

    def ink(self, min_contrast=0.35):
        """Pixels of the panel that stand out from its background, and their middle."""
        rows = self.strip()
        if not rows:
            return None
        background = luminance(rows[PANEL_HEIGHT // 2][-1])
        points = [(x, y) for y, row in enumerate(rows) for x, px in enumerate(row)
                  if abs(luminance(px) - background) >= min_contrast]
        if len(points) < 40:
            return None
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        return len(points), ((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)

    def stop(self):
        for p in reversed(self.procs):
            stop(p)


class RealPanel(TrayTest):
    def test_icon_shows_in_the_panel_and_acts_in_light_and_dark_themes(self):
        for theme in (None, "Adwaita:dark"):
            with self.subTest(theme or "light"):
                self.site.reset()
                panel = Panel(self.desktop, theme)
                client = self.client(env={"GTK_THEME": theme} if theme else {}).start()
                try:
                    self.use_the_icon(panel, client)
                finally:
                    client.kill()
                    panel.stop()

    def use_the_icon(self, panel, client):
        win = client.window()
        wait_for(lambda: f"StatusNotifierItem-{client.proc.pid}-1" in panel.items(), 15,
                 what="the item registered with the panel")
        # Drawn in ink that stands out from the panel, whatever its theme.
        count, (x, y) = wait_for(panel.ink, 15, what="the icon drawn in the panel")
        self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/")

        # A left click on it brings the minimised window back.
        self.minimise(client, win)
        self.desktop.x("xdotool", "mousemove", str(x), str(y), "click", "1")
        self.assert_shown_and_focused(client, win, "a click on the icon")

        # The panel draws the item's menu on a right click: its first item
        # shows the window, its second quits.
        self.minimise(client, win)
        self.desktop.x("xdotool", "mousemove", str(x), str(y), "click", "3")
        wait_for(self.desktop.open_menu, 10, what="the panel's menu")
        self.desktop.x("xdotool", "key", "Down", "Return")
        self.assert_shown_and_focused(client, win, "the show item")
        self.desktop.x("xdotool", "mousemove", str(x), str(y), "click", "3")
        wait_for(self.desktop.open_menu, 10, what="the panel's menu")
        self.desktop.x("xdotool", "key", "Down", "Down", "Return")
        self.assertEqual(client.wait(15), 0)

class ItemMenu(TrayTest):
    def test_context_menu_pops_up_the_same_menu_at_the_pointer(self):
        host = self.host()
        client = self.client().start()
        host.next_event("registered")
        win = client.window()
        self.site.wait_report(lambda r: r["kind"] == "load" and r["path"] == "/")
        for label, keys in ((SHOW, ["Down", "Return"]), (QUIT, ["Down", "Down", "Return"])):
            with self.subTest(label):
                self.minimise(client, win)
                self.desktop.x("xdotool", "mousemove", "300", "300")
                self.assertEqual(host.command("call", method="ContextMenu", args=[300, 300]), {"ok": True})
                left, top, _, _ = wait_for(self.desktop.open_menu, 10, what="the item's own menu")
                self.assertLess(max(abs(left - 300), abs(top - 300)), MENU_SLACK, "the menu at the point the host gave")
                self.desktop.x("xdotool", "key", *keys)
                if label == SHOW:
                    self.assert_shown_and_focused(client, win, "the show item")
        self.assertEqual(client.wait(15), 0)

    def test_template_glyph_takes_the_theme_text_colour_and_its_themed_name(self):
        for theme, ink in ((None, "#2e3436"), ("Adwaita:dark", "#eeeeec")):
            with self.subTest(theme or "light"):
                host = self.host()
                client = self.client(env={"GTK_THEME": theme} if theme else {}).start()
                try:
                    host.next_event("registered")
                    props = host.command("properties")
                    [pixmap] = props["IconPixmap"]
                    self.assertEqual(pixmap["colours"], [ink])
                    # Not installed: no name a host would fail to find.
                    self.assertEqual(props["IconName"], "")
                finally:
                    client.kill()
                    host.stop()
        # Installed in the icon theme: hosts get the symbolic name.
        host = self.host()
        client = self.client()
        icons = client.home / ".local/share/icons/hicolor/symbolic/apps"
        icons.mkdir(parents=True)
        svg = Path(__file__).resolve().parents[2] / "icons" / "tray-symbolic.svg"
        (icons / "com.quillon.desktop-tray-symbolic.svg").write_bytes(svg.read_bytes())
        client.start()
        host.next_event("registered")
        self.assertEqual(host.command("properties")["IconName"], "com.quillon.desktop-tray-symbolic")


if __name__ == "__main__":
    unittest.main()
