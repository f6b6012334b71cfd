"""What a hostile site page can make the client hold: long menu texts,
thousands of listeners with a large emit, a burst of images whose headers
declare 64 megapixels. Each case measures the client's own (UI) process
from rest to its peak and asserts a ceiling; a watchdog of the test's own
ends the client if the process tree grows past what the machine can spare.

The figures of each run go to standard error (`ctest -V` shows them). To
measure a build without these limits, raise the watchdog's line with
QUILLON_TREE_LIMIT_MIB (3072 by default)."""
import os
import struct
import sys
import threading
import unittest
import zlib
from pathlib import Path

from harness import E2ETest, descendants, wait_for
from test_bridge import redirect_to

MIB = 1 << 20
# The watchdog's line for the whole tree: far above any ceiling asserted
# here, far below what would endanger a shared test machine.
TREE_LIMIT = int(os.environ.get("QUILLON_TREE_LIMIT_MIB") or 3072) * MIB
LINK = "https://example.org/during-the-burst"


def png_declaring(width, height):
    """A small, valid PNG of width x height transparent pixels: its rows are
    all zeros, which deflate to almost nothing."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    row = b"\0" * (1 + width * 4)
    packer = zlib.compressobj(9)
    data = b"".join(packer.compress(row) for _ in range(height)) + packer.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", data) + chunk(b"IEND", b""))


def status_kib(pid, field):
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith(field + ":"):
                return int(line.split()[1])
    except OSError:
        pass
    return 0


def tree(pid):
    return [pid] + [child for child, _ in descendants(pid)]


class Watchdog:
    """Samples the client's process tree; past `limit` bytes it kills the
    client, so a regression fails the test instead of the machine. Keeps
    the tree's highest resident total for the report."""

    def __init__(self, client, limit=TREE_LIMIT):
        self.client, self.limit = client, limit
        self.peak_tree = 0
        self.tripped = None
        self.done = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.done.wait(0.05):
            total = sum(status_kib(p, "VmRSS") for p in tree(self.client.proc.pid)) * 1024
            self.peak_tree = max(self.peak_tree, total)
            if total > self.limit and not self.tripped:
                self.tripped = total
                self.client.kill()

    def stop(self):
        self.done.set()
        self.thread.join()


class PageLimits(E2ETest):
    def run_case(self, query, prepare=None):
        """Runs the fixture page's case in a client of its own; returns the
        client, the page's result, and the growth of the UI process and of
        the whole process tree from rest to their peaks, in bytes."""
        if getattr(self, "last", None):
            self.last.kill()
        self.site.reset()
        if prepare:
            prepare()
        self.site.route("/", body=redirect_to(f"/bridge/limits.html?{query}"), type="text/html; charset=utf-8")
        client = self.last = self.client()
        client.install_browser()
        client.start()
        self.site.wait_report(lambda r: r["kind"] == "limits-ready", 30, "the page to be ready")
        pid = client.proc.pid
        # At rest: each process's peak starts again from what it holds now.
        family = tree(pid)
        for p in family:
            Path(f"/proc/{p}/clear_refs").write_text("5")
        rest = {p: status_kib(p, "VmRSS") * 1024 for p in family}
        dog = Watchdog(client)
        self.addCleanup(dog.stop)
        self.site.route("/bridge/limits-go", body="go", type="text/plain")
        try:
            done = self.site.wait_report(lambda r: r["kind"] == "limits-done", 120, "the case to end")
        finally:
            peaks = {p: status_kib(p, "VmHWM") * 1024 for p in family}
            dog.stop()
        if dog.tripped:
            self.fail(f"the watchdog stopped the client at {dog.tripped // MIB} MiB")
        self.assertIsNone(client.proc.poll(), client.stderr()[-3000:])
        grown = peaks[pid] - rest[pid]
        # Each process at its own peak: at least as much as the tree ever held at once.
        tree_grown = sum(peaks.values()) - sum(rest.values())
        print(f"\n  {query}: UI process {rest[pid] // MIB} MiB at rest, +{grown // MIB} MiB at its peak; "
              f"tree {sum(rest.values()) // MIB} MiB at rest, +{tree_grown // MIB} MiB at most", file=sys.stderr)
        return client, done, grown, tree_grown

    def test_long_menu_texts_are_refused_once_the_page_budget_is_spent(self):
        _, done, grown, _ = self.run_case("case=menu-text&n=150&size=8388608")
        r = done["result"]
        self.assertEqual(r["accepted"], 1, r)
        self.assertEqual(r["refused"], 149, r)
        self.assertEqual(r["errors"], ['"menu.new": the page\'s menus, tray icons and listeners would hold '
                                       'more than 16 MiB of text; close some first'])
        self.assertLess(grown, 300 * MIB)

    def test_a_long_text_within_the_budget_is_drawn_cut_short(self):
        _, done, grown, _ = self.run_case(f"case=shown-text&size={8 * MIB}")
        # The page keeps its whole text; the bar draws the start of it.
        self.assertEqual(done["result"], {"length": 8 * MIB})
        self.assertLess(grown, 300 * MIB)

    def test_many_listeners_hear_one_emit_without_a_copy_each(self):
        # (listeners asked for, payload bytes)
        for n, size in [(2000, MIB), (5000, 64 * 1024)]:
            with self.subTest(listeners=n, payload=size):
                _, done, grown, tree_grown = self.run_case(f"case=listeners&n={n}&size={size}")
                r = done["result"]
                self.assertEqual(r["accepted"], 1024, r)
                self.assertEqual(r["errors"], ['"event.listen": a page may have at most 1024 listeners at a time'])
                self.assertEqual((r["heard"], r["length"], r["sameObject"]), (1024, size, True))
                self.assertLess(grown, 300 * MIB)
                # The web process parses the payload once, not once a listener.
                self.assertLess(tree_grown, 300 * MIB)

    def test_a_burst_of_huge_images_is_refused_from_their_headers_and_links_still_open(self):
        png = png_declaring(8192, 8192)
        for n in 15, 60:
            with self.subTest(images=n):
                route = lambda: self.site.route("/bridge/limits-image", body_hex=png.hex(), type="image/png")
                client, done, grown, _ = self.run_case(f"case=decode-burst&n={n}", route)
                r = done["result"]
                # One fills the page's share of pixels; the rest are refused
                # before any of them is decoded.
                self.assertEqual((r["accepted"], r["refused"]), (1, n - 1), r)
                self.assertEqual(r["size"], {"width": 8192, "height": 8192})
                self.assertEqual(r["errors"], ['"image.from_bytes": the page\'s images would hold more than '
                                               '64 megapixels; close some first'])
                # The link the user followed during the burst reached the
                # browser while the decode ran.
                clicked = self.site.wait_report(lambda r: r["kind"] == "limits-link")
                wait_for(lambda: LINK in client.opened_urls(), 30, what="the link to reach the browser")
                took = client.opened_path.stat().st_mtime - clicked["at"] / 1000
                print(f"  the link reached the browser {took:.2f} s after the click", file=sys.stderr)
                self.assertLess(took, 2)
                self.assertLess(grown, 600 * MIB)


if __name__ == "__main__":
    unittest.main()
