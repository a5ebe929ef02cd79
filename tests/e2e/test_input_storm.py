#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""An input storm on the real program: ten thousand random mouse and key events over its four pages.

Clicks, presses and releases of the left, middle and right buttons, double clicks, drags, held
left presses followed by right presses (trials, some of them), and keys (digits, letters, minus,
period, Tab, Enter, Escape, Space, arrows, Backspace, Delete, Page Up/Down), sent through XTest
at random places inside the window: the page tabs, the buttons, the edits, the check boxes, the
colour picker, anywhere. Message boxes and the "Save data..." file dialog come and go on the way;
the program may write only below its own temporary folders (Landlock), whatever the storm does
in the file dialog. It stops after 10,000 events or STORM_SECONDS, whichever comes first.

Afterwards the program must still run and answer, its modal windows close with Escape, the Data
page comes to the front on a click on its tab, "Copy data to clipboard" gives rows numbered 1..k
(k may be 0) with non-negative times, and closing the window ends it with exit code 0 (in a
sanitizer build: no report): at once, or, where the storm chose a results folder the program
cannot write, after the question about the rows not saved, answered Discard.

The generator's seed is printed; QUILLON_STORM_SEED=N replays the storm of seed N. Every event
sent is listed in input_storm_events.txt in the artifacts folder.

