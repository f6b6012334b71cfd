#!/usr/bin/env python3
"""Side-by-side start-up, memory and page-script benchmarks of the client and
of general browsers on the same engine (and Chromium), under Xvfb, against
the fixture site on loopback. Run through bench/run, which puts it inside
tools/sandbox and a PID namespace of its own (so nothing it starts outlives
it).

Every program runs as the unprivileged user nobody with a home of its own,
the same environment and the same display, window manager and session bus.
The fixture server runs inside this process, so a page's beacon wakes the
harness at once and the server's clock is the harness's clock.
"""
import argparse
import hashlib
import json
import mimetypes
import os
import platform
import posixpath
import re
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from http.server import ThreadingHTTPServer
from pathlib import Path
from urllib.parse import quote, unquote, urlsplit

import pages
import procs
import stats

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
sys.path.insert(0, str(ROOT / "tests" / "site"))
import server as fixture  # noqa: E402  the fixture site's own request handler

SITE = "https://quillon.test/"
USER, GROUP = 65534, 65534  # nobody, nogroup
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
CLIENT_SOCKET = "/tmp/com_quillon_desktop_si.sock"
SPLASH_FADE_S = 0.260
LOAD_TIMEOUT_S = 30
SITE_PORT = 443  # where tools/sandbox sends quillon.test
BACKEND_PORT = 4443  # the site behind the relay, when the network has a round trip
DOCS = Path("/usr/share/doc/python3.11/html")  # Debian's python3.11-doc
DOCS_PREFIX = "/pydoc/"
# The client's builds (GTK 3, GTK 4, another commit's) and the floor: the
# day and hidden cases compare these alone.
CLIENT_PEERS = ("quillon", "gtk4", "baseline", "floor")
LATENCY_PEERS = CLIENT_PEERS + ("minibrowser",)
CASES = ("start", "script", "latency", "day", "hidden")
HIDDEN_SETTLE_S = 2
# How the bench takes a window out of sight and back for each hidden state:
# (xdotool's command, the X tool that shows it done, what that tool then
# says, what is awaited), one pair a state.
HIDING = {
    "minimised": (("windowminimize", ["xprop", "-id", "{w}", "WM_STATE"], "Iconic", "WM_STATE Iconic"),
                  ("windowactivate", ["xprop", "-id", "{w}", "WM_STATE"], "Normal", "WM_STATE Normal")),
    "withdrawn": (("windowunmap", ["xwininfo", "-id", "{w}"], "IsUnMapped", "the window unmapped"),
                  ("windowmap", ["xwininfo", "-id", "{w}"], "IsViewable", "the window mapped")),
}
HEAD_TAG = re.compile(rb"<head(\s[^>]*)?>", re.I)


def log(*args):
    print(*args, file=sys.stderr, flush=True)


# --------------------------------------------------------------------------
# The fixture site, served from this process.

class Site:
    def __init__(self, certs, root):
        self.cond = threading.Condition()
        cond = self.cond

        class Handler(fixture.Handler):
            # What the working day puts at the top of every HTML page's head
            # (its driver), and the Python documentation served at /pydoc/.
            inject = None
            docs = None

            def do_POST(self):
                super().do_POST()
                if urlsplit(self.path).path == "/__test/report":
                    with cond:
                        cond.notify_all()

            def _serve(self, url):
                if self.docs and url.path.startswith(DOCS_PREFIX):
                    return self._serve_docs(unquote(url.path[len(DOCS_PREFIX):]))
                return super()._serve(url)

            def _serve_docs(self, rel):
                # Normalised from the top, so no ".." leaves the folder.
                path = self.docs / posixpath.normpath("/" + rel).lstrip("/")
                if path.is_dir():
                    path = path / "index.html"
                if not path.is_file():
                    return self._send(404, "not found", "text/plain")
                ctype = mimetypes.guess_type(path.name)[0] or "application/octet-stream"
                if ctype.startswith("text/") or ctype == "application/javascript":
                    ctype += "; charset=utf-8"
                return self._send(200, path.read_bytes(), ctype)

            def _send(self, status, body, ctype="application/json", headers=None, cookies=()):
                if self.inject and ctype.startswith("text/html"):
                    if isinstance(body, str):
                        body = body.encode()
                    head = HEAD_TAG.search(body)
                    if head:
                        body = body[:head.end()] + self.inject + body[head.end():]
                return super()._send(status, body, ctype, headers, cookies)

        Handler.root = Path(root).resolve()
        self.handler = Handler
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(str(certs / "site.pem"), str(certs / "site.key"))
        self.httpd = self._listen(SITE_PORT, handshake_in_accept=True)
        self.backend = None
        self.relay = None

    def _listen(self, port, handshake_in_accept):
        httpd = (ThreadingHTTPServer if handshake_in_accept else NoDelayServer)(("127.0.0.1", port), self.handler)
        httpd.daemon_threads = True
        httpd.socket = self.context.wrap_socket(httpd.socket, server_side=True,
                                                do_handshake_on_connect=handshake_in_accept)
        threading.Thread(target=httpd.serve_forever, daemon=True).start()
        return httpd

    def relay_on(self, rtt_ms):
        """Puts a network with the given round trip between the programs and
        the site: the site moves to a port of its own behind bench/relay.py,
        which takes the site's address. The handshake happens in each
        connection's thread there, so one delayed handshake holds up no
        other connection, and every write goes out at once (NoDelayServer),
        so that what a connection waits for is the round trip alone."""
        self.httpd.shutdown()
        self.httpd.server_close()
        self.httpd = None
        if not self.backend:
            self.backend = self._listen(BACKEND_PORT, handshake_in_accept=False)
        self.relay = subprocess.Popen([sys.executable, str(HERE / "relay.py"), "--listen", f"127.0.0.1:{SITE_PORT}",
                                       "--to", f"127.0.0.1:{BACKEND_PORT}", "--rtt-ms", str(rtt_ms)],
                                      stdout=subprocess.PIPE, text=True)
        if self.relay.stdout.readline().strip() != "ready":
            raise RuntimeError("the relay did not start")

    def relay_off(self):
        if self.relay:
            self.relay.kill()
            self.relay.wait(5)
            self.relay = None
        if not self.httpd:
            self.httpd = self._listen(SITE_PORT, handshake_in_accept=True)

    def set_day(self, inject, docs=None):
        self.handler.inject = inject
        self.handler.docs = docs

    def set_root(self, root):
        self.handler.root = Path(root).resolve()

    def reset(self):
        fixture.reset()

    def reports(self):
        with fixture.LOCK:
            return [dict(r["data"], received=r["time"]) for r in fixture.STATE["reports"]
                    if isinstance(r.get("data"), dict)]

    def requests(self):
        with fixture.LOCK:
            return list(fixture.STATE["requests"])

    def wait(self, pick, timeout):
        """The first non-empty pick(reports), waiting at most timeout s."""
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                found = pick(self.reports())
                left = deadline - time.monotonic()
                if found or left <= 0:
                    return found
                self.cond.wait(min(left, 0.5))

    def close(self):
        self.relay_off()
        for httpd in (self.httpd, self.backend):
            if httpd:
                httpd.shutdown()


class NoDelayServer(ThreadingHTTPServer):
    """Sends each write at once. The handler writes an answer's head and body
    separately; with Nagle's algorithm the body would wait for the peer's
    (delayed, 40 ms) acknowledgement of the head, a stall of this server's
    making that a server tuned for the web (TCP_NODELAY) does not have."""

    def get_request(self):
        sock, address = super().get_request()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return sock, address


