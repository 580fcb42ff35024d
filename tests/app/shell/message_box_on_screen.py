#!/usr/bin/python3
"""Reads a message box another process shows, through the accessibility bus (AT-SPI).

    message_box_on_screen.py PID [SECONDS]

Waits until the process with that id shows an alert or dialog (at most SECONDS, default 120),
then prints the box's texts, one line each, and last "OK <x> <y>": the screen position of the
middle of its OK button. Exit status 1 when no box appeared in time.

Debian's python3 carries the bindings (python3-gi, gir1.2-atspi-2.0: scripts/install-deps).
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

BOX_ROLES = {Atspi.Role.ALERT, Atspi.Role.DIALOG}


def descendants(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def shown_box(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(i)
        try:
            if application is None or application.get_process_id() != pid:
                continue
            for window in descendants(application):
                if window.get_role() in BOX_ROLES and window.get_state_set().contains(Atspi.StateType.SHOWING):
                    return window
        except gi.repository.GLib.Error:
            continue  # an application that went away meanwhile
    return None


def main():
    pid = int(sys.argv[1])
    deadline = time.monotonic() + (float(sys.argv[2]) if len(sys.argv) > 2 else 120)
    box = shown_box(pid)
    while box is None:
        if time.monotonic() > deadline:
            print("no box from process %d" % pid, file=sys.stderr)
            return 1
        time.sleep(0.1)
        box = shown_box(pid)
    ok = None
    for node in descendants(box):
        role = node.get_role()
        if role == Atspi.Role.LABEL and node.get_name():
            print(node.get_name())
        elif role == Atspi.Role.PUSH_BUTTON and node.get_name() == "OK":
            extents = node.get_extents(Atspi.CoordType.SCREEN)
            ok = (extents.x + extents.width // 2, extents.y + extents.height // 2)
    if ok:
        print("OK %d %d" % ok)
    return 0


if __name__ == "__main__":
    sys.exit(main())
