"""Prints, as JSON, the accessibility tree (role, name, depth) of the
application with the given process id, as a screen reader reads it over
AT-SPI. Run by the system's Python, which has the Atspi bindings."""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

LIMIT = 5000


def walk(node, depth, out):
    if node is None or len(out) >= LIMIT:
        return
    try:
        out.append({"role": node.get_role_name(), "name": node.get_name() or "", "depth": depth})
        for i in range(min(node.get_child_count(), LIMIT)):
            walk(node.get_child_at_index(i), depth + 1, out)
    except gi.repository.GLib.Error:
        pass  # a part that went while it was read


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    out = []
    for i in range(desktop.get_child_count()):
        # Other programs on the bus (the engine's own processes among them)
        # may be going while we ask, or not say who they are.
        try:
            app = desktop.get_child_at_index(i)
            if app is None or app.get_process_id() != pid:
                continue
        except gi.repository.GLib.Error:
            continue
        walk(app, 0, out)
    print(json.dumps(out, ensure_ascii=False))


main()
