#!/usr/bin/env python3
"""Plays the user's default browser in tests: appends each URL to a file, and
the time it was given to the browser, with the URL, to a second file."""
import os
import sys
import time

path = os.environ.get("QUILLON_TEST_OPENED", "/tmp/opened-urls.txt")
with open(path, "a") as f:
    for url in sys.argv[1:]:
        f.write(url + "\n")
with open(path + ".times", "a") as f:
    for url in sys.argv[1:]:
        f.write(f"{time.time()} {url}\n")
