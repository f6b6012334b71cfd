"""A page that allocates without end has its web process ended by the engine
at the client's ceiling, well before it takes the machine's memory, and the
window shows the page again."""
import os
import signal
import threading
import time
import unittest

from harness import wait_for
from test_recovery import WEB_PROCESS, Recovery, engine_processes

MIB = 1 << 20
# The ceiling this test sets (a test build's own lower one): the machine's
# would be gigabytes.
CEILING = 640 * MIB
# The client's backstop for a process the engine cannot measure.
BACKSTOP = 2 * CEILING
# The test's own guard: far above both, far below what would trouble the
# machine. Over it, the test ends the process itself and fails.
WATCHDOG = 2048 * MIB
BACKSTOP_SAYS = "quillon: a web process held"

# 8 MiB blocks, touched so that they are memory in use and not only promised:
# one every 50 ms, or as fast as it goes in one task that never returns.
RUNAWAY = """<!doctype html><meta charset="utf-8"><script src="/report.js"></script><title>Runaway</title>
<script>
  var kept = [];
  function grow() {
    var block = new Uint8Array(8 << 20);
    block.fill(1);
    kept.push(block);
  }
  addEventListener('load', function () {
    __fixtureReport('runaway', {});
    if (/endless/.test(location.search)) setTimeout(function () { for (;;) grow(); }, 50);
    else setInterval(grow, 50);
  });
</script>"""
# How far past its limit each may get: the engine measures once a second, so
# a page passes the ceiling by what it allocates in that second (160 MiB),
# and a process holds more than the engine counts as its own (its
# libraries, the display's buffers: about 300 MiB); the backstop looks a
# hundred times a second at a process past the ceiling, which allocates
# gigabytes a second.
CASES = (
    ("", CEILING + 160 * MIB + 384 * MIB, False),
    ("?endless", BACKSTOP + 384 * MIB, True),
)


def rss(pid):
    """Resident memory of a process in bytes, 0 once it is gone."""
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) * 1024
    except OSError:
        pass
    return 0


class Watch(threading.Thread):
    """Polls the memory of the client's process tree, keeps the peaks, and
    kills a web process over WATCHDOG."""

    def __init__(self, client):
        super().__init__(daemon=True)
        self.client = client
        self.tree_peak = 0
        self.web_peak = {}
        self.tripped = False
        self.done = threading.Event()

    def run(self):
        root = self.client.proc.pid
        while not self.done.is_set():
            webs = engine_processes(root, WEB_PROCESS)
            others = [pid for pid in engine_processes(root, "WebKitNetworkProcess")]
            sizes = {pid: rss(pid) for pid in webs}
            for pid, size in sizes.items():
                self.web_peak[pid] = max(self.web_peak.get(pid, 0), size)
                if size > WATCHDOG:
                    self.tripped = True
                    os.kill(pid, signal.SIGKILL)
            self.tree_peak = max(self.tree_peak, rss(root) + sum(sizes.values()) + sum(map(rss, others)))
            time.sleep(0.02)

    def stop(self):
        self.done.set()
        self.join(10)


class MemoryCeiling(Recovery):
    def test_a_runaway_page_is_ended_at_the_ceiling_and_the_page_comes_back(self):
        for query, bound, backstop in CASES:
            with self.subTest(page=query or "?yielding"):
                self.site.reset()
                client = self.client(env={"QUILLON_TEST_WEB_PROCESS_MIB": str(CEILING // MIB)})
                try:
                    self.runaway(client, query, bound, backstop)
                finally:
                    client.kill()  # one running copy at a time: the next would hand over to it

    def runaway(self, client, query, bound, backstop):
        path = "/recover/runaway.html"
        self.site.route(path, type="text/html; charset=utf-8", body=RUNAWAY)
        self.site.route("/", status=302, body="", type="text/plain", headers={"Location": path + query})
        client.install_browser()
        client.start()
        client.window()
        watch = Watch(client)
        watch.start()
        self.addCleanup(watch.stop)
        self.site.wait_report(lambda r: r["kind"] == "runaway", 30, "the runaway page")
        # The page's process is the one that grows (GTK 4's engine keeps
        # others beside it: the splash's, one made ready for the next page).
        runaway = wait_for(lambda: next((pid for pid, size in watch.web_peak.items() if size > CEILING // 2), None),
                           30, 0.05, "the page's web process to grow")
        # Once it has run away, a reload of the address brings a calm page.
        self.site.route(path, status=302, body="", type="text/plain",
                        headers={"Location": "/recover/page.html?from=runaway"})
        wait_for(lambda: runaway not in engine_processes(client.proc.pid, WEB_PROCESS), 30, 0.1,
                 "the runaway web process to end")
        self.assertFalse(watch.tripped, f"the test's watchdog ended it at {WATCHDOG // MIB} MiB")
        peak = watch.web_peak[runaway]
        self.assertLess(peak, bound, f"ended at {peak // MIB} MiB")
        self.recovered(client, set(), search="?from=runaway")
        watch.stop()
        print(f"\n{query or '?yielding'}: web process peak {peak // MIB} MiB, "
              f"tree peak {watch.tree_peak // MIB} MiB", flush=True)
        # Which of the two ended it: the engine, wherever it could.
        self.assertEqual(BACKSTOP_SAYS in client.stderr(), backstop, client.stderr())
        self.assertIsNone(client.proc.poll())


if __name__ == "__main__":
    unittest.main()