Usage: test_input_storm.py --program PATH [--artifacts DIR] [unittest options]
"""

import os
import random
import re
import sys
import time

from quillon import SETTLE_TIMEOUT, MainWindow, QuillonTest, main
from xsession import (EXIT_TIMEOUT, E2EError, SettingsFolder, TreeKeptChanging, XTestInput,
                      wait_until)

EVENTS = 10_000
STORM_SECONDS = 240.0
SEED_VARIABLE = "QUILLON_STORM_SEED"

PAGES = ("Experiment", "Data", "Options", "About")
KEYS = ([str(digit) for digit in range(10)] + [chr(c) for c in range(ord("a"), ord("z") + 1)]
        + ["minus", "period", "Tab", "Return", "Escape", "space", "Left", "Right", "Up", "Down",
           "BackSpace", "Delete", "Prior", "Next"])
# The places worth hitting more often than chance would: what a user clicks.
TARGET_ROLES = {"page tab", "push button", "text", "check box", "table", "table column header",
                "image"}
COPIED_LINE = re.compile(r"(\d+)\t([0-9.]+)\t([0-9.]+) \r\n")
MARKER = b"clipboard before the copy"


class Storm:
    """Random input inside the window's client area, through XTest; every event counted and
    listed."""

    def __init__(self, rng, xtest, client, targets, log):
        self.rng = rng
        self.xtest = xtest
        self.client = client
        self.targets = targets  # (role, name, extents) of controls on every page
        self.log = log
        self.events = 0
        self.held = set()  # mouse buttons held down
        self.history = []  # the last gestures, for a failure message
        self.started = time.monotonic()

    def note(self, text):
        line = f"{self.events:5d} {time.monotonic() - self.started:7.3f} s  {text}"
        self.history = self.history[-29:] + [line]
        self.log.write(line + "\n")

    def clamp(self, x, y):
        left, top, width, height = self.client
        return min(max(x, left), left + width - 1), min(max(y, top), top + height - 1)

    def place(self):
        """A point to act on: a control's inside (a tab more often), or anywhere."""
        rng = self.rng
        draw = rng.random()
        if draw < 0.2:
            candidates = [t for t in self.targets if t[0] == "page tab"]
        elif draw < 0.7:
            candidates = self.targets
        else:
            left, top, width, height = self.client
            return rng.randrange(left, left + width), rng.randrange(top, top + height)
        role, name, (x, y, width, height) = rng.choice(candidates)
        return self.clamp(x + rng.randrange(max(width, 1)), y + rng.randrange(max(height, 1)))

    def move(self, x, y):
        self.xtest.move(x, y)
        self.events += 1

    def button(self, button, down):
        self.xtest.button(button, down)
        self.events += 1
        (self.held.add if down else self.held.discard)(button)

    def key(self, name, down):
        self.xtest.key(name, down)
        self.events += 1

    def pause(self, seconds):
        self.xtest.flush()
        time.sleep(seconds)

    def experiment_tab(self):
        role, name, (x, y, width, height) = next(t for t in self.targets
                                                 if t[:2] == ("page tab", "Experiment"))
        return x + width // 2, y + height // 2

    def some_button(self):
        return self.rng.choices((1, 2, 3), weights=(5, 1, 3))[0]

    def gesture(self):
        rng = self.rng
        kind = rng.choices(("move", "click", "press", "release", "double", "drag", "trial",
                            "key", "wait"),
                           weights=(10, 25, 6, 6, 6, 8, 2, 35, 2))[0]
        if kind == "move":
            x, y = self.place()
            self.note(f"move {x} {y}")
            self.move(x, y)
        elif kind in ("click", "double"):
            x, y = self.place()
            button = self.some_button()
            self.note(f"{kind} button {button} at {x} {y}")
            self.move(x, y)
            for _ in range(2 if kind == "double" else 1):
                self.button(button, True)
                self.button(button, False)
                self.pause(rng.uniform(0, 0.04))
        elif kind == "press":
            x, y = self.place()
            button = self.some_button()
            self.note(f"press button {button} at {x} {y}")
            self.move(x, y)
            self.button(button, True)
        elif kind == "release":
            button = rng.choice(sorted(self.held)) if self.held else self.some_button()
            self.note(f"release button {button}")
            self.button(button, False)
        elif kind == "drag":
            x, y = self.place()
            button = self.some_button()
            steps = rng.randrange(2, 7)
            self.note(f"drag button {button} from {x} {y} in {steps} steps")
            self.move(x, y)
            self.button(button, True)
            for _ in range(steps):
                x, y = self.clamp(x + rng.randrange(-150, 151), y + rng.randrange(-150, 151))
                self.move(x, y)
                self.pause(rng.uniform(0, 0.02))
            self.note(f"  to {x} {y}")
            self.button(button, False)
        elif kind == "trial":
            # The Experiment tab, then hold left, release, press right: a trial when no message
            # box is in the way and the stimulus came in time.
            tab = self.experiment_tab()
            x, y = self.place()
            hold, gap = rng.uniform(0, 0.6), rng.uniform(0, 0.3)
            self.note(f"trial: click {tab[0]} {tab[1]}, hold left at {x} {y} {hold:.3f} s, "
                      f"right {gap:.3f} s later")
            self.move(*tab)
            self.button(1, True)
            self.button(1, False)
            self.pause(0.05)
            self.move(x, y)
            self.button(1, True)
            self.pause(hold)
            self.button(1, False)
            self.pause(gap)
            self.button(3, True)
            self.button(3, False)
        elif kind == "key":
            name = rng.choice(KEYS)
            shifted = rng.random() < 0.1
            self.note(f"key {'Shift+' if shifted else ''}{name}")
            if shifted:
                self.key("Shift_L", True)
            self.key(name, True)
            self.key(name, False)
            if shifted:
                self.key("Shift_L", False)
        else:
            seconds = rng.uniform(0.05, 0.3)
            self.note(f"wait {seconds:.3f} s")
            self.pause(seconds)
        self.pause(rng.uniform(0, 0.003))

    def release_all(self):
        for button in sorted(self.held):
            self.note(f"release button {button} (end)")
            self.button(button, False)
        self.xtest.sync()


