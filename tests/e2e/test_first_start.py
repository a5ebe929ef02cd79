#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""First start of the real program on X, as a subject sees it.

The program opens maximised on the Experiment page: a black field with the instructions in white
at the top left, which a screen reader reads as the first instruction text, word for word.
Closing the window from the title bar ends the program with exit code 0 (under a sanitizer build
that also means no leak or error report) and writes the settings file a first run writes: the
section and the stimulus colour, white, alone.

Usage: test_first_start.py --program PATH [--artifacts DIR] [unittest options]
The last screenshot is saved as DIR/first_start.png.
"""

import argparse
import math
import os
import sys
import unittest

from quillon import FIRST_TEXT, MainWindow
from xsession import Program, XSession, wait_until

PROGRAM = None
ARTIFACTS = "."

SCREEN = (1280, 800)
SETTLE_TIMEOUT = 30.0
# Openbox keeps a maximised window's client area flush with the screen's sides and bottom.
EDGE_TOLERANCE = 4
# The page tabs take less than this at the top of the client area.
TAB_BAR_HEIGHT = 40


def is_black(rgb):
    return max(rgb) <= 10


def is_white(rgb):
    return min(rgb) >= 200


def ring(centre, radii=(60, 120), directions=8):
    """Points around centre: clear of the fixation point and the circle (50 x 50 at the centre),
    of the instructions at the top left and of the virtual buttons near the bottom."""
    cx, cy = centre
    for radius in radii:
        for k in range(directions):
            angle = 2 * math.pi * k / directions
            yield cx + round(radius * math.cos(angle)), cy + round(radius * math.sin(angle))


class FirstStart(unittest.TestCase):
    def test_opens_maximised_on_black_experiment_page_and_closes_with_exit_code_0(self):
        with XSession(*SCREEN, accessibility=True) as x, Program(x, PROGRAM) as program:
            window = x.find_window("Quillon", program.pid, program.check_running)

            # Maximised: the state says so, and the client area covers the screen below the
            # title bar.
            seen = {}

            def maximised():
                state = x.window_state(window)
                left, top, width, height = seen["geometry"] = x.client_geometry(window)
                seen["state"] = sorted(state)
                fills = (left <= EDGE_TOLERANCE and width >= SCREEN[0] - 2 * EDGE_TOLERANCE
                         and top + height >= SCREEN[1] - EDGE_TOLERANCE)
                wanted = {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
                return wanted <= state and fills

            wait_until("a maximised window", maximised, SETTLE_TIMEOUT, program.check_running,
                       lambda: "_NET_WM_STATE {state}, client area (x, y, width, height) "
                               "{geometry}".format(**seen))
            left, top, width, height = seen["geometry"]

            # The Experiment page: black around its centre, white instruction text in the
            # upper left quarter, below the tabs (whose current one is white too). Wait for the
            # first paint.
            centre = (left + width // 2, top + height // 2)
            upper_left = [(px, py) for px in range(left, centre[0], 2)
                          for py in range(top + TAB_BAR_HEIGHT, centre[1] - 130, 2)]
            shot_path = os.path.join(ARTIFACTS, "first_start.png")

            def page_drawn():
                shot = seen["shot"] = x.screenshot()
                seen["not black"] = [(p, shot.pixel(*p)) for p in ring(centre)
                                     if not is_black(shot.pixel(*p))]
                seen["text"] = any(is_white(shot.pixel(*p)) for p in upper_left)
                return not seen["not black"] and seen["text"]

            def page_seen():
                seen["shot"].save_png(shot_path)
                problems = [f"screenshot {shot_path}"]
                if seen["not black"]:
                    problems.append(f"not black around the centre {centre}: {seen['not black']}")
                if not seen["text"]:
                    problems.append("no white instruction text in the upper left")
                return "; ".join(problems)

            wait_until("the Experiment page", page_drawn, SETTLE_TIMEOUT, program.check_running,
                       page_seen)
            seen["shot"].save_png(shot_path)

            # What a screen reader reads: the Experiment page in front, the first text.
            tree = program.wait_for_tree("the program on the accessibility bus", lambda t: t)
            self.assertEqual(MainWindow.current_page(tree), "Experiment")
            self.assertEqual(MainWindow.panel_node(tree).find("label").name, FIRST_TEXT)

            # Closed like the title bar's X, the program ends by itself, successfully.
            self.assertIsNone(program.settings.read(), "a settings file before the first close")
            x.close_window(window)
            code = program.wait_for_exit()
            self.assertEqual(code, 0, f"exit code {code} after the window was closed; "
                                      f"the program's output:\n{program.output()}")
            self.assertEqual(program.settings.read(), b"[Quillon]\r\nstimulus_color=16777215\r\n",
                             f"the settings file at {program.settings.path} after a first run")


def main():
    global PROGRAM, ARTIFACTS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, help="the built quillon executable")
    parser.add_argument("--artifacts", default=".", help="folder for the screenshot")
    options, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(options.program)
    ARTIFACTS = options.artifacts
    os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
