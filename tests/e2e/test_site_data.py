"""What the web view stores for the site: it lasts from run to run, however
the client ends, and it is the user's alone."""
import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import unittest
import uuid
from pathlib import Path

from harness import SOCKET_PATH, Client, E2ETest, descendants, running, wait_for
from test_tray import QUIT, TrayHost

APP_ID = "com.quillon.desktop"
NOBODY = 65534

# The site's root page: it reports what it finds stored, and when given
# tokens it logs in as the real site does (a script cookie and a server
# cookie, each with a session twin) and stores the others.
PAGE = """<!doctype html><html><head><meta charset="utf-8"><script src="/report.js"></script>
<title>Site data</title>%(extra)s</head><body><script>
(async function () {
  var RUN = %(run)s, WRITE = %(write)s;
  function open() {
    return new Promise(function (resolve, reject) {
      var request = indexedDB.open('ql-test', 1);
      request.onupgradeneeded = function () { request.result.createObjectStore('kv'); };
      request.onsuccess = function () { resolve(request.result); };
      request.onerror = function () { reject(request.error); };
    });
  }
  async function idb(value) {
    var db = await open();
    return new Promise(function (resolve, reject) {
      var tx = db.transaction('kv', value === undefined ? 'readonly' : 'readwrite');
      var store = tx.objectStore('kv');
      var request = value === undefined ? store.get('login') : store.put(value, 'login');
      tx.oncomplete = function () { db.close(); resolve(request.result === undefined ? null : request.result); };
      tx.onerror = function () { reject(tx.error); };
    });
  }
  try {
    var seen = { cookie: document.cookie, local: localStorage.getItem('ql-test:login'), idb: await idb() };
    await fetch('/whoami/' + RUN);
    __fixtureReport('stored', { run: RUN, seen: seen });
    if (!WRITE) return;
    document.cookie = 'script_login=' + WRITE.cookie + '; max-age=86400; path=/; secure; samesite=lax';
    document.cookie = 'script_session=' + WRITE.cookie + '; path=/; secure; samesite=lax';
    localStorage.setItem('ql-test:login', WRITE.local);
    await idb(WRITE.idb);
    await fetch('/login', { method: 'POST' });
    await fetch('/whoami/' + RUN + '-after');
    __fixtureReport('written', { run: RUN, cookie: document.cookie });
  } catch (e) {
    __fixtureReport('failed', { run: RUN, error: String(e) });
  }
})();
</script></body></html>"""


def cookies_of(header):
    pairs = (part.strip().split("=", 1) for part in (header or "").split(";") if part.strip())
    return {name: value for name, value in pairs}


def new_tokens():
    return {k: uuid.uuid4().hex for k in ("cookie", "local", "idb")}


