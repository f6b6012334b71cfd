"""The page bridge under load: site pages flood it with calls, make images,
menus and tray icons and leave them to the page's end, and navigate away
with calls still in flight; then the client idles past the moment WebKit
releases the JavaScript context the messages arrive in. The client must
answer every call, stay up, and (on the sanitizer build, where this test
runs too) leave no sanitizer report.

The number of floods on each page comes from QUILLON_FLOODS (default 1 on
the sanitizer build, 5 on the release build). The release build's long run:

  QUILLON_FLOODS=50 ctest --test-dir build -R e2e.test_bridge_flood
"""
import os
import re
import unittest

from harness import E2ETest, wait_for
from test_bridge import redirect_to

CALLS = 20000
SANITIZED = os.environ.get("QUILLON_SANITIZED") == "1"
FLOODS = int(os.environ.get("QUILLON_FLOODS") or (1 if SANITIZED else 5))
# Pages in a row: each but the last leaves while a flood is in flight.
STEPS = 4
# WebKit releases its shared JavaScript context after ten idle seconds; the
# last page waits past that before it calls once more.
IDLE_MS = 12000

SANITIZER_REPORT = re.compile(r"AddressSanitizer|LeakSanitizer|runtime error:|UndefinedBehaviorSanitizer")


class BridgeFlood(E2ETest):
    def test_floods_and_pages_leaving_with_calls_in_flight_leave_a_live_client(self):
        url = f"/bridge/flood.html?rounds={FLOODS}&calls={CALLS}&steps={STEPS}&make=1&idle={IDLE_MS}"
        self.site.route("/", body=redirect_to(url), type="text/html; charset=utf-8")
        client = self.client().start()
        # A flood takes some seconds on the release build and many more under
        # the sanitizers; the bound is for a hang, not for speed.
        per_flood = 80 if SANITIZED else 15
        bound = 60 + STEPS * (FLOODS + 1) * per_flood + IDLE_MS / 1000

        def settled():
            if client.proc.poll() is not None:
                raise AssertionError(f"the client ended with {client.proc.returncode}: {client.stderr()[-4000:]}")
            return next((r for r in self.site.reports() if r["kind"] == "bridge-flood-idle"), None)

        after_idle = wait_for(settled, bound, 0.5, "the last page's call after the idle")
        self.assertEqual(after_idle, dict(after_idle, title="Quillon"))

        reports = self.site.reports()
        made = [r for r in reports if r["kind"] == "bridge-flood-made"]
        self.assertEqual(len(made), STEPS)
        floods = [r for r in reports if r["kind"] == "bridge-flood"]
        self.assertEqual(len(floods), STEPS * FLOODS)
        # Every call answered: the reads of the window "main" with its title,
        # the rest (a label that is no string, a refused close) with errors.
        answered = sum(1 for i in range(0, CALLS, 2) if i % 3)
        for r in floods:
            self.assertEqual((r["answered"], r["refused"]), (answered, CALLS - answered), r)
        done = [r for r in reports if r["kind"] == "bridge-flood-done"]
        self.assertEqual([r["step"] for r in done], list(range(1, STEPS + 1)))

        self.assertIsNone(client.proc.poll())
        self.assertIsNone(SANITIZER_REPORT.search(client.stderr()), client.stderr()[-4000:])


if __name__ == "__main__":
    unittest.main()
