# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""Driving Quillon's window as a user does, for the end-to-end tests.

MainWindow wraps a running Program on an XSession started with accessibility: it finds the window,
reads the pages, the caption and the results table through the accessibility tree, presses the
mouse over the Experiment page, watches the screen for the stimulus disc, and copies the data.
The geometry it expects is the window's layout rule: the disc, the fixation point and the virtual
buttons are placed in the black panel by the size of the window's client area, not the panel's.
"""

import argparse
import os
import re
import sys
import time
import unittest

from dataset import tsv_rows
from xsession import E2EError, Program, XSession, wait_until

# Bounds on waiting, in seconds (a sanitizer build is slow).
SETTLE_TIMEOUT = 60.0
STIMULUS_TIMEOUT = 30.0

DISC = 200  # the stimulus disc's diameter
FIXATION_POINT = 10
BUTTON = (66, 120)  # a virtual button at rest
HELD_BUTTON = (86, 156)  # and while held down

WHITE = (255, 255, 255)

# What the program says, word for word.
FIRST_TEXT = ("Press left mouse button.\r\nKeep left mouse button pressed\r\n"
              "until circle shows up.\r\nThen release left mouse button and press right\r\n"
              "mouse button as quickly as you can.")
NEW_SERIES_TEXT = ("Press left mouse button. \r\nKeep left mouse button pressed \r\n"
                   "until circle shows up. \r\nThen release left mouse button and press right \r\n"
                   "mouse button as quickly as you can.")
LEFT_PRESSED_TEXT = ("Keep left mouse button pressed \r\nuntil circle shows up. \r\n"
                     "Then release left mouse button and press right \r\n"
                     "mouse button as quickly as you can.")
PREMATURE_TEXT = ("Visual stimulus has not shown up yet \r\nwhen you have released mouse "
                  "button. \r\nPress left mouse button to repeat.")
COMPLETED_TEXT = ("Reaction time measurements completed. \r\n"
                  "Use data table to view measured data.")
TIME = r"(0|[1-9][0-9]*)(\.[0-9]{0,2}[1-9])?"  # 312.456, 198.7, 250, 0: no trailing zeros
TIMES_CAPTION = re.compile(
    rf"Reaction times are: \r\n({TIME}) ms \(visual stimulus\) \r\n({TIME}) ms \(second button\) "
    r"\r\nPress left mouse button for next measurement\.")
COPIED_LINE = re.compile(rf"([1-9][0-9]*)\t({TIME})\t({TIME}) \r\n")
# The Data page's file line, which says where the results go or why they could not be saved,
# begins with one of these.
FILE_LINE_STARTS = ("Saving each measurement to ", "Saving failed: ",
                    "Each measurement will be saved in ",
                    "Measurements are not saved automatically")


def is_black(rgb):
    return max(rgb) <= 10


def is_near(rgb, colour, tolerance=8):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, colour))


def reaction_times(caption):
    """The (visual, second button) time texts of a per-trial caption, or None."""
    match = TIMES_CAPTION.fullmatch(caption or "")
    return (match.group(1), match.group(4)) if match else None


def copied_rows(text):
    """The rows of the copied data as (number, visual, second button) texts; fails unless the
    whole text is lines in the export format."""
    rows, position = [], 0
    while position < len(text):
        match = COPIED_LINE.match(text, position)
        if not match:
            raise E2EError(f"the copied text is not lines of number TAB time TAB time, space, "
                           f"CR, LF from character {position}: {text!r}")
        rows.append((match.group(1), match.group(2), match.group(5)))
        position = match.end()
    return rows


def results_folder(data_home):
    """Where the program writes its results files, below the per-user data folder."""
    return os.path.join(data_home, "Tarnwell", "Quillon", "results")


def results_rows(content):
    """The rows of a series' results file (its TSV bytes) as (number, visual, second button)
    texts, like copied_rows; fails unless the file is its header and then whole rows only."""
    return [(row[0], row[3], row[4]) for row in tsv_rows(content)]


class Onset:
    """When the stimulus came on screen, as far as screenshots tell: after not_before (the start
    of the last screenshot without it) and before seen_by (the end of the first one with it), on
    the monotonic clock, which the program's stopwatches also use."""

    def __init__(self, not_before, seen_by, screenshot):
        self.not_before = not_before
        self.seen_by = seen_by
        self.screenshot = screenshot


