#!/usr/bin/env python3
"""Plays the user's default browser in tests: appends each URL to a file."""
import os
import sys

with open(os.environ.get("QUILLON_TEST_OPENED", "/tmp/opened-urls.txt"), "a") as f:
    for url in sys.argv[1:]:
        f.write(url + "\n")