class SiteDataTest(E2ETest):
    def make_home(self, cleanup):
        # A home as `useradd` makes it: open to other users, as are the usual
        # folders in it; what keeps them out of the site's data is ours to do.
        home = Path(tempfile.mkdtemp(prefix="quillon-home-"))
        cleanup(shutil.rmtree, home, ignore_errors=True)
        for sub in ("", ".local", ".local/share", ".cache", ".config"):
            (home / sub).mkdir(exist_ok=True)
            os.chmod(home / sub, 0o755)
        return home

    def serve_page(self, run, write=None, extra=""):
        self.site.route("/", body=PAGE % {"run": json.dumps(run), "write": json.dumps(write), "extra": extra},
                        type="text/html; charset=utf-8")
        if write:
            token = write["cookie"]
            self.site.route("/login", body="{}", cookies=[
                f"login={token}; Max-Age=86400; Path=/; Secure; HttpOnly; SameSite=Lax",
                f"session={token}; Path=/; Secure; HttpOnly; SameSite=Lax"])

    def cookies_sent(self, run):
        """The cookies on the page's own request of that run."""
        sent = self.site.requests(f"/whoami/{run}")
        self.assertEqual(len(sent), 1, sent)
        return cookies_of(sent[0]["headers"].get("cookie"))

    def report(self, run, kind):
        got = self.site.wait_report(lambda r: r.get("run") == run and r["kind"] in (kind, "failed"), 30,
                                    f"the page's {kind!r} report of run {run}")
        self.assertEqual(got["kind"], kind, got)
        return got

    def start(self, home, run, write=None, extra=""):
        self.serve_page(run, write, extra)
        client = Client(self.desktop, home=str(home), env={"XDG_RUNTIME_DIR": str(home / "run")})
        (home / "run").mkdir(mode=0o700, exist_ok=True)
        self.addCleanup(client.kill)
        return client.start()

    def end(self, client, how, tokens=None):
        """Ends the run as a user (or the system) would; returns the status."""
        engine = descendants(client.proc.pid)
        self.assertTrue(engine, "the engine's processes run under the client")
        if how == "quit shortcut":
            win = client.window()
            self.desktop.x("xdotool", "windowactivate", "--sync", str(win))
            self.desktop.x("xdotool", "key", "ctrl+q")
        elif how == "tray quit":
            self.assertEqual(self.tray.command("click", label=QUIT), {"ok": True})
        elif how == "window closed":
            self.desktop.x("wmctrl", "-i", "-c", hex(client.window()))
        elif how == "SIGTERM":
            client.proc.send_signal(signal.SIGTERM)
        elif how.startswith("SIGKILL"):
            if how == "SIGKILL once stored":
                # A crash once the engine has put what the page stored on
                # disk: the next run must find all of it.
                data = client.home / ".local/share" / APP_ID
                wait_for(lambda: all(files_holding(data, tokens.values()).values()), 20,
                         what="what the page stored to reach the disk")
            client.proc.kill()
            if how == "SIGKILL with the engine":
                for pid, _ in engine:
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
        status = client.wait(20)
        client.kill()
        # The next start is a new run: the engine's processes of this one
        # have finished writing and gone.
        wait_for(lambda: not running(engine), 20, what=f"the engine's processes to end after {how}")
        return status


def files_holding(root, needles, skip=()):
    """{needle: [files under root that hold it, as text or as UTF-16]}."""
    found = {n: [] for n in needles}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if os.path.join(folder, d) not in skip]
        for name in files:
            path = os.path.join(folder, name)
            try:
                if not stat.S_ISREG(os.lstat(path).st_mode):
                    continue
                data = Path(path).read_bytes()
            except OSError:
                continue
            for n in needles:
                if n.encode() in data or n.encode("utf-16-le") in data:
                    found[n].append(path)
    return found


def tree(root):
    """Every folder and file under root (root included), links not followed."""
    entries = [str(root)]
    for folder, dirs, files in os.walk(root):
        entries += [os.path.join(folder, n) for n in dirs + files]
    return entries


ENDINGS = ("quit shortcut", "tray quit", "window closed", "SIGTERM", "SIGKILL once stored",
           "SIGKILL with the engine")