class MainWindow:
    """The program's main window, as a user sees it and as a screen reader reads it."""

    def __init__(self, session, program):
        self.x = session
        self.program = program
        self.window = None
        self.client = None  # (x, y, width, height) of the client area on the screen
        self.panel = None  # the same for the Experiment page's black panel

    def open(self):
        """Wait until the window is shown maximised with the Experiment page's panel on screen;
        learn the geometry the layout depends on."""
        self.window = self.x.find_window("Quillon", self.program.pid, self.program.check_running)
        seen = {}

        def maximised():
            maximised, seen["state"] = self.x.is_maximised(self.window)
            return maximised

        wait_until("a maximised window", maximised, SETTLE_TIMEOUT, self.program.check_running,
                   lambda: seen["state"])

        # Maximising resizes the window after it is shown: wait until the panel has followed.
        def settled(tree):
            client = self.x.client_geometry(self.window)
            panel = self.panel_node(tree)
            x, y, width, height = panel.extents
            inside = (client[0] <= x and client[1] <= y and x + width <= client[0] + client[2]
                      and y + height <= client[1] + client[3])
            big = width >= client[2] - 20 and height >= client[3] - 80
            return (client, panel.extents) if panel.showing and inside and big else None

        self.client, self.panel = self.program.wait_for_tree(
            "the Experiment page's panel to fill the maximised window", settled, SETTLE_TIMEOUT,
            lambda tree: f"client area {self.x.client_geometry(self.window)}, panel "
                         f"{self.panel_node(tree).extents}")
        return self

    def visit_data_page(self):
        """Show the Data page once and come back to the Experiment page, as a user who looks at
        it before a series. The page is built when first shown; from then on its table and file
        line can be read while the Experiment page is in front (a page behind is in the
        accessibility tree too)."""
        self.show_page("Data")
        self.show_page("Experiment")
        return self

    def close(self, test):
        """Close the window like the title bar's X; the program must end with exit code 0."""
        self.x.close_window(self.window)
        code = self.program.wait_for_exit()
        test.assertEqual(code, 0, f"exit code {code} after the window was closed; the "
                                  f"program's output:\n{self.program.output()}")

    # Reading the window

    def tree(self):
        """The program's tree now; read again while a busy window keeps changing it under the
        read."""
        return self.program.wait_for_tree("the program's accessibility tree, read whole",
                                          lambda tree: tree, SETTLE_TIMEOUT)

    @staticmethod
    def panel_node(tree):
        """The Experiment page's black panel: the one unnamed frame inside the window."""
        return tree.find("frame", "Quillon").find("frame", "")

    def caption(self, tree=None):
        """The instruction label's text."""
        return self.panel_node(tree or self.tree()).find("label").name

    def wait_for_caption(self, what, accept, timeout=SETTLE_TIMEOUT):
        """Wait until accept(caption) is truthy and return that."""
        return self.program.wait_for_tree(what, lambda tree: accept(self.caption(tree)),
                                          timeout, lambda tree: f"caption {self.caption(tree)!r}")

    @staticmethod
    def current_page(tree):
        # A page tab list is named after its current page.
        return tree.find("page tab list").name

    def show_page(self, name):
        """Click a page's tab and wait until the page is in front."""
        self.x.click(*self.tree().find("page tab", name).centre())
        return self.wait_for_page(name)

    def wait_for_page(self, name, timeout=SETTLE_TIMEOUT):
        return self.program.wait_for_tree(
            f"the {name} page in front", lambda tree: self.current_page(tree) == name and tree,
            timeout, lambda tree: f"the {self.current_page(tree)} page is in front")

    @staticmethod
    def file_line(tree):
        """The Data page's line naming the results file, or why saving failed (read on a hidden
        page too)."""
        lines = [label for label in tree.find_all("label")
                 if label.name.startswith(FILE_LINE_STARTS)]
        if len(lines) != 1:
            raise E2EError(f"no single file line among the labels "
                           f"{[label.name for label in tree.find_all('label')]}")
        return lines[0]

    @staticmethod
    def table_rows(tree):
        """The results table's rows below the titles, as lists of three cell texts."""
        cells = [cell.name for cell in tree.find("table").children if cell.role == "table cell"]
        return [cells[i:i + 3] for i in range(0, len(cells), 3)]

    # Where the layout puts things, on the screen

    def layout_origin(self):
        """The panel's top left corner, to which the layout adds offsets computed from the
        window's client size."""
        return self.panel[0], self.panel[1]

    def centred(self, size):
        """(left, top) on the screen of a square of this size centred by the layout."""
        px, py = self.layout_origin()
        width, height = self.client[2], self.client[3]
        return px + (width - size) // 2, py + (height - size) // 2

    def disc_centre(self):
        left, top = self.centred(DISC)
        return left + DISC // 2, top + DISC // 2

    def button_rest_box(self, side):
        """(left, top, width, height) on the screen of the left or right virtual button at rest."""
        px, py = self.layout_origin()
        width, height = self.client[2], self.client[3]
        left = width // 2 - 30 - BUTTON[0] if side == "left" else width // 2 + 30
        return px + left, py + height - BUTTON[1] - 70, BUTTON[0], BUTTON[1]

    def quiet_spot(self):
        """A place on the black panel clear of the instructions, the disc and the buttons."""
        x, y, width, height = self.panel
        return x + 40, y + height - 40

    # The stimulus on screen

    def disc_probes(self):
        """Points well inside the disc and clear of the fixation point in its middle."""
        cx, cy = self.disc_centre()
        return [(cx + 60, cy), (cx - 60, cy), (cx, cy + 60), (cx, cy - 60)]

    def disc_shown(self, shot, colour):
        return all(is_near(shot.pixel(*p), colour) for p in self.disc_probes())

    def hold_left_until_disc(self, colour=WHITE, at=None, timeout=STIMULUS_TIMEOUT):
        """Hold the left button down on the Experiment page until the disc is on screen."""
        self.x.press(*(at or self.quiet_spot()), button=1)
        return self.wait_for_disc(colour, timeout)

    def wait_for_disc(self, colour=WHITE, timeout=STIMULUS_TIMEOUT):
        previous_start = time.monotonic()
        deadline = previous_start + timeout
        while True:
            self.program.check_running()
            start = time.monotonic()
            shot = self.x.screenshot()
            end = time.monotonic()
            if self.disc_shown(shot, colour):
                return Onset(previous_start, end, shot)
            if end > deadline:
                raise E2EError(f"no disc of colour {colour} on screen {timeout:.0f} s after the "
                               f"left press; at {self.disc_probes()} the screen shows "
                               f"{[shot.pixel(*p) for p in self.disc_probes()]}; caption "
                               f"{self.caption()!r}")
            previous_start = start

    def wait_for_disc_in_tree(self, timeout=STIMULUS_TIMEOUT):
        """Wait until the accessibility tree shows the disc (the panel's image at the disc's
        size, showing): where no screenshot can be had. It tells that the program shows the
        disc, not that its pixels reached the screen."""
        return self.program.wait_for_tree(
            "the disc shown in the accessibility tree",
            lambda tree: any(node.role == "image" and node.showing
                             and node.extents[2:] == (DISC, DISC)
                             for node in self.panel_node(tree).children),
            timeout, lambda tree: f"caption {self.caption(tree)!r}")

    def disc_absent(self):
        shot = self.x.screenshot()
        return all(is_black(shot.pixel(*p)) for p in self.disc_probes())

    # The Data page's commands

    def click_button(self, name):
        self.x.click(*self.tree().find("push button", name, showing=True).centre())

    def copy_data(self, previous=None):
        """Click "Copy data to clipboard" on the Data page and return the clipboard's text once
        it differs from previous."""
        if self.current_page(self.tree()) != "Data":
            self.show_page("Data")
        self.click_button("Copy data to clipboard")
        copied = wait_until("the copied data on the clipboard",
                            lambda: (lambda text: text if text is not None and text != previous
                                     else None)(self.x.clipboard()),
                            SETTLE_TIMEOUT, self.program.check_running,
                            lambda: f"clipboard {self.x.clipboard()!r}")
        return copied.decode()


