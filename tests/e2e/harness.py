"""End-to-end harness: the real client binary on a real X server with a real
window manager, against the fixture site, inside tools/sandbox.

Every wait has a bound. Paths come from the environment that CTest sets:
  QUILLON_BIN      the client built for https://quillon.test
  QUILLON_CERTS    the build's test certificates (tools/make-test-ca)
"""
import json
import os
import shutil
import signal
import socket
import ssl
import subprocess
import tempfile
import time
import unittest
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SITE_DIR = ROOT / "tests" / "site"
BIN = os.environ.get("QUILLON_BIN", str(ROOT / "build" / "quillon"))
CERTS = Path(os.environ.get("QUILLON_CERTS", str(ROOT / "build" / "test-ca")))
SITE = "https://quillon.test"
SOCKET_PATH = "/tmp/com_quillon_desktop_si.sock"


def wait_for(predicate, timeout=10.0, interval=0.05, what="condition"):
    """Polls until predicate() is truthy and returns its value; fails after timeout."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = predicate()
        if last:
            return last
        time.sleep(interval)
    raise AssertionError(f"timed out after {timeout}s waiting for {what} (last: {last!r})")


def run(*args, env=None, check=True, timeout=10):
    return subprocess.run(list(args), env=env, check=check, timeout=timeout,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def stop(proc, sig=signal.SIGTERM, timeout=5):
    if proc and proc.poll() is None:
        proc.send_signal(sig)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout)


class Desktop:
    """Xvfb with openbox and a private D-Bus session bus."""

    def __init__(self, size="1920x1080x24", bus=True):
        self.display = None
        self.size = size
        self.want_bus = bus
        self.procs = []
        self.bus_address = None

    def __enter__(self):
        # Xvfb picks a free display and writes its number once it accepts
        # connections, so a display still closing from an earlier class (or
        # a socket that exists before the server listens) cannot fool us.
        read_fd, write_fd = os.pipe()
        x = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.size,
                              "-nolisten", "tcp"], pass_fds=(write_fd,),
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.procs.append(x)
        with os.fdopen(read_fd) as ready:
            number = ready.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not start")
        self.display = f":{number}"
        if self.want_bus:
            bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            self.procs.append(bus)
            self.bus_address = bus.stdout.readline().strip()
        self._start_window_manager()
        return self

    def _start_window_manager(self):
        def managed():
            return "_NET_SUPPORTING_WM_CHECK(WINDOW)" in run("xprop", "-root", env=self.env(), check=False).stdout
        for _ in range(3):
            wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            deadline = time.monotonic() + 30
            while time.monotonic() < deadline and wm.poll() is None and not managed():
                time.sleep(0.05)
            if wm.poll() is None and managed():
                self.procs.append(wm)
                return
            stop(wm)
            why = wm.stderr.read() if wm.stderr else ""
            wm.stderr.close()
        raise AssertionError(f"openbox did not start: {why!r}")

    def __exit__(self, *exc):
        for p in reversed(self.procs):
            stop(p)
            if p.stdout:
                p.stdout.close()

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        else:
            env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.update(extra)
        return env

    def x(self, *args, check=True):
        return run(*args, env=self.env(), check=check).stdout

    def screenshot(self, path):
        self.x("import", "-window", "root", str(path))
        return path

    def active_window(self):
        out = self.x("xprop", "-root", "_NET_ACTIVE_WINDOW")
        try:
            return int(out.split("#")[-1].strip().split(",")[0], 16)
        except ValueError:
            return 0

    def windows_named(self, name):
        out = self.x("xdotool", "search", "--onlyvisible", "--name", f"^{name}$", check=False)
        return [int(w) for w in out.split()]


class Site:
    """The fixture server on 127.0.0.1:443 for https://quillon.test."""

    def __init__(self, port=443):
        self.port = port
        self.proc = None
        self.context = ssl.create_default_context(cafile=str(CERTS / "ca.pem"))

    def start(self):
        self.proc = subprocess.Popen(
            ["python3", str(SITE_DIR / "server.py"), "--cert", str(CERTS / "site.pem"),
             "--key", str(CERTS / "site.key"), "--port", str(self.port)],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wait_for(self._listening, 10, what="fixture server")
        return self

    def stop(self):
        stop(self.proc)
        if self.proc and self.proc.stderr:
            self.proc.stderr.close()
        self.proc = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def _listening(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), 0.2):
                return True
        except OSError:
            return False

    def _call(self, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(f"{SITE}{path}", data=data, method="POST" if data else "GET",
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, context=self.context, timeout=5) as r:
            text = r.read().decode()
            return json.loads(text) if text else None

    def reset(self):
        self._call("/__test/reset", {})

    def route(self, path, **spec):
        self._call("/__test/route", dict(spec, path=path))

    def reports(self, since=0):
        return [r["data"] for r in self._call(f"/__test/reports?since={since}")]

    def requests(self, path=None):
        log = self._call("/__test/requests")
        return [r for r in log if path is None or r["path"] == path]

    def wait_report(self, predicate, timeout=15, what="a page report"):
        return wait_for(lambda: next((r for r in self.reports() if predicate(r)), None), timeout, 0.1, what)


class Client:
    """One run of the real client binary, with a home of its own."""

    def __init__(self, desktop, home=None, args=(), env=None):
        self.desktop = desktop
        self.own_home = home is None
        self.home = Path(home or tempfile.mkdtemp(prefix="quillon-home-"))
        self.args = list(args)
        self.extra_env = env or {}
        self.proc = None
        self.stderr_path = self.home / "stderr.txt"
        self.opened_path = self.home / "opened-urls.txt"

    def env(self):
        env = self.desktop.env(
            HOME=str(self.home),
            XDG_CONFIG_HOME=str(self.home / ".config"),
            XDG_DATA_HOME=str(self.home / ".local/share"),
            XDG_CACHE_HOME=str(self.home / ".cache"),
            XDG_DATA_DIRS=f"{self.home / '.local/share'}:/usr/share",
            NO_AT_BRIDGE="1",
            QUILLON_TEST_OPENED=str(self.opened_path),
        )
        env.update(self.extra_env)
        return env

    def install_browser(self, broken=False):
        """A "default browser" that records the URLs it is asked to open."""
        apps = self.home / ".local/share/applications"
        apps.mkdir(parents=True, exist_ok=True)
        config = self.home / ".config"
        config.mkdir(parents=True, exist_ok=True)
        recorder = ROOT / "tests" / "e2e" / "record_url.py"
        exec_line = "/nonexistent/browser %u" if broken else f"python3 {recorder} %u"
        (apps / "test-browser.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Test Browser\n"
            f"Exec={exec_line}\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        (config / "mimeapps.list").write_text(
            "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n"
            "x-scheme-handler/https=test-browser.desktop\n")

    def opened_urls(self):
        try:
            return [l for l in self.opened_path.read_text().splitlines() if l]
        except FileNotFoundError:
            return []

    def start(self):
        self.stderr_file = open(self.stderr_path, "wb")
        self.proc = subprocess.Popen([BIN, *self.args], env=self.env(), cwd=str(self.home),
                                     stdout=subprocess.DEVNULL, stderr=self.stderr_file)
        return self

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.kill()
        if self.own_home:
            shutil.rmtree(self.home, ignore_errors=True)

    def kill(self):
        stop(self.proc, signal.SIGKILL)
        if getattr(self, "stderr_file", None):
            self.stderr_file.close()

    def wait(self, timeout=10):
        return self.proc.wait(timeout)

    def stderr(self):
        if not self.stderr_file.closed:
            self.stderr_file.flush()
        return self.stderr_path.read_text(errors="replace")

    def window(self, timeout=15):
        """The X id of the client's main window once it is mapped."""
        return wait_for(lambda: self._own_windows(), timeout, 0.1, "the client's window")[0]

    def _own_windows(self):
        out = self.desktop.x("xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid), check=False)
        ids = [int(w) for w in out.split()]
        return [w for w in ids if self.desktop.x("xdotool", "getwindowname", str(w), check=False).strip()]

    def geometry(self, win):
        """(x, y, width, height) of the window's client area on the screen."""
        info = self.desktop.x("xwininfo", "-id", str(win))
        field = {}
        for line in info.splitlines():
            if ":" in line:
                k, v = line.split(":", 1)
                field[k.strip()] = v.strip()
        return (int(field["Absolute upper-left X"]), int(field["Absolute upper-left Y"]),
                int(field["Width"]), int(field["Height"]))

    def click_page(self, win, x, y):
        """A real pointer click at page coordinates (x, y) of the window's content."""
        left, top, _, _ = self.geometry(win)
        self.desktop.x("xdotool", "mousemove", "--sync", str(left + x), str(top + y), "click", "1")

    def wm_state(self, win):
        return self.desktop.x("xprop", "-id", str(win), "_NET_WM_STATE", check=False)


class E2ETest(unittest.TestCase):
    """One desktop and one fixture site for the whole test class."""

    desktop_bus = True

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(bus=cls.desktop_bus).__enter__()
        cls.site = Site().start()

    @classmethod
    def tearDownClass(cls):
        cls.site.stop()
        cls.desktop.__exit__(None, None, None)

    def setUp(self):
        if self.site.proc is None:
            self.site.start()
        self.site.reset()

    def client(self, **kw):
        c = Client(self.desktop, **kw)
        self.addCleanup(c.__exit__, None, None, None)
        return c
