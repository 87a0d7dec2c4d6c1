#!/usr/bin/python3
"""Prints what assistive technologies see on the session bus in DBUS_SESSION_BUS_ADDRESS, as
JSON: one object per application, {"name", "children"}, each accessible as {"role", "name",
"states", "children"}, and "extents" ([x, y, width, height] on the screen) for those showing
that have a place there. Run with Debian's python3 (it needs python3-gi and gir1.2-atspi-2.0);
the tests call it as a program, so their own interpreter needs neither.

Usage: atspi_tree.py [APPLICATION NAME ...]   (none: every application)
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

DEPTH = 40  # the web view's content lies deep below its window
STATES = ("focused", "showing", "visible", "active", "modal", "focusable")


def node(accessible, depth):
    try:
        states = accessible.get_state_set()
        entry = {
            "role": accessible.get_role_name(),
            "name": accessible.get_name() or "",
            "states": [s for s in STATES
                       if states.contains(getattr(Atspi.StateType, s.upper()))],
            "children": [],
        }
        if "showing" in entry["states"]:
            try:
                box = accessible.get_extents(Atspi.CoordType.SCREEN)
                entry["extents"] = [box.x, box.y, box.width, box.height]
            except GLib.Error:  # no component: nothing on the screen of its own
                pass
        if depth < DEPTH:
            for i in range(min(accessible.get_child_count(), 200)):
                child = accessible.get_child_at_index(i)
                if child is not None:
                    entry["children"].append(node(child, depth + 1))
        return entry
    except Exception as error:  # an accessible that went away while it was read
        return {"role": "gone", "name": str(error), "states": [], "children": []}


def main():
    wanted = set(sys.argv[1:])
    desktop = Atspi.get_desktop(0)
    apps = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        name = app.get_name() or ""
        if wanted and name not in wanted:
            continue
        apps.append({"name": name, "children": node(app, 0)["children"]})
    json.dump(apps, sys.stdout)  # ASCII, whatever the locale (LC_ALL=C) makes of stdout


if __name__ == "__main__":
    main()
