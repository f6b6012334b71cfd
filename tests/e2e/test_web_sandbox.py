"""The engine's web process runs in a sandbox that shows it no more of the
user's home than the engine's own folders, and folders the engine cannot use
never stop the client: it runs with what it keeps in memory and says which
path is wrong."""
import os
import shutil
import subprocess
import tempfile
import unittest
from pathlib import Path

from harness import Client, E2ETest, descendants, wait_for

APP_ID = "com.quillon.desktop"

# The site's root page: it keeps a cookie and a local-storage entry, then
# loads itself again, and says what the second load found.
PAGE = """<!doctype html><html><head><meta charset="utf-8"><script src="/report.js"></script>
<title>Sandbox</title></head><body><script>
(function () {
  var kept = { cookie: document.cookie, local: localStorage.getItem('ql-sandbox') };
  if (!kept.local) {
    document.cookie = 'ql_sandbox=1; max-age=86400; path=/; secure; samesite=lax';
    localStorage.setItem('ql-sandbox', 'kept');
    location.reload();
    return;
  }
  __fixtureReport('kept', kept);
})();
</script></body></html>"""


def web_processes(pid):
    found = []
    for child, _ in descendants(pid):
        try:
            if Path(f"/proc/{child}/comm").read_text().strip().startswith("WebKitWebProces"):
                found.append(child)
        except OSError:
            pass
    return found


def visible_under(root, top):
    """Every path under `top` as the process whose root is `root` sees it."""
    seen = []
    base = Path(f"{root}{top}")
    for dirpath, dirnames, filenames in os.walk(base):
        for name in dirnames + filenames:
            seen.append("/" + str(Path(dirpath, name).relative_to(root)))
    return seen


class WebSandboxTest(E2ETest):
    def make_home(self, parent=None):
        home = Path(tempfile.mkdtemp(prefix="quillon-home-", dir=parent))
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        for sub in (".local/share", ".cache", ".config", "Documents", "Downloads"):
            (home / sub).mkdir(parents=True, exist_ok=True)
        return home

    def start(self, home, env=None):
        self.site.route("/", body=PAGE, type="text/html; charset=utf-8")
        client = Client(self.desktop, home=str(home), env=env)
        self.addCleanup(client.kill)
        return client.start()

    def kept(self, client):
        """What the site's second load found kept by the first."""
        got = self.site.wait_report(lambda r: r["kind"] == "kept", 40, "the site's page, loaded twice")
        client.window()
        return got

    def test_the_web_process_sees_only_the_engines_folders(self):
        home = self.make_home()
        secret = home / "Documents" / "secret.txt"
        secret.write_text("private")
        (home / ".ssh").mkdir()
        (home / ".ssh" / "id_ed25519").write_text("key")
        # The session's runtime folder, outside the home as on a desktop.
        runtime = Path(tempfile.mkdtemp(prefix="quillon-runtime-"))
        self.addCleanup(shutil.rmtree, runtime, ignore_errors=True)
        client = self.start(home, {"XDG_RUNTIME_DIR": str(runtime)})
        self.assertEqual(self.kept(client)["local"], "kept")

        webs = wait_for(lambda: web_processes(client.proc.pid), 20, what="the web process")
        data = str(home / ".local/share" / APP_ID)
        cache = str(home / ".cache" / APP_ID)
        # Mesa's shader cache, which the engine's profile shares for GL.
        shaders = str(home / ".cache" / "mesa_shader_cache")
        for web in webs:
            root = f"/proc/{web}/root"
            with self.subTest(web=web):
                for ns in ("mnt", "pid", "net"):
                    self.assertNotEqual(os.readlink(f"/proc/{web}/ns/{ns}"),
                                        os.readlink(f"/proc/{client.proc.pid}/ns/{ns}"), ns)
                # The root is readable from here: what it lacks, it lacks.
                self.assertTrue(os.path.exists(f"{root}/usr/lib"))
                self.assertFalse(os.path.exists(f"{root}{secret}"))
                # Nothing of the home but the engine's own folders and the
                # folders on the way to them.
                for path in visible_under(root, str(home)):
                    inside = any(path == f or path.startswith(f + "/") for f in (data, cache, shaders))
                    on_the_way = any(f.startswith(path + "/") for f in (data, cache, shaders))
                    self.assertTrue(inside or on_the_way, f"the web process sees {path}")

    def test_a_folder_the_engine_cannot_use_never_stops_the_start(self):
        data = Path(".local/share") / APP_ID
        cache = Path(".cache") / APP_ID

        def file_at(relative):
            def make(home):
                (home / relative).parent.mkdir(parents=True, exist_ok=True)
                (home / relative).write_text("the user's own file")
            return make

        def read_only(relative):
            def make(home):
                folder = home / relative
                folder.mkdir(parents=True, exist_ok=True, mode=0o700)
                # Root writes through any mode, not through a read-only mount.
                subprocess.run(["mount", "--bind", "-o", "ro", str(folder), str(folder)], check=True)
                subprocess.run(["mount", "-o", "remount,bind,ro", str(folder)], check=True)
                self.addCleanup(subprocess.run, ["umount", "-l", str(folder)], check=False)
            return make

        cases = [
            # name, the home's parent, what breaks it, the path to name
            ("a file where the data folder goes", None, file_at(data), data),
            ("a file where the media keys folder goes", None, file_at(data / "mediakeys"), data / "mediakeys"),
            ("a file where the cache folder goes", None, file_at(cache), cache),
            ("a read-only data folder", None, read_only(data), data),
            ("a read-only cache folder", None, read_only(cache), cache),
            ("no data folder, and a read-only folder above it", None, read_only(data.parent), data),
            ("a home under /var/tmp", "/var/tmp", None, data),
        ]
        for name, parent, break_it, wrong in cases:
            with self.subTest(name):
                self.site.reset()
                home = self.make_home(parent)
                if break_it:
                    break_it(home)
                wrong = home / wrong
                before = wrong.read_text() if wrong.is_file() else None
                client = self.start(home)
                kept = self.kept(client)
                self.assertEqual((kept["local"], kept["cookie"]), ("kept", "ql_sandbox=1"))
                self.assertIsNone(client.proc.poll(), client.stderr())
                said = client.stderr()
                self.assertEqual(said.count(str(wrong)), 1, said)
                if before is not None:
                    self.assertEqual(wrong.read_text(), before)
                client.kill()


if __name__ == "__main__":
    unittest.main()
