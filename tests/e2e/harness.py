"""End-to-end harness: the real client binary on a real X server with a real
window manager, against the fixture site, inside tools/sandbox.

Every wait has a bound. Paths come from the environment that CTest sets:
  QUILLON_BIN      the client built for https://quillon.test
  QUILLON_CERTS    the build's test certificates (tools/make-test-ca)
  QUILLON_BACKEND  the toolkit it was built with (gtk3, gtk4); read from the
                   libraries the client links when not set
"""
import json
import os
import select
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SITE_DIR = ROOT / "tests" / "site"
BIN = os.environ.get("QUILLON_BIN", str(ROOT / "build" / "quillon"))
CERTS = Path(os.environ.get("QUILLON_CERTS", str(ROOT / "build" / "test-ca")))
SITE = "https://quillon.test"


def _linked_toolkit(binary):
    try:
        needed = subprocess.run(["readelf", "--dynamic", binary], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, timeout=30).stdout
    except (OSError, subprocess.SubprocessError):
        return "gtk3"
    return "gtk4" if "[libgtk-4.so" in needed else "gtk3"


BACKEND = os.environ.get("QUILLON_BACKEND") or _linked_toolkit(BIN)
SOCKET_PATH = "/tmp/com_quillon_desktop_si.sock"
# What a client asks of the site once it has shown its first page: the native
# update check, once a run, and the page script's own check, once in six
# hours (so once for a fresh home).
UPDATE_MANIFEST = "/download/updates/manifest.json"
PAGE_MANIFEST = "/download/client-manifest.json"
# The update check's own deadline (5 s), with room for a loaded client to
# start it after the page has loaded.
UPDATE_CHECK_LIFETIME = 15
# How far from the point it was asked for a popup menu's window may start:
# GTK 4's popovers draw a shadow around the menu, inside their window.
MENU_SLACK = 40


# What docks, task bars and window switchers find in a window's
# _NET_WM_ICON, by toolkit. GTK 3 takes the client's own pictures, at the
# sizes they ask for. GTK 4 takes no pixels from a program: the client names
# its icon by its application id, and GTK puts what the icon theme holds
# under that name (as the package installs it) into the property at 48
# pixels alone, or a stand-in when the theme holds nothing by that name.
WINDOW_ICON_SIZES = {"gtk3": (16, 24, 32, 48, 64, 128, 256), "gtk4": (48,)}[BACKEND]


def window_icons(desktop, win):
    """The pictures in a window's _NET_WM_ICON, {(width, height): [ARGB, ...]}."""
    out = desktop.x("xprop", "-len", "40000000", "-f", "_NET_WM_ICON", "32c", "-id", str(win), "_NET_WM_ICON",
                    check=False)
    if "=" not in out:
        return {}
    values = [int(v) for v in out.split("=", 1)[1].split(",")]
    icons, i = {}, 0
    while i + 2 <= len(values):
        width, height = values[i:i + 2]
        icons[(width, height)] = values[i + 2:i + 2 + width * height]
        i += 2 + width * height
    return icons


def icon_difference(argb, size, png):
    """How far a square picture of the window's icon is from the PNG scaled to
    its size: the mean difference of its premultiplied channels (0-255).
    Scalers differ by a few; another picture is tens away."""
    rgba = subprocess.run(["convert", str(png), "-resize", f"{size}x{size}!", "rgba:-"], stdout=subprocess.PIPE,
                          check=True, timeout=30).stdout
    total = 0.0
    for i, v in enumerate(argb):
        a, r, g, b = v >> 24 & 255, v >> 16 & 255, v >> 8 & 255, v & 255
        R, G, B, A = rgba[4 * i:4 * i + 4]
        total += abs(a - A) + (abs(r * a - R * A) + abs(g * a - G * A) + abs(b * a - B * A)) / 255
    return total / (4 * len(argb))


def wait_for(predicate, timeout=20.0, interval=0.05, what="condition"):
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


def _read_line(fd, timeout):
    """One line from a pipe that a starting helper writes when it is ready;
    "" if the helper ends (closing its end) or stays silent past the bound."""
    data = b""
    deadline = time.monotonic() + timeout
    try:
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                break
            chunk = os.read(fd, 256)
            if not chunk:
                break
            data += chunk
    finally:
        os.close(fd)
    return data.decode(errors="replace").strip()


def _write_if_changed(path, text):
    if not path.exists() or path.read_text() != text:
        path.write_text(text)


def stop(proc, sig=signal.SIGTERM, timeout=5):
    if proc and proc.poll() is None:
        proc.send_signal(sig)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout)