def first(kind, path=None, **match):
    def pick(reports):
        for r in reports:
            if r.get("kind") != kind or r.get("frame"):
                continue
            if path is not None and r.get("path") != path:
                continue
            if all(r.get(k) == v for k, v in match.items()):
                return r
        return None
    return pick


# --------------------------------------------------------------------------
# The desktop every program shares.

def as_user(argv):
    return ["setpriv", f"--reuid={USER}", f"--regid={GROUP}", "--clear-groups", "--", *argv]


def owned_dir(path, mode=0o700):
    path = Path(path)
    path.mkdir(parents=True, exist_ok=True)
    os.chown(path, USER, GROUP)
    path.chmod(mode)
    return path


def wait_until(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise RuntimeError(f"timed out after {timeout}s waiting for {what}")


class Desktop:
    def __init__(self, work, xwatch, native_size=False):
        self.native_size = native_size
        self.work = Path(work)
        self.xwatch_bin = xwatch
        self.procs = []
        self.events = []
        self.lock = threading.Lock()

    def start(self):
        r, w = os.pipe()
        x = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                              "-noreset"],
                             pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        self.procs.append(x)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        self.runtime = owned_dir(self.work / "runtime")
        bus = subprocess.Popen(as_user(["dbus-daemon", "--session", "--nofork", "--print-address=1"]),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                               env={"PATH": os.environ["PATH"], "XDG_RUNTIME_DIR": str(self.runtime)})
        self.procs.append(bus)
        self.bus = bus.stdout.readline().strip()
        self.bus_pid = bus.pid
        wm_args = ["openbox", "--sm-disable"]
        if not self.native_size:
            wm_args += ["--config-file", str(HERE / "openbox-rc.xml")]
        wm = subprocess.Popen(wm_args, env=dict(os.environ, DISPLAY=self.display),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(wm)
        wait_until(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in subprocess.run(
            ["xprop", "-root"], env=dict(os.environ, DISPLAY=self.display),
            capture_output=True, text=True).stdout, 10, "openbox")
        self.watch = subprocess.Popen([str(self.xwatch_bin)], env=dict(os.environ, DISPLAY=self.display),
                                      stdout=subprocess.PIPE, text=True, bufsize=1)
        self.procs.append(self.watch)
        ready = threading.Event()
        threading.Thread(target=self._read_watch, args=(ready,), daemon=True).start()
        if not ready.wait(10):
            raise RuntimeError("xwatch did not start")
        return self

    def _read_watch(self, ready):
        for line in self.watch.stdout:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "ready":
                ready.set()
                continue
            with self.lock:
                self.events.append((parts[0], float(parts[1]), parts[2:]))

    def x_events(self, since):
        with self.lock:
            return [e for e in self.events if e[1] >= since]

    def env(self, home, extra=None):
        home = Path(home)
        env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": str(home), "USER": "nobody", "LOGNAME": "nobody", "LANG": "C.UTF-8",
            "DISPLAY": self.display, "GDK_BACKEND": "x11",
            "DBUS_SESSION_BUS_ADDRESS": self.bus, "XDG_RUNTIME_DIR": str(self.runtime),
            "XDG_CONFIG_HOME": str(home / ".config"), "XDG_DATA_HOME": str(home / ".local/share"),
            "XDG_CACHE_HOME": str(home / ".cache"),
            # GTK's accessibility bridge, off for every program alike.
            "NO_AT_BRIDGE": "1",
        }
        env.update(extra or {})
        return env

    def own_pids(self):
        return {p.pid for p in self.procs}

    def desktop_pids(self):
        """The bus and what it started (session services): the desktop's, not
        any one program's."""
        return set(procs.tree(self.bus_pid))

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.kill()
                p.wait(5)


def stray_user_processes(keep):
    """Processes of the benchmark user that outlived their program, other
    than the desktop's own."""
    out = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in keep:
            continue
        try:
            with open(f"/proc/{name}/status") as f:
                status = dict(l.split(":", 1) for l in f if ":" in l)
            uid = int(status["Uid"].split()[0])
            zombie = status["State"].split()[0] in ("Z", "X")
        except (OSError, KeyError, ValueError, IndexError):
            continue
        if zombie:
            continue
        if uid == USER:
            out.append(int(name))
    return out


# --------------------------------------------------------------------------
# The programs compared.

class Peer:
    name = ""
    label = ""
    engine = "WebKitGTK"

    def prepare(self, home):
        """Makes whatever profile the program needs in home (once per bench)."""

    def argv(self, home):
        raise NotImplementedError

    def extra_env(self):
        return {}

    def after_run(self):
        pass


class Client(Peer):
    name = "quillon"
    label = "Quillon (this client)"

    def __init__(self, binary, env=None, name=None, label=None, preload=None):
        self.binary = str(binary)
        self.env = env or {}
        self.preload = preload
        if name:
            self.name = name
        if label:
            self.label = label

    def argv(self, home):
        # The preload goes on after setpriv, which must not load it itself.
        if self.preload:
            return ["env", f"LD_PRELOAD={self.preload}", self.binary]
        return [self.binary]

    def extra_env(self):
        return self.env

    def after_run(self):
        # A killed client leaves its single-instance socket behind.
        try:
            os.unlink(CLIENT_SOCKET)
        except OSError:
            pass


class MiniBrowser(Peer):
    name = "minibrowser"
    label = "MiniBrowser"

    def __init__(self, args=(), name=None, label=None, url=SITE):
        self.args = list(args)
        self.url = url
        if name:
            self.name = name
        if label:
            self.label = label

    def argv(self, home):
        return [MINIBROWSER, *self.args, self.url]


class Floor(Peer):
    """bench/floor.c: one window, one web view, the site root, defaults."""
    name = "floor"
    label = "floor (WebKitGTK: one window, one web view)"

    def __init__(self, binary):
        self.binary = str(binary)

    def argv(self, home):
        return [self.binary, SITE]


class Surf(Peer):
    name = "surf"
    label = "surf"

    def argv(self, home):
        return ["surf", SITE]


class Epiphany(Peer):
    """GNOME Web as an installed web application: a profile directory named
    after the app's GApplication id, holding the .app marker and the app's
    desktop file, as the browser's "Install as Web App" makes them."""
    name = "epiphany"
    label = "GNOME Web (epiphany, application mode)"

    def _profile(self, home):
        # GNOME Web 43 names a web app org.gnome.Epiphany.WebApp_ followed by
        # the SHA-1 of its name; profile and desktop file carry that name.
        gapp = "org.gnome.Epiphany.WebApp_" + hashlib.sha1(b"Quillon").hexdigest()
        return Path(home) / ".local/share" / gapp, gapp

    def prepare(self, home):
        profile, gapp = self._profile(home)
        profile.mkdir(parents=True, exist_ok=True)
        (profile / ".app").touch()
        (profile / f"{gapp}.desktop").write_text(
            "[Desktop Entry]\nName=Quillon\n"
            f"Exec=epiphany --application-mode \"--profile={profile}\" {SITE}\n"
            "StartupNotify=true\nTerminal=false\nType=Application\nCategories=GNOME;GTK;\n"
            f"StartupWMClass={gapp}\n")
        apps = Path(home) / ".local/share/applications"
        apps.mkdir(parents=True, exist_ok=True)
        link = apps / f"{gapp}.desktop"
        if not link.exists():
            link.symlink_to(profile / f"{gapp}.desktop")

    def argv(self, home):
        profile, _ = self._profile(home)
        return ["epiphany", "--application-mode", f"--profile={profile}", SITE]