class InputStorm(QuillonTest):
    def test_program_survives_an_input_storm(self):
        seed = int(os.environ.get(SEED_VARIABLE) or random.SystemRandom().randrange(2 ** 32))
        print(f"input storm seed {seed} (replay: {SEED_VARIABLE}={seed})", file=sys.stderr)
        self.storm = None
        try:
            self.run_storm(seed)
        except Exception as error:
            recent = "\n".join(self.storm.history) if self.storm else "(none)"
            raise AssertionError(f"{error}\n\ninput storm seed {seed} (replay with "
                                 f"{SEED_VARIABLE}={seed}); the last events sent, by event "
                                 f"count:\n{recent}") from error

    def run_storm(self, seed):
        with SettingsFolder() as settings, self.session() as x:
            # Short delays, so that some of the storm's held presses become trials.
            settings.write("[Quillon]", "number_of_measurements=20",
                           "delay_for_stimulus_showup_start=100",
                           "delay_for_stimulus_showup_end=300")
            with self.start(x, settings, write_only_in_temp=True) as program, XTestInput(x.display) as xtest, \
                    open(self.artifact("input_storm_events.txt"), "w") as log:
                window = MainWindow(x, program).open()
                targets = self.controls(window)
                log.write(f"seed {seed}, client area {window.client}\n")
                self.storm = storm = Storm(random.Random(seed), xtest, window.client, targets,
                                           log)
                self.storm_until_done(storm, program)
                storm.release_all()
                log.flush()
                self.check_aftermath(x, window, program, xtest)

    def controls(self, window):
        """(role, name, extents) of the controls of every page, as each page shows them."""
        found = {}
        for page in PAGES:
            tree = window.show_page(page)
            for node in tree.walk():
                named_filler = node.role == "filler" and node.name  # the colour picker, the plot
                if node.showing and node.extents and node.extents[2] > 0 and node.extents[3] > 0 \
                        and (node.role in TARGET_ROLES or named_filler):
                    found[(node.role, node.name, node.extents)] = True
        window.show_page("Experiment")
        return list(found)

    def storm_until_done(self, storm, program):
        deadline = time.monotonic() + STORM_SECONDS
        gestures = 0
        while storm.events < EVENTS and time.monotonic() < deadline:
            storm.gesture()
            gestures += 1
            if gestures % 50 == 0:
                storm.xtest.sync()
                code = program.process.poll()
                if code is not None:
                    raise E2EError(f"the program ended during the storm, with code {code}, "
                                   f"after {storm.events} events; its output:\n"
                                   f"{program.output()}")
        storm.note(f"end: {storm.events} events in {gestures} gestures")
        print(f"input storm: {storm.events} events in {gestures} gestures", file=sys.stderr)

    def check_aftermath(self, x, window, program, xtest):
        program.check_running()
        listed = x.run("wmctrl", "-l", "-p").decode(errors="replace")
        self.assertIn(window.window, listed.split(),
                      f"the program's window is gone after the storm; windows:\n{listed}")
        # It answers (a sanitizer build may still be working through the storm).
        program.wait_for_tree("the program to answer after the storm",
                              lambda tree: tree.find("frame", "Quillon"), SETTLE_TIMEOUT)
        self.close_modal_windows(x, window, program, xtest)
        self.bring_data_page_to_front(x, window, program, xtest)

        x.take_clipboard(MARKER)
        window.click_button("Copy data to clipboard")

        def copied():
            # An empty table gives an empty text, which may leave no text on the clipboard.
            text = x.clipboard()
            return text != MARKER and [text or b""]

        self.check_copied(wait_until("the copied data on the clipboard", copied, SETTLE_TIMEOUT,
                                     program.check_running)[0].decode())
        self.close(x, window, program)
        output = program.output()
        self.assertNotRegex(output, r"Sanitizer|runtime error:",
                            f"a sanitizer report after the storm:\n{output}")

    def close(self, x, window, program):
        """Close the window as its title bar's X does: the program ends with exit code 0. The
        storm may have left rows unsaved (it can choose a results folder the program may not
        write); then closing asks first, saying so, and Discard lets it end."""
        x.close_window(window.window)

        def tree_unless_ended():
            """The tree now; None once the program has ended, or while the tree is changing."""
            try:
                return program.accessible_tree()
            except TreeKeptChanging:
                return None
            except E2EError:
                if program.process.poll() is None:
                    raise
                return None  # it ended between the look and the read

        def ended_or_asked():
            tree = tree_unless_ended()
            if program.process.poll() is not None:
                return "ended"
            return tree and tree.find_all("alert", showing=True)

        asked = wait_until("the program to end, or to ask about unsaved rows, once its window "
                           "was asked to close", ended_or_asked, EXIT_TIMEOUT)
        if asked != "ended":
            question = asked[0]
            text = " ".join(label.name for label in question.find_all("label"))
            self.assertIn("not saved on disk", text, "the question at closing")
            self.assertEqual(sorted(button.name for button in question.find_all("push button")),
                             ["Cancel", "Discard", "Save elsewhere..."], "the question's buttons")
            print(f"closing asked: {text}", file=sys.stderr)
            clicked = {"at": 0.0}

            def ended_after_discard():
                if program.process.poll() is not None:
                    return True
                # Once a second, while the question is there: a click that came before the
                # dialog was on the screen is lost.
                tree = tree_unless_ended()
                buttons = tree.find_all("push button", "Discard", showing=True) if tree else []
                if buttons and time.monotonic() - clicked["at"] > 1:
                    x.click(*buttons[0].centre())
                    clicked["at"] = time.monotonic()
                return False

            wait_until("the program to end once Discard was clicked", ended_after_discard,
                       EXIT_TIMEOUT)
        code = program.wait_for_exit()
        self.assertEqual(code, 0, f"exit code {code} after the window was closed; the program's "
                                  f"output:\n{program.output()}")

    def other_windows(self, x, window, program):
        """Titles of the program's top-level windows other than its main window."""
        listing = x.run("wmctrl", "-l", "-p", check=False).decode(errors="replace")
        return [fields[4] if len(fields) == 5 else "" for fields in
                (line.split(None, 4) for line in listing.splitlines())
                if len(fields) >= 3 and fields[2] == str(program.pid)
                and fields[0] != window.window]

    def close_modal_windows(self, x, window, program, xtest):
        """Escape, a few times, until only the main window is left."""
        for _ in range(8):
            if not self.other_windows(x, window, program):
                return
            xtest.key("Escape", True)
            xtest.key("Escape", False)
            xtest.sync()
            time.sleep(1)
            program.check_running()
        remaining = self.other_windows(x, window, program)
        self.assertFalse(remaining, f"windows still open after 8 presses of Escape: {remaining}")

    def bring_data_page_to_front(self, x, window, program, xtest):
        """Click the Data tab until its page shows. Leaving an edit with a rejected value shows a
        message box first, which Escape closes; while it is open the tab list names the Data page
        already, and the page left stays shown."""
        def shown(tree):
            return window.current_page(tree) == "Data" and tree.find_all(
                "push button", "Copy data to clipboard", showing=True) and tree

        for _ in range(5):
            x.click(*window.tree().find("page tab", "Data").centre())
            try:
                return program.wait_for_tree("the Data page shown", shown, 10)
            except E2EError:
                self.close_modal_windows(x, window, program, xtest)
        program.wait_for_tree("the Data page shown", shown, 10)

    def check_copied(self, copied):
        position, number = 0, 0
        while position < len(copied):
            match = COPIED_LINE.match(copied, position)
            self.assertIsNotNone(match, f"the copied text is not lines of number TAB time TAB "
                                        f"time, space, CR, LF from character {position} on: "
                                        f"{copied!r}")
            number += 1
            self.assertEqual(int(match.group(1)), number,
                             f"copied row {number} is numbered {match.group(1)}: {copied!r}")
            for time_text in match.group(2, 3):
                try:
                    value = float(time_text)
                except ValueError:
                    self.fail(f"copied row {number} has a time {time_text!r}: {copied!r}")
                self.assertGreaterEqual(value, 0, f"copied row {number}: {copied!r}")
            position = match.end()
        print(f"copied after the storm: {number} rows", file=sys.stderr)


if __name__ == "__main__":
    main(__doc__, InputStorm)
