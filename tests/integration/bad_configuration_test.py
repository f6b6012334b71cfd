"""A configuration that cannot be assembled stops the client with status 101
and one line on stderr, before any window: no display is even needed."""
import os
import subprocess
import sys

binary = sys.argv[1]
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
result = subprocess.run([binary], env=env, capture_output=True, text=True, timeout=30)
lines = result.stderr.splitlines()
ok = result.returncode == 101 and len(lines) == 1 and "configuration" in lines[0]
print(f"exit {result.returncode}, stderr {result.stderr!r}")
print("1 passed, 0 failed" if ok else "0 passed, 1 failed")
sys.exit(0 if ok else 1)