class LastsFromRunToRun(SiteDataTest):
    def test_the_login_survives_every_way_of_ending_and_session_cookies_do_not(self):
        # One home, one run after another: each run reports what the run
        # before it left, then logs in with fresh tokens and ends its own way.
        home = self.make_home(self.addCleanup)
        before = None
        for number, how in enumerate(ENDINGS + (None,)):
            run = f"run{number}"
            tokens = new_tokens() if how else None
            if how == "tray quit":
                self.tray = TrayHost(self.desktop)
                self.addCleanup(self.tray.stop)
            loads = len(self.site.requests("/"))
            client = self.start(home, run, tokens)
            if how == "tray quit":
                self.tray.next_event("registered")
            seen = self.report(run, "stored")["seen"]
            # The page itself as the site's server sees it, and the page's own request.
            page = [r for r in self.site.requests("/")[loads:]
                    if r["headers"].get("accept", "").startswith("text/html")]
            self.assertEqual(len(page), 1, page)
            sent = [cookies_of(page[0]["headers"].get("cookie")), self.cookies_sent(run)]
            if before is None:
                self.assertEqual((seen, sent), ({"cookie": "", "local": None, "idb": None}, [{}, {}]))
            else:
                with self.subTest(ended_by=before[0]):
                    self.assert_kept(*before, seen, sent)
            if how is None:
                break

            written = self.report(run, "written")
            token = tokens["cookie"]
            # The session twins were really there, so their absence later says something.
            self.assertEqual(cookies_of(written["cookie"]), {"script_login": token, "script_session": token})
            self.assertEqual(self.cookies_sent(f"{run}-after"),
                             {"login": token, "session": token, "script_login": token, "script_session": token})
            guarded = os.path.exists(SOCKET_PATH)
            status = self.end(client, how, tokens)
            self.assertEqual(status, -signal.SIGKILL if how.startswith("SIGKILL") else 0, how)
            if how == "SIGTERM" and guarded:
                # A clean end: the exit event ran.
                self.assertFalse(os.path.exists(SOCKET_PATH))
            before = (how, tokens)

    def assert_kept(self, how, tokens, seen, sent):
        token = tokens["cookie"]
        self.assertEqual(sent, [{"login": token, "script_login": token}] * 2, "cookies the site was sent")
        self.assertEqual(cookies_of(seen["cookie"]), {"script_login": token}, "document.cookie")
        if how != "SIGKILL with the engine":
            # Flushed by the network process when we close; with it killed
            # too, only what was committed at once (cookies) is promised.
            self.assertEqual((seen["local"], seen["idb"]), (tokens["local"], tokens["idb"]))


class PrivateToTheUser(SiteDataTest):
    stored = None

    def data(self):
        """Logs in and stores everything once for the class: a run that
        writes, a run that reads it back, both ended normally."""
        cls = type(self)
        if cls.stored is None:
            cls.stored = self.store_everything()
        return cls.stored

    def store_everything(self):
        home = self.make_home(type(self).addClassCleanup)
        # What an older version left: folders and a file open to everyone.
        older = home / ".local/share" / APP_ID / "older"
        older.mkdir(parents=True)
        (older / "kept").write_text("kept")
        for path, mode in ((older.parent, 0o755), (older, 0o755), (older / "kept", 0o644)):
            os.chmod(path, mode)
        tokens, marker = new_tokens(), uuid.uuid4().hex
        self.site.route("/cacheable.js", body=f"window.cached = '{marker}';", type="application/javascript",
                        headers={"Cache-Control": "max-age=86400"})
        client = self.start(home, "write", tokens, extra='<script src="/cacheable.js"></script>')
        self.report("write", "written")
        # The HTTP cache writes in the background; its record is what we want to see.
        cache = home / ".cache" / APP_ID
        wait_for(lambda: files_holding(cache, [marker])[marker], 20, what="the HTTP cache to keep the script")
        self.assertEqual(self.end(client, "quit shortcut"), 0)

        self.site.reset()
        client = self.start(home, "read")
        self.assertEqual(self.report("read", "stored")["seen"]["local"], tokens["local"])
        manifest = wait_for(lambda: self.site.requests("/download/updates/manifest.json"), 20,
                            what="the native update check")
        sent = self.cookies_sent("read")
        self.assertEqual(self.end(client, "quit shortcut"), 0)
        return {"home": home, "data": home / ".local/share" / APP_ID, "cache": cache,
                "tokens": tokens, "marker": marker, "manifest": manifest, "sent": sent,
                "requests": self.site.requests()}

    def test_folders_and_files_are_owner_only(self):
        d = self.data()
        for top in (d["data"], d["cache"]):
            self.assertEqual(stat.S_IMODE(os.stat(top).st_mode), 0o700, top)
        self.assertTrue((d["data"] / "cookies.sqlite").is_file())
        self.assertEqual((d["data"] / "older/kept").read_text(), "kept")
        # The stores themselves are among the files looked at: the cookie
        # database, local storage, IndexedDB and the HTTP cache.
        held = files_holding(d["data"], d["tokens"].values())
        self.assertTrue(all(held.values()), held)
        self.assertTrue(files_holding(d["cache"], [d["marker"]])[d["marker"]])
        loose = [(oct(stat.S_IMODE(os.lstat(p).st_mode)), p) for top in (d["data"], d["cache"])
                 for p in tree(top) if os.lstat(p).st_mode & 0o077]
        self.assertEqual(loose, [])

    def test_another_user_can_read_none_of_it(self):
        d = self.data()
        entries = tree(d["data"]) + tree(d["cache"])
        open_to_all = [str(d["home"]), str(d["home"] / ".local/share"), str(d["home"] / ".cache")]
        script = ("import json, os, sys\n"
                  "ok = []\n"
                  "for p in json.load(sys.stdin):\n"
                  "    try:\n"
                  "        os.listdir(p) if os.path.isdir(p) else open(p, 'rb').close()\n"
                  "        ok.append(p)\n"
                  "    except OSError:\n"
                  "        pass\n"
                  "print(json.dumps(ok))\n")
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        try:
            out = subprocess.run([python, "-c", script], input=json.dumps(open_to_all + entries),
                                 capture_output=True, text=True, timeout=30, cwd="/",
                                 user=NOBODY, group=NOBODY, extra_groups=[], check=True).stdout
        except (OSError, subprocess.SubprocessError) as e:
            self.skipTest(f"cannot act as another user here: {e}")
        readable = json.loads(out)
        # The home is open to others, as homes often are; the site's data is not.
        self.assertEqual(readable, open_to_all)

    def test_nothing_is_kept_anywhere_else(self):
        d = self.data()
        needles = list(d["tokens"].values()) + [d["marker"]]
        # The whole of /tmp is this sandbox's own, and the home is in it.
        found = files_holding("/tmp", needles, skip={str(d["data"]), str(d["cache"])})
        self.assertEqual({n: paths for n, paths in found.items() if paths}, {})
        # Nor did the engine open its shared default store beside ours
        # (webkitgtk-4.1 or webkitgtk-6.0, by its API's version).
        for base in (d["home"] / ".local/share", d["home"] / ".cache"):
            self.assertEqual([n for n in os.listdir(base) if n.startswith("webkitgtk")], [])

    def test_the_update_check_shares_no_cookie_or_connection(self):
        d = self.data()
        self.assertEqual(d["sent"], {"login": d["tokens"]["cookie"], "script_login": d["tokens"]["cookie"]})
        self.assertEqual([r["headers"].get("cookie") for r in d["manifest"]], [None])
        # Nor a connection: the web view's requests came on connections of its own.
        view = {tuple(r["peer"]) for r in d["requests"] if r["path"] != "/download/updates/manifest.json"}
        self.assertTrue(view)
        self.assertFalse({tuple(r["peer"]) for r in d["manifest"]} & view)