def proc_stat(pid):
    """(state, start time) of a process, or None once it is gone."""
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return None
    fields = text[text.rindex(")") + 2:].split()
    return fields[0], fields[19]


def descendants(pid):
    """The processes started under `pid` (the engine's web and network
    processes), each with its start time so a reused pid is not mistaken."""
    parent_of = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                text = Path(f"/proc/{entry}/stat").read_text()
            except OSError:
                continue
            parent_of[int(entry)] = int(text[text.rindex(")") + 2:].split()[1])
    found, todo = [], [pid]
    while todo:
        parent = todo.pop()
        for child, p in parent_of.items():
            if p == parent:
                todo.append(child)
                st = proc_stat(child)
                if st:
                    found.append((child, st[1]))
    return found


def running(procs):
    alive = []
    for pid, start in procs:
        st = proc_stat(pid)
        if st and st[0] != "Z" and st[1] == start:
            alive.append(pid)
    return alive


class Desktop:
    """Xvfb with openbox and a private D-Bus session bus."""

    def __init__(self, size="1920x1080x24", bus=True):
        self.display = None
        self.size = size
        self.want_bus = bus
        self.procs = []
        self.logs = []
        self.bus_address = None

    def __enter__(self):
        try:
            self._start_x()
            if self.want_bus:
                self._start_bus()
            self._start_window_manager()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def _log(self, name):
        """A file for a helper's stderr, so a start that fails can say why."""
        f = tempfile.TemporaryFile(prefix=f"quillon-{name}-")
        self.logs.append(f)
        return f

    @staticmethod
    def _said(log):
        log.seek(0)
        return log.read().decode(errors="replace").strip()

    def _start_x(self):
        # Xvfb picks a free display and writes its number once it accepts
        # connections, so a display still closing from an earlier class (or
        # a socket that exists before the server listens) cannot fool us.
        # The sandbox gives it a /tmp and a keymap directory of its own:
        # servers starting side by side share neither lock files nor the
        # compiled keymap. Without -noreset the server resets whenever its
        # last client leaves, and drops whoever connects meanwhile: a probe
        # that ends just before the window manager connects would cost us
        # the window manager.
        log = self._log("xvfb")
        read_fd, write_fd = os.pipe()
        x = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.size,
                              "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,),
                             stdout=subprocess.DEVNULL, stderr=log)
        os.close(write_fd)
        self.procs.append(x)
        number = _read_line(read_fd, 60)
        if not number.isdigit():
            stop(x)
            raise AssertionError(f"Xvfb did not start (exit {x.returncode}): {self._said(log)!r}")
        self.display = f":{number}"

    def _start_bus(self):
        log = self._log("bus")
        read_fd, write_fd = os.pipe()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", f"--print-address={write_fd}"],
                               pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=log)
        os.close(write_fd)
        self.procs.append(bus)
        address = _read_line(read_fd, 60)
        if not address.startswith("unix:"):
            stop(bus)
            raise AssertionError(f"the session bus did not start (exit {bus.returncode}): {self._said(log)!r}")
        self.bus_address = address

    def _start_window_manager(self):
        log = self._log("openbox")
        # openbox says why it cannot start on its standard output.
        wm = subprocess.Popen(["openbox", "--sm-disable", "--config-file", self._openbox_config()], env=self.env(),
                              stdout=log, stderr=subprocess.STDOUT)
        self.procs.append(wm)
        # Managing means the root window names the WM's check window, and
        # that window names it back: the last thing openbox sets up.
        def managed():
            if wm.poll() is not None:
                raise AssertionError(f"openbox ended (exit {wm.returncode}): {self._said(log)!r}")
            return self.wm_check() is not None
        wait_for(managed, 60, what="openbox to manage the screen")

    OPENBOX_RC = Path("/etc/xdg/openbox/rc.xml")

    def _openbox_config(self):
        """The system's openbox settings, but for the animation of minimising
        and restoring: it moves the window over the screen for a while after
        openbox has done what was asked, so a window read then would be
        neither where it was nor where it goes. Removed with the logs."""
        rc = self.OPENBOX_RC.read_text()
        animated = "<animateIconify>yes</animateIconify>"
        if animated not in rc:
            raise AssertionError(f"{self.OPENBOX_RC} no longer says {animated}: see how it animates now")
        f = tempfile.NamedTemporaryFile(prefix="quillon-openbox-", suffix=".xml")
        f.write(rc.replace(animated, "<animateIconify>no</animateIconify>").encode())
        f.flush()
        self.logs.append(f)
        return f.name

    def wm_check(self):
        out = self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False)
        if "window id #" not in out:
            return None
        win = out.split("#")[-1].strip()
        back = self.x("xprop", "-id", win, "_NET_SUPPORTING_WM_CHECK", check=False)
        return win if "window id #" in back else None

    def wm_sync(self, timeout=20):
        """Returns once the window manager has handled everything sent to it
        before this call: it handles requests in order, so once it has acted
        on ours, it has acted on whatever a client asked of it earlier."""
        count = int(self.x("xprop", "-root", "_NET_NUMBER_OF_DESKTOPS").split("=")[-1])
        want = count + 1 if count < 8 else count - 1
        self.x("wmctrl", "-n", str(want))
        wait_for(lambda: self.x("xprop", "-root", "_NET_NUMBER_OF_DESKTOPS").split("=")[-1].strip() == str(want),
                 timeout, what="the window manager to catch up")

    def __exit__(self, *exc):
        for p in reversed(self.procs):
            stop(p)
            if p.stdout:
                p.stdout.close()
        self.procs = []
        for log in self.logs:
            log.close()
        self.logs = []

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

    def pointer(self):
        """Where the pointer stands on the screen, (x, y)."""
        field = dict(l.split("=", 1) for l in self.x("xdotool", "getmouselocation", "--shell").split() if "=" in l)
        return int(field["X"]), int(field["Y"])

    def move_pointer(self, x, y):
        """Moves the pointer to (x, y) on the screen; returns once the server
        has it there. xdotool's --sync waits for the pointer to move, which
        it never does when it stands there already; and a window that
        appeared under a pointer standing still has had no motion in it,
        which the engine needs before it takes a click as the page's. So a
        pointer already there steps aside first."""
        if self.pointer() == (x, y):
            self.x("xdotool", "mousemove", "--sync", str(x - 1 if x > 0 else x + 1), str(y))
        self.x("xdotool", "mousemove", "--sync", str(x), str(y))

    def windows_named(self, name):
        out = self.x("xdotool", "search", "--onlyvisible", "--name", f"^{name}$", check=False)
        return [int(w) for w in out.split()]

    def open_menu(self):
        """(x, y, width, height) on the screen of a popup menu that is
        mapped, or None. GTK 3 types its menus as popup or dropdown menus;
        GTK 4 types every popup as a menu."""
        for line in self.x("xwininfo", "-root", "-children", check=False).splitlines():
            parts = line.split()
            if not parts or not parts[0].startswith("0x"):
                continue
            kind = self.x("xprop", "-id", parts[0], "_NET_WM_WINDOW_TYPE", check=False)
            if not any(t in kind for t in ("_POPUP_MENU", "_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_MENU")):
                continue
            info = dict(l.strip().split(":", 1) for l in self.x("xwininfo", "-id", parts[0], check=False).splitlines()
                        if ":" in l)
            if info.get("Map State", "").strip() == "IsViewable":
                return tuple(int(info[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width",
                                                    "Height"))
        return None


class Site:
    """The fixture server on 127.0.0.1:443 for https://quillon.test; or, with
    other arguments, one for another host of tools/sandbox's, which tests
    watch: Site("elsewhere.test", "127.0.0.3", cert="elsewhere")."""

    def __init__(self, host="quillon.test", address="127.0.0.1", cert="site", port=443):
        self.host, self.address, self.cert = host, address, cert
        self.port = port
        self.proc = None
        self.context = ssl.create_default_context(cafile=str(CERTS / "ca.pem"))

    def start(self):
        self.proc = subprocess.Popen(
            ["python3", str(SITE_DIR / "server.py"), "--cert", str(CERTS / f"{self.cert}.pem"),
             "--key", str(CERTS / f"{self.cert}.key"), "--host", self.address, "--port", str(self.port)],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wait_for(self._listening, 30, what="fixture server")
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
            with socket.create_connection((self.address, self.port), 0.2):
                return True
        except OSError:
            return False

    def _call(self, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(f"https://{self.host}{path}", data=data, method="POST" if data else "GET",
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, context=self.context, timeout=15) as r:
            text = r.read().decode()
            return json.loads(text) if text else None

    def visit(self, path):
        """Asks the site for path itself, whatever it answers: a route held
        `until` that path is seen goes on."""
        try:
            urllib.request.urlopen(urllib.request.Request(f"{SITE}{path}"), context=self.context, timeout=15).close()
        except urllib.error.HTTPError:
            pass

    def reset(self):
        self._call("/__test/reset", {})

    def route(self, path, **spec):
        self._call("/__test/route", dict(spec, path=path))

    def reports(self, since=0):
        return [r["data"] for r in self._call(f"/__test/reports?since={since}")]

    def report_time(self, predicate):
        """The server's time.time() of the first report that matches, or None."""
        return next((r["time"] for r in self._call("/__test/reports") if predicate(r["data"])), None)

    def requests(self, path=None):
        log = self._call("/__test/requests")
        return [r for r in log if path is None or r["path"] == path]

    def wait_report(self, predicate, timeout=30, what="a page report"):
        return wait_for(lambda: next((r for r in self.reports() if predicate(r)), None), timeout, 0.1, what)

    def wait_request(self, path, count=1, timeout=30):
        """The requests for path, once there are at least count of them."""
        return wait_for(lambda: (lambda seen: seen if len(seen) >= count else None)(self.requests(path)),
                        timeout, 0.1, f"{count} request(s) for {path}")

    def wait_settled(self, path="/", fresh_home=True, timeout=30):
        """Waits until a client has settled on its first site page: the page
        (main frame) has loaded, the page script's check has reached the
        site, and the native update check has reached the site or given up.
        Returns the request log at that point.

        The update check has a deadline of its own (5 s), and on a machine
        loaded enough it gives up before the site ever hears from it, so
        its request is waited for only as long as the check can live (with
        room for the client to start it); past that, no request of it can
        come. With a home used before, the page script's check may or may
        not be due (its throttle is kept in the page's storage), so it is
        not waited for."""
        self.wait_report(lambda r: r["kind"] == "load" and r["path"] == path and not r["frame"],
                         timeout, f"the first load of {path}")
        if fresh_home:
            self.wait_request(PAGE_MANIFEST, timeout=timeout)
        try:
            self.wait_request(UPDATE_MANIFEST, timeout=UPDATE_CHECK_LIFETIME)
        except AssertionError:
            pass  # it gave up on its own
        return self.requests()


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
            XDG_STATE_HOME=str(self.home / ".local/state"),
            XDG_DATA_DIRS=f"{self.home / '.local/share'}:/usr/share",
            # No accessibility bus: GTK 3 reads the first, GTK 4 the second.
            NO_AT_BRIDGE="1",
            GTK_A11Y="none",
            # The toolkit's own input method, whatever the machine or the
            # user's session would pick (GTK takes an installed fcitx5 module
            # for every locale): a test that wants another names it.
            GTK_IM_MODULE="gtk-im-context-simple",
            QUILLON_TEST_OPENED=str(self.opened_path),
        )
        env.update(self.extra_env)
        return env

    def install_browser(self, broken=False):
        """A "default browser" that records the URLs it is asked to open.

        Broken, its program is missing, so every launch fails; installed
        again, the program is there. The desktop entry and the defaults list
        stay the same throughout: GIO caches what it read of those and
        notices changes only some time later, but it looks for the program
        at each launch."""
        apps = self.home / ".local/share/applications"
        apps.mkdir(parents=True, exist_ok=True)
        config = self.home / ".config"
        config.mkdir(parents=True, exist_ok=True)
        program = self.home / ".local/bin/test-browser"
        program.parent.mkdir(parents=True, exist_ok=True)
        _write_if_changed(apps / "test-browser.desktop",
                          "[Desktop Entry]\nType=Application\nName=Test Browser\n"
                          f"Exec={program} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        _write_if_changed(config / "mimeapps.list",
                          "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n"
                          "x-scheme-handler/https=test-browser.desktop\n")
        if broken:
            program.unlink(missing_ok=True)
            return
        recorder = ROOT / "tests" / "e2e" / "record_url.py"
        staged = program.with_suffix(".new")
        staged.write_text(f'#!/bin/sh\nexec python3 {recorder} "$@"\n')
        staged.chmod(0o755)
        staged.replace(program)

    def opened_urls(self):
        try:
            return [l for l in self.opened_path.read_text().splitlines() if l]
        except FileNotFoundError:
            return []

    def opened_times(self):
        """{url: the time.time() the browser was first given it}."""
        try:
            lines = Path(f"{self.opened_path}.times").read_text().splitlines()
        except FileNotFoundError:
            return {}
        found = {}
        for line in lines:
            when, _, url = line.partition(" ")
            found.setdefault(url, float(when))
        return found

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
        # The engine's processes go with the client: left to notice it gone,
        # they could still report from a page into the next test.
        family = descendants(self.proc.pid) if self.proc and self.proc.poll() is None else []
        for pid, _ in family:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        stop(self.proc, signal.SIGKILL)
        wait_for(lambda: not running(family), 20, what="the engine's processes to end")
        if getattr(self, "stderr_file", None):
            self.stderr_file.close()

    def wait(self, timeout=30):
        return self.proc.wait(timeout)

    def stderr(self):
        if not self.stderr_file.closed:
            self.stderr_file.flush()
        return self.stderr_path.read_text(errors="replace")

    def window(self, timeout=30):
        """The X id of the client's main window once it is mapped."""
        try:
            return wait_for(lambda: self._own_windows(), timeout, 0.1, "the client's window")[0]
        except AssertionError as e:
            # Say what became of the client, and what it has on the screen
            # that the window manager has not taken on.
            status = self.proc.poll()
            if status is not None:
                raise AssertionError(f"{e}; the client ended with status {status}: {self.stderr()[-4000:]!r}") from None
            out = self.desktop.x("xdotool", "search", "--pid", str(self.proc.pid), check=False)
            raise AssertionError(f"{e}; the client still runs, with windows {out.split()} "
                                 f"(stderr: {self.stderr()[-2000:]!r})") from None

    def _own_windows(self):
        """The client's windows that the window manager has taken on (it
        sets their WM_STATE): its top-level windows as the user sees them.
        Menus, tooltips and the other short-lived windows a toolkit maps
        for itself are never managed, and a window the manager has not yet
        taken on cannot be clicked where its frame will put it."""
        out = self.desktop.x("xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid), check=False)
        return [int(w) for w in out.split()
                if "WM_STATE(WM_STATE)" in self.desktop.x("xprop", "-id", w, "WM_STATE", check=False)]

    def _window_failed(self, win, what, result):
        """Why a window the client had is not there to use: what X said, and
        whether the client still runs (and what it said if it ended)."""
        status = self.proc.poll()
        state = "still running" if status is None else f"ended with status {status}: {self.stderr()[-4000:]!r}"
        raise AssertionError(f"{what} of window {win} failed ({result.stderr.strip()!r}); the client is {state}; "
                             f"its windows now: {self._own_windows() if status is None else []}")

    def geometry(self, win):
        """(x, y, width, height) of the window's client area on the screen."""
        result = run("xwininfo", "-id", str(win), env=self.desktop.env(), check=False)
        if result.returncode != 0:
            self._window_failed(win, "xwininfo", result)
        info = result.stdout
        field = {}
        for line in info.splitlines():
            if ":" in line:
                k, v = line.split(":", 1)
                field[k.strip()] = v.strip()
        return (int(field["Absolute upper-left X"]), int(field["Absolute upper-left Y"]),
                int(field["Width"]), int(field["Height"]))

    def click_page(self, win, x, y, button=1):
        """A real pointer click at page coordinates (x, y) of the window's
        content, wherever the pointer stood before."""
        left, top, _, _ = self.geometry(win)
        self.desktop.move_pointer(left + x, top + y)
        self.desktop.x("xdotool", "click", str(button))

    def wm_state(self, win):
        return self.desktop.x("xprop", "-id", str(win), "_NET_WM_STATE", check=False)

    def main_loop_sync(self):
        """Returns once the client's main loop has run everything queued on
        it before this call, and its requests to the X server have gone out.

        The tray item's properties are answered on the main loop, in turn
        with what is queued there; the second question arrives after the
        first answer, so in a later turn of the loop, which first sends
        what the earlier turn asked of the X server."""
        item = f"org.kde.StatusNotifierItem-{self.proc.pid}-1"
        def ask():
            return run("dbus-send", "--session", "--print-reply", f"--dest={item}", "--reply-timeout=10000",
                       "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                       "string:org.kde.StatusNotifierItem", "string:Id",
                       env=self.desktop.env(), check=False, timeout=15).returncode == 0
        # The item takes its name on the bus a little after start.
        wait_for(ask, 30, what="the client's tray item on the bus")
        if not ask():
            raise AssertionError("the client's tray item stopped answering")

    def settle_window(self):
        """Returns once whatever the client asked of its window before this
        call has been done by the window manager."""
        self.main_loop_sync()
        self.desktop.wm_sync()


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
        # Before the client goes: a test that failed says what its clients said.
        self.addCleanup(self._tell_on_failure, c)
        return c

    def _tell_on_failure(self, client):
        result = getattr(getattr(self, "_outcome", None), "result", None)
        failed = result is not None and any(getattr(test, "test_case", test) is self
                                            for test, _ in result.failures + result.errors)
        if not failed or client.proc is None:
            return
        try:
            said = client.stderr()
        except OSError as e:
            said = f"(unreadable: {e})\n"
        print(f"\n--- the client's stderr (exit status {client.proc.poll()}) ---\n{said}--- end ---",
              file=sys.stderr, flush=True)