def run_tests(doc):
    """The command line of every end-to-end test file: --program PATH [--artifacts DIR] and
    unittest's own options. Returns (program, artifacts folder) after setting them up."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--program", required=True, help="the built quillon executable")
    parser.add_argument("--artifacts", default=".", help="folder for screenshots")
    options, rest = parser.parse_known_args()
    os.makedirs(options.artifacts, exist_ok=True)
    return os.path.abspath(options.program), options.artifacts, [sys.argv[0], *rest]


def main(doc, test_case):
    """Run test_case's tests with the program and artifacts folder from the command line set as
    its PROGRAM and ARTIFACTS."""
    test_case.PROGRAM, test_case.ARTIFACTS, argv = run_tests(doc)
    unittest.main(module=sys.modules[test_case.__module__], argv=argv, verbosity=2)


class QuillonTest(unittest.TestCase):
    """Base of the scenario tests: starts the display and the program for a with-block."""

    PROGRAM = None
    ARTIFACTS = "."
    SCREEN = (1024, 768)

    def session(self):
        return XSession(*self.SCREEN, accessibility=True)

    def start(self, session, settings=None, **options):
        return Program(session, self.PROGRAM, settings=settings, **options)

    def artifact(self, name):
        return os.path.join(self.ARTIFACTS, name)