class ProgramsWeStart(SiteDataTest):
    def test_the_browser_started_for_a_link_gets_the_users_own_umask(self):
        home = self.make_home(self.addCleanup)
        opened = home / "opened.txt"
        (home / "browser.py").write_text(
            "import os, sys\n"
            "mask = os.umask(0)\n"
            "with open(sys.argv[1], 'a') as f:\n"
            "    f.write('%s %03o\\n' % (sys.argv[2], mask))\n")
        apps = home / ".local/share/applications"
        apps.mkdir(parents=True)
        (apps / "umask-browser.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Umask Browser\n"
            f"Exec={sys.executable} {home / 'browser.py'} {opened} %u\n"
            "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        (home / ".config/mimeapps.list").write_text(
            "[Default Applications]\nx-scheme-handler/https=umask-browser.desktop\n")
        self.site.route("/", type="text/html; charset=utf-8", body=(
            "<!doctype html><title>Away</title>"
            "<script>location.href = 'https://example.com/away';</script>"))
        client = Client(self.desktop, home=str(home))
        self.addCleanup(client.kill)
        # A mask of the user's own, which is neither ours nor the usual one.
        mask = os.umask(0o027)
        try:
            client.start()
        finally:
            os.umask(mask)
        line = wait_for(lambda: opened.exists() and opened.read_text(), 20, what="the browser to be started")
        self.assertEqual(line, "https://example.com/away 027\n")


if __name__ == "__main__":
    unittest.main()