class Chromium(Peer):
    name = "chromium"
    label = "Chromium (--app, fresh profile)"
    engine = "Blink"

    def __init__(self, ca):
        self.ca = ca

    def prepare(self, home):
        # Chromium on Linux takes local roots from the user's NSS database,
        # not from the system bundle that the sandbox extends.
        nss = Path(home) / ".pki/nssdb"
        nss.mkdir(parents=True, exist_ok=True)
        if shutil.which("certutil"):
            subprocess.run(["certutil", "-N", "-d", f"sql:{nss}", "--empty-password"],
                           check=False, capture_output=True)
            subprocess.run(["certutil", "-A", "-d", f"sql:{nss}", "-n", "quillon-test-root",
                            "-t", "C,,", "-i", str(self.ca)], check=False, capture_output=True)

    def argv(self, home):
        return ["chromium", f"--user-data-dir={home}/chromium-profile", "--no-first-run",
                "--no-default-browser-check", f"--app={SITE}"]


# --------------------------------------------------------------------------
# One launch.

class Bench:
    def __init__(self, args):
        self.args = args
        self.build = Path(args.build).resolve()
        self.certs = self.build / "test-ca"
        self.work = Path(tempfile.mkdtemp(prefix="quillon-bench-"))
        os.chmod(self.work, 0o755)
        self.site_dir = pages.build(self.work / "site")
        self.out = Path(args.out)
        self.out.mkdir(parents=True, exist_ok=True)
        self.logs = self.out / "logs"
        self.logs.mkdir(exist_ok=True)

    def home_for(self, peer):
        home = owned_dir(self.work / "homes" / peer.name)
        for sub in (".config", ".local/share", ".cache"):
            owned_dir(home / sub)
        peer.prepare(home)
        subprocess.run(["chown", "-R", f"{USER}:{GROUP}", str(home)], check=True)
        return home

    def kill(self, proc, peer):
        procs.kill_tree(proc.pid)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(5)
        procs.reap_orphans(self.desktop.own_pids())
        keep = self.desktop.desktop_pids()
        for _ in range(20):
            strays = stray_user_processes(keep)
            if not strays:
                break
            for pid in strays:
                procs.kill_tree(pid, 1)
            time.sleep(0.05)
        procs.reap_orphans(self.desktop.own_pids())
        peer.after_run()

    def launch(self, peer, home, logname, extra_env=None):
        self.site.reset()
        logf = open(self.logs / logname, "wb")
        env = self.desktop.env(home, {**peer.extra_env(), **(extra_env or {})})
        t0 = time.time()
        proc = subprocess.Popen(as_user(peer.argv(home)), env=env, cwd=str(home),
                                stdout=logf, stderr=logf, stdin=subprocess.DEVNULL,
                                preexec_fn=procs.make_subreaper, start_new_session=True)
        logf.close()
        return proc, t0

    def run_start(self, peer, home, index, mode):
        """mode: "warmup" (up to load), "start" (up to load, with the paint and
        window figures), "timed" (load + 5 s) or "idle" (load + 30 s)."""
        proc, t0 = self.launch(peer, home, f"{peer.name}-{index:02d}-{mode}.log")
        result = {"peer": peer.name, "run": index, "mode": mode, "launch": t0}
        try:
            load = self.site.wait(first("load", "/"), LOAD_TIMEOUT_S)
            seen = time.time()
            at_load = procs.snapshot(proc.pid)
            if not load:
                result["error"] = f"no load beacon within {LOAD_TIMEOUT_S} s (exit status {proc.poll()})"
                return result
            load_wall = load["wall"] / 1000
            result.update(load_s=load_wall - t0, load_recv_s=load["received"] - t0,
                          seen_s=seen - t0, cpu_load_s=at_load["cpu_s"],
                          width=load.get("width"), height=load.get("height"),
                          origin_vs_now_ms=load["now"] - (load["origin"] + load["rel"]))
            if mode == "warmup":
                return result
            if mode == "start":
                # The paint beacon comes before the load event, but a window
                # may show its first pixels only after it: wait for both.
                self.site.wait(first("paint", "/"), 2)
                deadline = time.monotonic() + 5
                while time.monotonic() < deadline and not any(
                        e[0] == "paint" for e in self.desktop.x_events(t0)):
                    time.sleep(0.05)
            else:
                self._sleep_until(load_wall + 5)
                at5 = procs.snapshot(proc.pid)
                result.update(pss5_kib=at5["pss_kib"], uss5_kib=at5["uss_kib"], dirty5_kib=at5["dirty_kib"],
                              cpu5_s=at5["cpu_s"],
                              processes5=at5["processes"])
            if mode == "idle":
                self._sleep_until(load_wall + 30)
                at30 = procs.snapshot(proc.pid)
                result.update(pss30_kib=at30["pss_kib"], uss30_kib=at30["uss_kib"],
                              dirty30_kib=at30["dirty_kib"], cpu30_s=at30["cpu_s"],
                              cpu_idle30_s=at30["cpu_s"] - at_load["cpu_s"],
                              cpu_5_30_s=at30["cpu_s"] - at5["cpu_s"], processes30=at30["processes"])
            paint = self.site.wait(first("paint", "/"), 0.1)
            if paint:
                result.update(fcp_s=paint["wall"] / 1000 - t0, fcp_recv_s=paint["received"] - t0,
                              fcp_how=paint.get("how"))
            xev = self.desktop.x_events(t0)
            maps = [e for e in xev if e[0] == "map"]
            paints = [e for e in xev if e[0] == "paint"]
            if maps:
                result.update(window_s=maps[0][1] - t0, window_class=maps[0][2][3] if len(maps[0][2]) > 3 else None,
                              window_size=maps[0][2][1:3])
            if paints:
                result["first_paint_s"] = paints[0][1] - t0
            roots = [r for r in self.site.requests() if r["path"] == "/" and r["method"] == "GET"]
            if roots:
                # When the site root was first asked for, and how long the
                # load took from the request that fetched the page shown.
                result["request_s"] = roots[0]["time"] - t0
                result["request_to_load_s"] = result["load_s"] - (roots[-1]["time"] - t0)
            if isinstance(peer, Client):
                # The splash's probe is the first request for the site root;
                # the splash's own navigation there is the second.
                if roots:
                    result["probe_s"] = roots[0]["time"] - t0
                if len(roots) > 1:
                    result["navigate_s"] = roots[1]["time"] - t0
                    if "first_paint_s" in result:
                        result["splash_painted"] = result["first_paint_s"] < result["navigate_s"]
                result["load_nofade_s"] = result["load_s"] - SPLASH_FADE_S
                if "fcp_s" in result:
                    result["fcp_nofade_s"] = result["fcp_s"] - SPLASH_FADE_S
            return result
        finally:
            self.kill(proc, peer)

    @staticmethod
    def _sleep_until(wall):
        left = wall - time.time()
        if left > 0:
            time.sleep(left)

    @staticmethod
    def missing(peer):
        """Why the program cannot run here, or None."""
        program = peer.argv(Path("/nonexistent"))
        exe = program[2] if program[0] == "env" else program[0]
        return None if shutil.which(exe) or os.access(exe, os.X_OK) else f"{exe} is not installed"

    def bench_peers(self, peers, timed_mode=None):
        """Every program's launches in turn (run i of each, in an order that
        rotates from run to run), so that whatever else the machine does
        falls on all of them alike. timed_mode, when given, is every timed
        launch's mode (none held for the idle figures)."""
        groups, homes, live = {}, {}, []
        for peer in peers:
            groups[peer.name] = {"peer": peer.name, "label": peer.label, "engine": peer.engine, "runs": []}
            why = self.missing(peer)
            if why:
                log(f"== {peer.label}: {why}")
                groups[peer.name]["error"] = why
                continue
            homes[peer.name] = self.home_for(peer)
            live.append(peer)
        for i in range(self.args.warmup):
            for peer in list(live):
                r = self.run_start(peer, homes[peer.name], i, "warmup")
                log(f"   warm-up {i} {peer.name}: " + (r.get("error") or f"load {r['load_s']:.3f} s"))
                if r.get("error"):
                    groups[peer.name].update(error=r["error"], runs=[r])
                    live.remove(peer)
        for i in range(self.args.runs):
            mode = timed_mode or ("idle" if i < self.args.idle_runs else "timed")
            shift = i % len(live) if live else 0
            for peer in live[shift:] + live[:shift]:
                r = self.run_start(peer, homes[peer.name], i, mode)
                groups[peer.name]["runs"].append(r)
                if r.get("error"):
                    log(f"   run {i} {peer.name}: {r['error']}")
                else:
                    log(f"   run {i} {peer.name}: paint {r.get('first_paint_s', float('nan')):.3f} "
                        f"fcp {r.get('fcp_s', float('nan')):.3f} load {r['load_s']:.3f} s"
                        + (f", pss {r['pss5_kib'] / 1024:.0f} MiB" if r.get("pss5_kib") else ""))
        for peer in live:
            groups[peer.name].update(summary=summarise(groups[peer.name]["runs"]), loadavg_after=loadavg())
        return [groups[p.name] for p in peers]

    def bench_pair(self, base, variant):
        """A setting against the program without it, launched alternately so
        that whatever else the machine does falls on both alike; the effect
        is the median of the per-pair differences."""
        log(f"== {variant.label} (alternating with {base.label})")
        homes = {base.name: self.home_for(base), variant.name: self.home_for(variant)}
        for i in range(self.args.warmup):
            for p in (base, variant):
                r = self.run_start(p, homes[p.name], i, "warmup")
                if r.get("error"):
                    log(f"   warm-up {i} of {p.name}: {r['error']}")
                    return {"peer": variant.name, "label": variant.label, "base": base.name,
                            "error": r["error"], "runs": [r]}
        runs = {base.name: [], variant.name: []}
        for i in range(self.args.runs):
            mode = "idle" if i < self.args.idle_runs else "timed"
            order = (base, variant) if i % 2 == 0 else (variant, base)
            for p in order:
                runs[p.name].append(self.run_start(p, homes[p.name], i, mode))
            b, v = runs[base.name][-1], runs[variant.name][-1]
            if not b.get("error") and not v.get("error"):
                log(f"   pair {i}: load {b['load_s']:.3f} → {v['load_s']:.3f} s, "
                    f"uss {b['uss5_kib'] / 1024:.0f} → {v['uss5_kib'] / 1024:.0f} MiB")
        diffs = {}
        for metric in ("window_s", "first_paint_s", "fcp_s", "load_s", "pss5_kib", "uss5_kib", "dirty5_kib",
                       "cpu_load_s"):
            pairs = [(b.get(metric), v.get(metric)) for b, v in zip(runs[base.name], runs[variant.name])
                     if not b.get("error") and not v.get("error")]
            diffs[metric] = stats.summary([v - b for b, v in pairs if b is not None and v is not None])
        return {"peer": variant.name, "label": variant.label, "base": base.name, "base_label": base.label,
                "runs": runs[variant.name], "base_runs": runs[base.name],
                "summary": summarise(runs[variant.name]), "base_summary": summarise(runs[base.name]),
                "difference": diffs, "loadavg_after": loadavg()}

    # ----------------------------------------------------------------------
    # The page script's cost.

    def bench_script(self, client_peer):
        out = {}
        mb = MiniBrowser()
        home = self.home_for(mb)
        n = max(3, self.args.runs)
        seq = []
        for i in range(n + 1):  # the first of each is a warm-up
            for variant in ("plain", "script"):
                seq.append(f"/rescan/{variant}.html?mode=chain&variant={variant}")
        seq.append("/rescan/capture.html?mode=capture")
        start = SITE.rstrip("/") + seq[0] + "&seq=" + quote(",".join(seq[1:]), safe="")
        log("== page script: load with and without it, and re-scans (MiniBrowser)")
        peer = MiniBrowser(url=start, name="minibrowser-script")
        proc, t0 = self.launch(peer, home, "script-minibrowser.log")
        try:
            done = self.site.wait(first("rescan"), 60 + 6 * n)
            loads = [r for r in self.site.reports() if r.get("kind") == "pageload"]
        finally:
            self.kill(proc, peer)
        by = {"plain": [], "script": []}
        for r in loads:
            by.setdefault(r.get("variant"), []).append(r)
        for variant, rs in by.items():
            rs = rs[1:]  # the warm-up
            out[f"load_{variant}"] = stats.summary([r["load"] for r in rs])
            out[f"dcl_{variant}"] = stats.summary([r["dcl"] for r in rs])
            out[f"elements_{variant}"] = rs[0]["elements"] if rs else None
            out[f"hidden_{variant}"] = rs[0]["hidden"] if rs else None
        out["load_ratio"] = stats.ratio(out.get("load_script"), out.get("load_plain"))
        out["capture"] = done
        if done and not done.get("error"):
            log(f"   re-scan (copy in MiniBrowser): {done['median_ms']:.3f} ms on {done['elements']} elements")

        log("== page script: re-scan frames, copy of the script in MiniBrowser")
        peer = MiniBrowser(url=SITE + "rescan/capture.html?mode=frames", name="minibrowser-script")
        proc, t0 = self.launch(peer, home, "script-minibrowser-frames.log")
        try:
            frames = self.site.wait(first("rescan"), 60)
        finally:
            self.kill(proc, peer)
        out["frames_minibrowser"] = frame_summary(frames)

        log("== page script: re-scan frames inside the client")
        self.site.set_root(self.site_dir / "frames-root")
        try:
            chome = self.home_for(client_peer)
            proc, t0 = self.launch(client_peer, chome, "script-client.log")
            try:
                frames = self.site.wait(first("rescan"), 60)
            finally:
                self.kill(proc, client_peer)
        finally:
            self.site.set_root(self.site_dir)
        out["frames"] = frame_summary(frames)
        if out["frames"] and out["frames"].get("with"):
            log(f"   frame with re-scan {frames['mean_with_ms']:.3f} ms, without {frames['mean_without_ms']:.3f} ms")
        out["changes"] = self.bench_changes(client_peer)
        # The same page and changes without the script: what the engine
        # itself keeps of a page that changes 1,000 times, in the client
        # with its page script left out and in the floor.
        if self.noscript:
            out["changes_noscript"] = self.bench_changes(self.noscript)
        if self.floor:
            out["changes_floor"] = self.bench_changes(self.floor)
        return out

    def bench_changes(self, client_peer):
        """1,000 in-place changes on a page of 100,000 elements inside the
        client (or the floor, without the script): the cost of each, and the
        memory after the first and after the last."""
        log(f"== page script: 1,000 in-place changes on 100,000 elements in {client_peer.name}")
        self.site.set_root(self.site_dir / "changes-root")
        try:
            home = self.home_for(client_peer)
            proc, t0 = self.launch(client_peer, home, f"script-{client_peer.name}-changes.log")
            try:
                first_change = self.site.wait(first("changes-first"), 120)
                at_first = procs.snapshot(proc.pid) if first_change else None
                done = self.site.wait(first("changes"), 180)
                at_last = procs.snapshot(proc.pid) if done and not done.get("error") else None
            finally:
                self.kill(proc, client_peer)
        finally:
            self.site.set_root(self.site_dir)
        if not done or done.get("error"):
            return {"error": (done or {}).get("error", "no result")}
        if isinstance(client_peer, Client) and client_peer is not self.noscript and not done.get("in_client"):
            return {"error": "the page ran without the client's script"}
        out = frame_summary(dict(done, how="changes", hidden=done["footer_hidden"]))
        out.update(changes=done["changes"], footer_shown=done["footer_shown"],
                   pss_first_kib=at_first and at_first["pss_kib"], pss_last_kib=at_last and at_last["pss_kib"],
                   dirty_first_kib=at_first and at_first["dirty_kib"], dirty_last_kib=at_last and at_last["dirty_kib"])
        log(f"   change {out['mean_with_ms']:.3f} ms a frame against {out['mean_without_ms']:.3f} ms, "
            f"PSS {out['pss_first_kib'] / 1024:.0f} → {out['pss_last_kib'] / 1024:.0f} MiB")
        return out

    # ----------------------------------------------------------------------
    # A network with a round trip.

    def bench_latency(self, peers):
        """Start-up of the client, the floor and MiniBrowser with the site
        behind bench/relay.py, after checking what the relay adds to a
        connection."""
        chosen = [p for p in peers if p.name in LATENCY_PEERS]
        rtt = self.args.rtt_ms
        log(f"== a network with a {rtt:g} ms round trip: {', '.join(p.name for p in chosen)}")
        self.site.relay_on(rtt)
        try:
            check = {"direct": connection_times(BACKEND_PORT, self.certs / "ca.pem"),
                     "relayed": connection_times(SITE_PORT, self.certs / "ca.pem")}
            for way, c in check.items():
                log(f"   {way}: connect + TLS {c['handshake_ms']['median']:.1f} ms, "
                    f"one request on it {c['request_ms']['median']:.1f} ms")
            groups = self.bench_peers(chosen, timed_mode="start")
        finally:
            self.site.relay_off()
        by = {g["peer"]: g for g in groups}
        floor = by.get("floor")
        ratios = {}
        for g in groups:
            if g["peer"] == "floor" or g.get("error") or not floor or floor.get("error"):
                continue
            load = "load_nofade_s" if g["peer"] == "quillon" else "load_s"
            ratios[g["peer"]] = {
                "load": pair_ratios(g["runs"], floor["runs"], load, "load_s"),
                "first_paint": pair_ratios(g["runs"], floor["runs"], "first_paint_s", "first_paint_s"),
                "fcp": pair_ratios(g["runs"], floor["runs"], "fcp_nofade_s" if g["peer"] == "quillon" else "fcp_s",
                                   "fcp_s"),
            }
        return {"rtt_ms": rtt, "check": check, "peers": groups, "ratios": ratios, "loadavg_after": loadavg()}

    # ----------------------------------------------------------------------
    # A working day: thousands of in-place changes and hundreds of loads.

    def day_pages(self):
        """The pages the day goes through: the sample site's two shapes,
        repeated so that they make a quarter of the picks, and the
        Python documentation (tutorial, library, reference, how-tos)."""
        docs = sorted(p.relative_to(DOCS).as_posix() for part in ("tutorial", "library", "reference", "howto")
                      for p in (DOCS / part).glob("*.html"))
        own = ["/", "/list.html"] * max(1, len(docs) // 6)
        return own + [DOCS_PREFIX + d for d in docs]

    def bench_day(self, peers):
        chosen = [p for p in peers if p.name in CLIENT_PEERS]
        if not DOCS.is_dir():
            log(f"== working day: {DOCS} is missing (Debian's python3.11-doc; tools/install-deps installs it)")
            return {"error": f"{DOCS} is missing"}
        pages_list = self.day_pages()
        day = {"loads": self.args.day_loads, "changes": self.args.day_changes,
               "warm": min(self.args.day_warm, self.args.day_loads), "pages": pages_list}
        script = (HERE / "site" / "day.js").read_text()
        inject = ("<script>window.__benchDay=" + json.dumps(day) + ";</script>" +
                  "<script>" + script.replace("</", "<\\/") + "</script>").encode()
        log(f"== working day: {day['changes']} in-place changes and {day['loads']} full loads over "
            f"{len(set(pages_list))} pages, {self.args.day_runs} run(s) of {', '.join(p.name for p in chosen)}")
        homes = {p.name: self.home_for(p) for p in chosen}
        runs = {p.name: [] for p in chosen}
        self.site.set_root(self.site_dir / "day-root")
        self.site.set_day(inject, DOCS)
        try:
            for i in range(self.args.day_runs):
                order = chosen[i % len(chosen):] + chosen[:i % len(chosen)] if chosen else []
                for peer in order:
                    r = self.day_run(peer, homes[peer.name], i, day)
                    runs[peer.name].append(r)
        finally:
            self.site.set_day(None)
            self.site.set_root(self.site_dir)
        out = {"loads": day["loads"], "changes": day["changes"], "warm_loads": day["warm"],
               "pages": len(set(pages_list)), "sample_s": self.args.day_sample_s, "programs": []}
        for peer in chosen:
            ok = [r for r in runs[peer.name] if not r.get("error")]
            summary = {k: stats.summary([r.get(k) for r in ok]) for k in (
                "pss_warm_kib", "pss_end_kib", "pss_growth_kib", "pss_growth_pct", "pss_max_kib",
                "dirty_warm_kib", "dirty_end_kib", "dirty_growth_kib", "dirty_growth_pct", "duration_s")}
            out["programs"].append({"peer": peer.name, "label": peer.label, "runs": runs[peer.name],
                                    "summary": summary, "errors": len(runs[peer.name]) - len(ok)})
        out["loadavg_after"] = loadavg()
        return out

    def day_run(self, peer, home, index, day):
        proc, t0 = self.launch(peer, home, f"day-{peer.name}-{index:02d}.log")
        result = {"peer": peer.name, "run": index}
        samples = []
        stop = threading.Event()

        def sample():
            while not stop.wait(self.args.day_sample_s):
                snap = procs.snapshot(proc.pid)
                samples.append({"t": round(snap["time"] - t0, 2), "pss_kib": snap["pss_kib"],
                                "dirty_kib": snap["dirty_kib"], "processes": len(snap["processes"])})

        sampler = threading.Thread(target=sample, daemon=True)
        try:
            # Generous: a day on a busy machine is slow, and nothing here is timed.
            warm = self.site.wait(first("day-warm"), 60 + 3 * day["warm"] + day["changes"] * day["warm"] / day["loads"])
            if not warm:
                result["error"] = f"the day did not reach its warm-up end (exit status {proc.poll()})"
                return self.day_failed(result)
            at_warm = procs.snapshot(proc.pid)
            result.update(warm_s=warm["received"] - t0)
            sampler.start()
            deadline = time.monotonic() + 120 + 3 * day["loads"] + 0.5 * day["changes"]
            done = None
            while not done and time.monotonic() < deadline:
                done = self.site.wait(first("day-done"), 30)
                pages_seen = [r.get("load") for r in self.site.reports() if r.get("kind") == "day-page"]
                if not done:
                    log(f"   day {index} {peer.name}: at load {max(pages_seen, default=0)} of {day['loads']}")
            if not done:
                result["error"] = f"the day did not end in time (exit status {proc.poll()})"
                return self.day_failed(result)
            at_end = procs.snapshot(proc.pid)
        finally:
            stop.set()
            if sampler.is_alive():
                sampler.join(5)
            reports = self.site.reports()
            self.kill(proc, peer)
        errors = [r for r in reports if r.get("kind") == "day-error"]
        series = [{"t": round(at_warm["time"] - t0, 2), "pss_kib": at_warm["pss_kib"], "dirty_kib": at_warm["dirty_kib"]},
                  *samples, {"t": round(at_end["time"] - t0, 2), "pss_kib": at_end["pss_kib"],
                             "dirty_kib": at_end["dirty_kib"]}]
        result.update(
            duration_s=done["received"] - t0, elements_end=done.get("elements"),
            change_errors=len(errors), first_errors=[e.get("error") for e in errors[:3]],
            pss_warm_kib=at_warm["pss_kib"], pss_end_kib=at_end["pss_kib"],
            pss_growth_kib=at_end["pss_kib"] - at_warm["pss_kib"],
            pss_growth_pct=(at_end["pss_kib"] / at_warm["pss_kib"] - 1) * 100,
            pss_max_kib=max(s["pss_kib"] for s in series),
            dirty_warm_kib=at_warm["dirty_kib"], dirty_end_kib=at_end["dirty_kib"],
            dirty_growth_kib=at_end["dirty_kib"] - at_warm["dirty_kib"],
            dirty_growth_pct=(at_end["dirty_kib"] / at_warm["dirty_kib"] - 1) * 100,
            series=series, processes_end=at_end["processes"])
        if isinstance(peer, Client) and not any(r.get("kind") == "day-page" for r in reports):
            result["error"] = "no page of the day reported"
        log(f"   day {index} {peer.name}: {result['duration_s']:.0f} s, PSS {result['pss_warm_kib'] / 1024:.0f} → "
            f"{result['pss_end_kib'] / 1024:.0f} MiB ({result['pss_growth_pct']:+.1f} %), private dirty "
            f"{result['dirty_warm_kib'] / 1024:.0f} → {result['dirty_end_kib'] / 1024:.0f} MiB, "
            f"{len(errors)} failed changes")
        return result

    def day_failed(self, result):
        """Keeps what the pages said and asked for last, to see where the day stopped."""
        reports = self.site.reports()
        result["last_reports"] = reports[-5:]
        result["last_requests"] = [r["path"] for r in self.site.requests()[-10:]]
        log(f"   day {result['run']} {result['peer']}: {result['error']}; last reports {result['last_reports']}, "
            f"last requests {result['last_requests']}")
        return result

    # ----------------------------------------------------------------------
    # Idle while nobody can see the window.

    def bench_hidden(self, peers):
        chosen = [p for p in peers if p.name in CLIENT_PEERS]
        states = [s.strip() for s in self.args.hidden_states.split(",") if s.strip()]
        log(f"== hidden window: {', '.join(states)}, {self.args.hidden_s:g} s each, "
            f"{self.args.hidden_runs} run(s) of {', '.join(p.name for p in chosen)}")
        homes = {p.name: self.home_for(p) for p in chosen}
        runs = {p.name: [] for p in chosen}
        self.site.set_root(self.site_dir / "busy-root")
        try:
            for i in range(self.args.hidden_runs):
                order = chosen[i % len(chosen):] + chosen[:i % len(chosen)] if chosen else []
                for peer in order:
                    runs[peer.name].append(self.hidden_run(peer, homes[peer.name], i, states))
        finally:
            self.site.set_root(self.site_dir)
        out = {"states": states, "seconds": self.args.hidden_s, "programs": []}
        for peer in chosen:
            ok = [r for r in runs[peer.name] if not r.get("error")]
            summary = {}
            for state in states:
                for k in ("cpu_s", "frames_per_s", "ticks_per_s"):
                    summary[f"{state}_{k}"] = stats.summary([r["states"][state].get(k) for r in ok
                                                             if state in r["states"]])
            out["programs"].append({"peer": peer.name, "label": peer.label, "runs": runs[peer.name],
                                    "summary": summary, "errors": len(runs[peer.name]) - len(ok)})
        out["loadavg_after"] = loadavg()
        return out

    def x(self, *argv):
        return subprocess.run(list(argv), env=dict(os.environ, DISPLAY=self.desktop.display),
                              capture_output=True, text=True).stdout

    def hidden_step(self, wid, command, check, done, what):
        """One step of HIDING: the command, then its effect seen by X."""
        self.x("xdotool", command, wid)
        probe = [arg.format(w=wid) for arg in check]
        wait_until(lambda: done in self.x(*probe), 10, what)

    def hidden_run(self, peer, home, index, states):
        proc, t0 = self.launch(peer, home, f"hidden-{peer.name}-{index:02d}.log")
        result = {"peer": peer.name, "run": index, "states": {}}
        try:
            start = self.site.wait(first("busy-start", "/"), LOAD_TIMEOUT_S)
            if not start:
                result["error"] = f"the page did not start (exit status {proc.poll()})"
                return result
            maps = wait_until(lambda: [e for e in self.desktop.x_events(t0) if e[0] == "map"], 10, "the window")
            wid = maps[0][2][0]
            result["window"] = {"id": wid, "class": maps[0][2][3] if len(maps[0][2]) > 3 else None,
                                "size": maps[0][2][1:3]}
            time.sleep(HIDDEN_SETTLE_S)
            windows = []
            for state in states:
                before = len(self.site.reports())
                hide, show = HIDING.get(state, (None, None))
                if hide:
                    self.hidden_step(wid, *hide)
                a = procs.snapshot(proc.pid)
                time.sleep(self.args.hidden_s)
                b = procs.snapshot(proc.pid)
                if show:
                    self.hidden_step(wid, *show)
                time.sleep(HIDDEN_SETTLE_S)
                windows.append((state, before, len(self.site.reports())))
                result["states"][state] = dict(cpu_s=b["cpu_s"] - a["cpu_s"], seconds=b["time"] - a["time"],
                                               processes=len(b["processes"]))
            reports = self.site.reports()
            for state, before, after in windows:
                s = result["states"][state]
                s.update(page_counts(reports, before, after, state))
                log(f"   {peer.name} {state}: CPU {s['cpu_s']:.2f} s in {s['seconds']:.0f} s; "
                    f"page saw {s.get('page_events')}, frames {s.get('frames_per_s')}/s, "
                    f"interval {s.get('ticks_per_s')}/s")
        except RuntimeError as e:
            result["error"] = str(e)
        finally:
            self.kill(proc, peer)
        return result

    # ----------------------------------------------------------------------

    def run(self):
        self.site = Site(self.certs, self.site_dir)
        self.desktop = Desktop(self.work, self.build / "bench-xwatch", self.args.native_size).start()
        binary = self.build / "quillon"
        client = Client(binary)
        all_peers = {
            "quillon": client,
            "floor": Floor(self.build / "bench-floor"),
            "minibrowser": MiniBrowser(),
            "surf": Surf(),
            "epiphany": Epiphany(),
            "chromium": Chromium(self.certs / "ca.pem"),
        }
        # The client of another build, run beside this one, measures a change
        # against what came before it on the same machine at the same time.
        if self.args.baseline:
            all_peers["baseline"] = Client(Path(self.args.baseline) / "quillon", name="baseline",
                                           label="Quillon, baseline build")
        # The same client over the other Linux toolkit (GTK 4, WebKitGTK 6.0).
        if self.args.gtk4:
            all_peers["gtk4"] = Client(Path(self.args.gtk4) / "quillon", name="gtk4",
                                       label="Quillon, GTK 4 backend")
        variants = {
            "minibrowser-sandbox": MiniBrowser(["--enable-sandbox"], name="minibrowser-sandbox",
                                               label="MiniBrowser with the web-process sandbox"),
            "quillon-no-dmabuf": Client(binary, {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"}, "quillon-no-dmabuf",
                                        "Quillon, DMA-BUF renderer off (environment)"),
            # The engine's own switch; for measuring what the sandbox costs, never for running.
            "quillon-nosandbox": Client(binary, {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS": "1"}, "quillon-nosandbox",
                                        "Quillon, web-process sandbox off (environment)"),
            "minibrowser-no-dmabuf": MiniBrowser([], name="minibrowser-no-dmabuf",
                                                 label="MiniBrowser, DMA-BUF renderer off (environment)"),
        }
        variants["minibrowser-no-dmabuf"].extra_env = lambda: {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"}
        tweaks = self.build / "bench-tweaks.so"
        if tweaks.exists():
            for name, value, label in (
                ("dns", "dns", "DNS prefetch of the site host at start"),
                ("cache", "cache", "cache model: document viewer"),
                ("pressure", "pressure", "memory-pressure settings: 256 MiB limit"),
                ("noaccel", "noaccel", "hardware acceleration policy: never"),
                ("accel", "accel", "hardware acceleration policy: always (GL compositing, here in software)"),
                ("nodns", "nodns", "without its DNS prefetch of the site host"),
                ("early", "early", "first load started before the window is shown"),
                ("noscript", "noscript", "without its page script"),
            ):
                variants[f"quillon-{name}"] = Client(binary, {"BENCH_TWEAKS": value},
                                                     f"quillon-{name}", f"Quillon, {label}", preload=str(tweaks))
        chosen = [p.strip() for p in self.args.peers.split(",") if p.strip()]
        self.floor = all_peers["floor"] if "floor" in chosen else None
        self.noscript = variants.get("quillon-noscript")
        results = {"machine": machine(binary), "settings": vars(self.args), "peers": [], "variants": []}
        results["binary"] = binary_size(binary)
        try:
            for name in chosen:
                if name not in all_peers:
                    log(f"unknown peer {name!r}; known: {', '.join(all_peers)}")
            peers = [all_peers[n] for n in chosen if n in all_peers]
            cases = {c.strip() for c in self.args.cases.split(",") if c.strip()}
            for c in sorted(cases - set(CASES)):
                log(f"unknown case {c!r}; known: {', '.join(CASES)}")
            if "start" in cases:
                results["peers"] = self.bench_peers(peers)
                self.save(results)
            if "latency" in cases:
                results["latency"] = self.bench_latency(peers)
                self.save(results)
            if "day" in cases:
                results["day"] = self.bench_day(peers)
                self.save(results)
            if "hidden" in cases:
                results["hidden"] = self.bench_hidden(peers)
                self.save(results)
            if self.args.script and "script" in cases:
                results["script"] = self.bench_script(client)
                self.save(results)
            for name in [v.strip() for v in self.args.variants.split(",") if v.strip()]:
                if name not in variants:
                    log(f"unknown variant {name!r}; known: {', '.join(variants)}")
                    continue
                variant = variants[name]
                base = all_peers["minibrowser"] if name.startswith("minibrowser") else client
                results["variants"].append(self.bench_pair(base, variant))
                self.save(results)
        finally:
            self.desktop.stop()
            self.site.close()
            shutil.rmtree(self.work, ignore_errors=True)
        return results

    def save(self, results):
        (self.out / "results.json").write_text(json.dumps(results, indent=1, ensure_ascii=False))


def connection_times(port, ca, n=10):
    """What a new connection to the site costs from here, n times: the TCP
    connect, the TLS handshake, and one small request on it (its answer is
    the empty report list). Through the relay, connect + handshake should
    take two round trips more than directly, and the request one."""
    context = ssl.create_default_context(cafile=str(ca))
    times = {"connect_ms": [], "tls_ms": [], "handshake_ms": [], "request_ms": []}
    for _ in range(n):
        t0 = time.perf_counter()
        raw = socket.create_connection(("127.0.0.1", port), timeout=10)
        raw.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        t1 = time.perf_counter()
        with context.wrap_socket(raw, server_hostname="quillon.test") as tls:
            t2 = time.perf_counter()
            tls.sendall(b"GET /__test/reports?since=1000000000 HTTP/1.1\r\nHost: quillon.test\r\n\r\n")
            data = b""
            while b"\r\n\r\n" not in data:
                data += tls.recv(4096)
            head, _, body = data.partition(b"\r\n\r\n")
            length = int(re.search(rb"content-length:\s*(\d+)", head, re.I).group(1))
            while len(body) < length:
                body += tls.recv(4096)
            t3 = time.perf_counter()
        for k, v in (("connect_ms", t1 - t0), ("tls_ms", t2 - t1), ("handshake_ms", t2 - t0), ("request_ms", t3 - t2)):
            times[k].append(v * 1000)
    return {k: stats.summary(v) for k, v in times.items()}


def pair_ratios(runs, floor_runs, metric, floor_metric):
    """The program's figure over the floor's, launch by launch (run i of
    each was taken one right after the other), and the ratio of medians."""
    pairs = [(a.get(metric), b.get(floor_metric)) for a, b in zip(runs, floor_runs)
             if not a.get("error") and not b.get("error")]
    per = stats.summary([a / b for a, b in pairs if a is not None and b])
    mine = stats.summary([r.get(metric) for r in runs if not r.get("error")])
    theirs = stats.summary([r.get(floor_metric) for r in floor_runs if not r.get("error")])
    return {"per_pair": per, "of_medians": stats.ratio(mine, theirs)}


def page_counts(reports, before, after, state):
    """How often the busy page's animation frames and interval ran in one
    state, from its own reports (counts on its own clock): reports[before:after]
    came in while that state was entered, held and undone. A hidden stretch
    runs from the first of those (hidden, or the focus lost) to the last
    (shown, or the focus back); a visible one from the last report before it
    to the first after it (the next state's hiding)."""
    busy = [(i, r) for i, r in enumerate(reports) if str(r.get("kind", "")).startswith("busy-")]
    inside = [r for i, r in busy if before <= i < after]
    told = [r.get("state") for r in inside if r.get("kind") == "busy-visibility"]
    if state == "visible":
        a = next((r for i, r in reversed(busy) if i < before), None)
        b = next((r for i, r in busy if i >= after), None)
    else:
        a, b = (inside[0], inside[-1]) if inside else (None, None)
    out = {"page_states": told, "page_events": [r["kind"][5:] for r in inside]}
    if a and b and b["t"] > a["t"]:
        seconds = (b["t"] - a["t"]) / 1000
        out.update(frames_per_s=round((b["frames"] - a["frames"]) / seconds, 2),
                   ticks_per_s=round((b["ticks"] - a["ticks"]) / seconds, 2), page_seconds=round(seconds, 2))
    return out


def frame_summary(frames):
    if not frames or frames.get("error"):
        return frames
    out = {k: frames[k] for k in ("how", "mean_with_ms", "mean_without_ms", "elements", "hidden")}
    out["with"] = stats.summary(frames["with_ms"])
    out["without"] = stats.summary(frames["without_ms"])
    steps = [abs(x) for x in frames["with_ms"] + frames["without_ms"] if x]
    out["resolution_ms"] = round(min(steps), 3) if steps else None
    return out


METRICS = ("window_s", "first_paint_s", "request_s", "request_to_load_s", "probe_s", "navigate_s", "fcp_s", "fcp_recv_s", "load_s",
           "load_recv_s", "load_nofade_s", "fcp_nofade_s", "cpu_load_s", "pss5_kib", "pss30_kib", "uss5_kib", "uss30_kib", "dirty5_kib", "dirty30_kib",
           "cpu_idle30_s", "cpu_5_30_s", "cpu5_s", "origin_vs_now_ms")


def summarise(runs):
    ok = [r for r in runs if not r.get("error")]
    out = {m: stats.summary([r.get(m) for r in ok]) for m in METRICS}
    out["errors"] = len(runs) - len(ok)
    out["splash_painted"] = sum(1 for r in ok if r.get("splash_painted"))
    out["fcp_how"] = sorted({r.get("fcp_how") for r in ok if r.get("fcp_how")})
    sizes = {(r.get("width"), r.get("height")) for r in ok}
    out["viewport"] = sorted(f"{w}x{h}" for w, h in sizes if w)
    last = next((r for r in reversed(ok) if r.get("processes5")), None)
    if last:
        kinds = {}
        for p in last["processes5"]:
            kinds[p["comm"]] = kinds.get(p["comm"], 0) + p["pss_kib"]
        out["pss5_by_process"] = kinds
    return out


# --------------------------------------------------------------------------

def loadavg():
    """The machine's 1-minute load: other work on a shared machine shows here."""
    try:
        with open("/proc/loadavg") as f:
            return float(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return None


def package_version(name):
    r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], capture_output=True, text=True)
    return r.stdout.strip() or None


def machine(binary):
    info = {"nproc": os.cpu_count(), "kernel": platform.release(), "loadavg_at_start": loadavg()}
    try:
        with open("/proc/cpuinfo") as f:
            info["cpu"] = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
        with open("/proc/meminfo") as f:
            info["memory_kib"] = int(next(l.split()[1] for l in f if l.startswith("MemTotal")))
        with open("/etc/debian_version") as f:
            info["debian"] = f.read().strip()
    except (OSError, StopIteration):
        pass
    info["packages"] = {p: package_version(p) for p in (
        "libwebkit2gtk-4.1-0", "surf", "epiphany-browser", "chromium", "xvfb", "openbox", "mesa-utils", "libgl1-mesa-dri")}
    r = subprocess.run(["git", "-C", str(ROOT), "describe", "--always", "--dirty"], capture_output=True, text=True)
    info["client_commit"] = r.stdout.strip()
    return info


def binary_size(binary):
    with tempfile.TemporaryDirectory() as d:
        copy = Path(d) / "quillon"
        shutil.copy(binary, copy)
        subprocess.run(["strip", "--strip-all", str(copy)], check=True)
        sizes = {"unstripped_bytes": Path(binary).stat().st_size, "stripped_bytes": copy.stat().st_size}
    for name, path in (("minibrowser", MINIBROWSER), ("surf", shutil.which("surf")),
                       ("epiphany", shutil.which("epiphany")), ("chromium", "/usr/lib/chromium/chromium")):
        if path and os.path.exists(path):
            sizes[f"{name}_bytes"] = os.path.getsize(os.path.realpath(path))
    return sizes


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--runs", type=int, default=int(os.environ.get("BENCH_RUNS", 10)))
    ap.add_argument("--warmup", type=int, default=int(os.environ.get("BENCH_WARMUP", 2)))
    ap.add_argument("--idle-runs", type=int, default=int(os.environ.get("BENCH_IDLE_RUNS", 3)))
    ap.add_argument("--peers", default=os.environ.get("BENCH_PEERS", "quillon,floor,minibrowser,surf,epiphany,chromium"))
    ap.add_argument("--variants", default=os.environ.get("BENCH_VARIANTS", ""))
    ap.add_argument("--baseline", default=os.environ.get("BENCH_BASELINE", ""),
                    help="a build directory whose client runs as the peer 'baseline'")
    ap.add_argument("--gtk4", default=os.environ.get("BENCH_GTK4", ""),
                    help="the client of a GTK 4 build (DIR/quillon), measured as the peer gtk4 when --peers names it")
    ap.add_argument("--native-size", action="store_true", default=os.environ.get("BENCH_NATIVE_SIZE") == "1",
                    help="leave each program's window at its own size instead of the client's")
    ap.add_argument("--no-script", dest="script", action="store_false",
                    default=os.environ.get("BENCH_SCRIPT", "1") != "0")
    env = os.environ.get
    ap.add_argument("--cases", default=env("BENCH_CASES", "start,script"),
                    help="what to measure: " + ", ".join(CASES))
    ap.add_argument("--rtt-ms", type=float, default=float(env("BENCH_RTT_MS", 50)))
    ap.add_argument("--day-runs", type=int, default=int(env("BENCH_DAY_RUNS", 2)))
    ap.add_argument("--day-changes", type=int, default=int(env("BENCH_DAY_CHANGES", 3000)))
    ap.add_argument("--day-loads", type=int, default=int(env("BENCH_DAY_LOADS", 200)))
    ap.add_argument("--day-warm", type=int, default=int(env("BENCH_DAY_WARM", 20)),
                    help="full loads (with their changes) before the memory is read the first time")
    ap.add_argument("--day-sample-s", type=float, default=float(env("BENCH_DAY_SAMPLE_S", 2)))
    ap.add_argument("--hidden-runs", type=int, default=int(env("BENCH_HIDDEN_RUNS", 3)))
    ap.add_argument("--hidden-s", type=float, default=float(env("BENCH_HIDDEN_S", 30)))
    ap.add_argument("--hidden-states", default=env("BENCH_HIDDEN_STATES", "visible,minimised,withdrawn"))
    args = ap.parse_args()
    args.idle_runs = min(args.idle_runs, args.runs)
    args.day_loads = max(1, args.day_loads)
    started = time.monotonic()
    results = Bench(args).run()
    results["wall_s"] = time.monotonic() - started
    Path(args.out, "results.json").write_text(json.dumps(results, indent=1, ensure_ascii=False))
    import report
    text = report.render(results)
    Path(args.out, "summary.md").write_text(text)
    print(text)


if __name__ == "__main__":
    main()
