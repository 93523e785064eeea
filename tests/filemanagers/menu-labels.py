#!/usr/bin/python3
# menu-labels.py LABEL: waits up to 10 s for a menu item labelled LABEL to
# show on the screen, as the applications of this D-Bus session tell the
# accessibility bus (what a person sees in an open menu), then prints the
# labels of every menu item that shows, one a line. Exit status 0 when
# LABEL showed, 1 when it did not, 2 when the bus cannot be read.
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

ITEMS = {Atspi.Role.MENU_ITEM, Atspi.Role.CHECK_MENU_ITEM, Atspi.Role.RADIO_MENU_ITEM,
         Atspi.Role.MENU}


def walk(node, depth, out):
    """Appends the names of the showing menu items at and under node."""
    if node is None or depth > 40:
        return
    try:
        role = node.get_role()
        if role in ITEMS and node.get_state_set().contains(Atspi.StateType.SHOWING):
            name = node.get_name()
            if name:
                out.append(name)
        count = node.get_child_count()
    except GLib.Error:
        # An object that went away while it was read.
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except GLib.Error:
            continue
        walk(child, depth + 1, out)


def showing_labels():
    desktop = Atspi.get_desktop(0)
    labels = []
    for i in range(desktop.get_child_count()):
        walk(desktop.get_child_at_index(i), 0, labels)
    return labels


def main():
    if len(sys.argv) != 2:
        print("usage: menu-labels.py LABEL", file=sys.stderr)
        return 2
    if Atspi.init() not in (0, 1):
        print("menu-labels.py: cannot reach the accessibility bus", file=sys.stderr)
        return 2
    labels = []
    deadline = time.monotonic() + 10
    while True:
        labels = showing_labels()
        if sys.argv[1] in labels or time.monotonic() > deadline:
            break
        time.sleep(0.2)
    for label in labels:
        print(label)
    return 0 if sys.argv[1] in labels else 1


if __name__ == "__main__":
    sys.exit(main())
