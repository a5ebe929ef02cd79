#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""Print the accessibility tree of one running application as JSON, read through AT-SPI.

Usage: accessible_tree.py PID [ROLE ...]

Run it with Debian's /usr/bin/python3 (python3-pyatspi) in the environment of the D-Bus session
the application uses. Prints null while no application with that process id is registered.
Every node: role, name, description, states, extents (x, y, width, height on the screen, or
null), text (the Text interface's whole text, or null) and children. Nodes of the ROLEs given
are listed without their children: a table of some hundred rows takes seconds to read cell by cell.
"""

import json
import sys
import time

import pyatspi
from gi.repository import GLib

# A widget can go away while its tree is being read (a dialog closing, a page switching); then the
# whole tree is read again, so a caller never sees half of one state and half of the next.
READ_ATTEMPTS = 20
# The exit status when every attempt found the tree changing.
KEPT_CHANGING = 3


class Vanished(Exception):
    pass


def describe(accessible, childless_roles=()):
    if accessible is None:
        raise Vanished()
    try:
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        extents = [box.x, box.y, box.width, box.height]
    except NotImplementedError:
        extents = None
    try:
        text = accessible.queryText().getText(0, -1)
    except NotImplementedError:
        text = None
    role = accessible.getRoleName()
    return {
        "role": role,
        "name": accessible.name,
        "description": accessible.description,
        "states": sorted(pyatspi.stateToString(state)
                         for state in accessible.getState().getStates()),
        "extents": extents,
        "text": text,
        "children": [] if role in childless_roles else
                    [describe(accessible.getChildAtIndex(i), childless_roles)
                     for i in range(accessible.childCount)],
    }


def main():
    pid, childless_roles = int(sys.argv[1]), frozenset(sys.argv[2:])
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.get_process_id() == pid:
            json.dump(read_settled(application, childless_roles), sys.stdout)
            return
    json.dump(None, sys.stdout)


def read_settled(application, childless_roles):
    for attempt in range(READ_ATTEMPTS):
        try:
            return describe(application, childless_roles)
        except (Vanished, GLib.GError) as error:
            # A widget gone between finding it and asking it: its object path is no more.
            if isinstance(error, GLib.GError) and "No such object path" not in str(error):
                raise
            if attempt + 1 == READ_ATTEMPTS:
                # On a busy machine one read takes long enough for the window to change under
                # each: the caller may try again later.
                print("the tree changed while it was read, at every attempt", file=sys.stderr)
                sys.exit(KEPT_CHANGING)
            time.sleep(0.05)


if __name__ == "__main__":
    main()
