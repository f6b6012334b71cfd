"""Chinese input through a real input method: fcitx5's pinyin, which the
toolkit reaches through its own input-method module over the session bus,
composes inline in a page's editor and commits 你好 there."""
import shutil
import subprocess
import tempfile
from pathlib import Path

from harness import E2ETest, run, stop, wait_for

PAGE = "/input-method.html"
FCITX = "org.fcitx.Fcitx5"
# What typing pinyin needs and nothing more: the bus the toolkit's module
# talks on, the keyboard, pinyin (with the punctuation it depends on), and
# the candidate window on the test display. Nothing of the machine's own
# (an XIM server, a tray item, the clipboard) joins in.
ADDONS = "dbus,dbusfrontend,xcb,classicui,keyboard,pinyin,punctuation"
# One group, the keyboard first and pinyin the method a context switches to,
# as a user who added pinyin would have it.
PROFILE = """[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
"""


class InputMethod:
    """fcitx5 on the desktop's session bus, with a home of its own: no
    user's configuration, dictionary or history has a say."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.home = Path(tempfile.mkdtemp(prefix="quillon-fcitx-"))
        self.proc = None
        self.log = None

    def env(self):
        runtime = self.home / "run"
        runtime.mkdir(mode=0o700, exist_ok=True)
        return self.desktop.env(HOME=str(self.home), XDG_CONFIG_HOME=str(self.home / ".config"),
                                XDG_DATA_HOME=str(self.home / ".local/share"),
                                XDG_CACHE_HOME=str(self.home / ".cache"), XDG_RUNTIME_DIR=str(runtime))

    def start(self):
        config = self.home / ".config" / "fcitx5"
        config.mkdir(parents=True)
        (config / "profile").write_text(PROFILE)
        self.log = open(self.home / "fcitx5.log", "wb")
        self.proc = subprocess.Popen(["fcitx5", "--disable=all", f"--enable={ADDONS}"], env=self.env(),
                                     stdout=self.log, stderr=subprocess.STDOUT, cwd=str(self.home))
        # Asked who owns the name, and from then on called by that owner's
        # own name, never through the well-known one: a call to that would
        # have the bus start the system's fcitx5, with the user's
        # configuration, whenever ours is not there.
        ask = ["dbus-send", "--session", "--print-reply=literal", "--dest=org.freedesktop.DBus",
               "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner", f"string:{FCITX}"]

        def owner():
            if self.proc.poll() is not None:
                raise AssertionError(f"fcitx5 ended (exit {self.proc.returncode}): {self.said()!r}")
            out = run(*ask, env=self.env(), check=False).stdout.strip()
            return out if out.startswith(":") else None
        self.owner = wait_for(owner, 30, 0.1, f"fcitx5 to own {FCITX}")
        return self

    def stop(self):
        stop(self.proc)
        if self.log:
            self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)

    def said(self):
        return (self.home / "fcitx5.log").read_text(errors="replace")[-4000:]

    def control(self, method, *args):
        """What fcitx5's controller answers, as dbus-send prints it."""
        return run("dbus-send", "--session", "--print-reply=literal", f"--dest={self.owner}", "/controller",
                   f"org.fcitx.Fcitx.Controller1.{method}", *args, env=self.env(), check=False).stdout.strip()

    def contexts(self):
        """fcitx5's own account of its input contexts, one a line."""
        return [l.strip() for l in self.control("DebugInfo").splitlines() if l.strip().startswith("IC [")]


class ChineseInput(E2ETest):
    def setUp(self):
        super().setUp()
        self.im = InputMethod(self.desktop)
        self.addCleanup(self.im.stop)
        self.im.start()

    def wait(self, since, predicate, what):
        try:
            return wait_for(lambda: next((r for r in self.site.reports(since) if predicate(r)), None), 20, 0.1, what)
        except AssertionError as e:
            raise AssertionError(f"{e}; the page reported {self.site.reports(since)}; fcitx5's contexts: "
                                 f"{self.im.contexts()}; fcitx5 said: {self.im.said()!r}") from None

    def test_pinyin_composes_inline_and_commits_nihao(self):
        self.site.route("/", status=302, body="", type="text/plain", headers={"Location": PAGE})
        client = self.client(env={"GTK_IM_MODULE": "fcitx"})
        client.start()
        win = client.window()
        page = self.site.wait_report(lambda r: r["kind"] == "input-method", what="the input-method page")
        self.desktop.x("xdotool", "windowactivate", str(win), check=False)
        wait_for(lambda: self.desktop.active_window() == win, 10, what="the window to be active")
        since = len(self.site.reports())
        client.click_page(win, *page["editor"])
        self.wait(since, lambda r: r["kind"] == "editor-focus", "the editor focused")

        # The client's context has the input method's focus, still on the
        # keyboard; then it is switched to pinyin, as the trigger key would.
        def focused():
            return [c for c in self.im.contexts() if "frontend:dbus" in c and "focus:1" in c]
        wait_for(focused, 20, 0.1, "the client's input context focused in fcitx5")
        self.assertEqual(self.im.control("CurrentInputMethod"), "keyboard-us")
        self.im.control("SetCurrentIM", "string:pinyin")
        wait_for(lambda: self.im.control("CurrentInputMethod") == "pinyin", 20, 0.1, "pinyin in the focused context")

        since = len(self.site.reports())
        self.desktop.x("xdotool", "type", "--delay", "80", "nihao")
        # Shown inline while it is composed: the page sees a composition that
        # holds the whole syllable pair, in the editor, before any commit.
        self.wait(since, lambda r: r["kind"] == "composition" and r["type"] == "compositionupdate"
                  and r["data"].replace(" ", "") == "nihao", "the composition of nihao")
        # Space takes the first candidate, which for nihao is 你好: the
        # composition ends with it, and the editor holds it alone.
        self.desktop.x("xdotool", "key", "space")
        self.wait(since, lambda r: r["kind"] == "composition" and r["type"] == "compositionend"
                  and r["value"] == "你好", "你好 committed to the editor")
