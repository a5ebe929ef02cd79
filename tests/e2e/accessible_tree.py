#!/usr/bin/python3
"""Print the accessibility tree of one running application as JSON, read through AT-SPI.

Usage: accessible_tree.py PID

Run it with Debian's /usr/bin/python3 (python3-pyatspi) in the environment of the D-Bus session
the application uses. Prints null while no application with that process id is registered.
Every node: role, name, description, states, extents (x, y, width, height on the screen, or
null), text (the Text interface's whole text, or null) and children.
"""

import json
import sys

import pyatspi


def describe(accessible):
    try:
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        extents = [box.x, box.y, box.width, box.height]
    except NotImplementedError:
        extents = None
    try:
        text = accessible.queryText().getText(0, -1)
    except NotImplementedError:
        text = None
    return {
        "role": accessible.getRoleName(),
        "name": accessible.name,
        "description": accessible.description,
        "states": sorted(pyatspi.stateToString(state)
                         for state in accessible.getState().getStates()),
        "extents": extents,
        "text": text,
        "children": [describe(accessible.getChildAtIndex(i))
                     for i in range(accessible.childCount)],
    }


def main():
    pid = int(sys.argv[1])
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.get_process_id() == pid:
            json.dump(describe(application), sys.stdout)
            return
    json.dump(None, sys.stdout)


if __name__ == "__main__":
    main()
