#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""Mouse input off the normal course of a trial, on the real program: no row is invented, no
trial is lost.

- A left release before the disc shows up is premature: the caption says so, no disc appears,
  no row is recorded, and a right press then records nothing either.
- A right press with no trial to end (at start-up, while the left button is held, a second time
  after a recorded trial, also as a quick double click) records nothing.
- A left press that follows a release within the double-click interval reaches the program as a
  double click: it still starts a trial.

Each case ends with one complete trial, whose row must be the only one copied, numbered 1.

Usage: test_trial_rules.py --program PATH [--artifacts DIR] [unittest options]
"""

import time

from quillon import (FIRST_TEXT, LEFT_PRESSED_TEXT, PREMATURE_TEXT, MainWindow, QuillonTest,
                     copied_rows, main, reaction_times)
from xsession import SettingsFolder

# Long enough that a release or a right press sent soon after the left press comes before the
# disc, however slowly the program runs; short enough to wait for.
DELAY_MS = 1500


class TrialRules(QuillonTest):
    def run_program(self, scenario):
        with SettingsFolder() as settings, self.session() as x:
            settings.write("[Quillon]", "number_of_measurements=5",
                           f"delay_for_stimulus_showup_start={DELAY_MS}",
                           f"delay_for_stimulus_showup_end={DELAY_MS}")
            with self.start(x, settings) as program:
                self.x = x
                window = MainWindow(x, program).open().visit_data_page()
                scenario(window)
                window.close(self)

    def complete_trial_is_the_only_row(self, window, onset=None):
        """Finish a trial (from holding the left button, or from the start) and check that the
        copied data is that one trial, as row 1."""
        if onset is None:
            window.hold_left_until_disc()
        self.x.xdotool("mouseup", 1, "sleep", 0.2, "click", 3)
        times = window.wait_for_caption("the reaction times in the caption", reaction_times)
        rows = copied_rows(window.copy_data())
        self.assertEqual(rows, [("1", *times)],
                         "the one complete trial must be the one row, numbered 1")

    def assert_no_disc_for(self, window, seconds, what):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.assertTrue(window.disc_absent(), f"the disc showed up {what}")

    def test_premature_release_records_nothing(self):
        def scenario(window):
            x, y = window.quiet_spot()
            self.x.xdotool("mousemove", x, y, "mousedown", 1, "sleep", 0.1, "mouseup", 1)
            window.wait_for_caption("the premature-release text",
                                    lambda caption: caption == PREMATURE_TEXT)
            self.assert_no_disc_for(window, DELAY_MS / 1000 + 1,
                                    "although the left button was released before its delay")
            # A right press after a premature release ends nothing.
            self.x.click(x, y, button=3)
            self.assertEqual(window.caption(), PREMATURE_TEXT,
                             "a right press after a premature release changed the caption")
            self.assertEqual(window.table_rows(window.tree())[0], ["", "", ""],
                             "a right press after a premature release recorded a row")
            self.complete_trial_is_the_only_row(window)

        self.run_program(scenario)

    def test_right_press_without_a_trial_records_nothing(self):
        def scenario(window):
            x, y = window.quiet_spot()
            self.x.click(x, y, button=3)
            self.assertEqual(window.caption(), FIRST_TEXT,
                             "a right press at start-up changed the caption")
            # While the left button is held and the disc is not yet shown.
            self.x.xdotool("mousemove", x, y, "mousedown", 1, "sleep", 0.1, "click", 3)
            onset = window.wait_for_disc()
            self.assertEqual(window.table_rows(window.tree())[0], ["", "", ""],
                             "a right press before the disc recorded a row")
            self.complete_trial_is_the_only_row(window, onset)
            # A second right press, and a quick double click, after the recorded trial.
            before = window.caption()
            window.show_page("Experiment")
            self.x.click(x, y, button=3)
            self.x.xdotool("click", "--repeat", 2, "--delay", 60, 3)
            self.assertEqual(window.caption(), before,
                             "right presses after a recorded trial changed the caption")
            rows = window.table_rows(window.tree())
            self.assertEqual(rows[1], ["", "", ""],
                             f"right presses after a recorded trial recorded a row: {rows[:3]}")

        self.run_program(scenario)

    def test_press_within_the_double_click_interval_starts_a_trial(self):
        def scenario(window):
            x, y = window.quiet_spot()
            # Press, release early, press again at once: the second press is a double click.
            self.x.xdotool("mousemove", x, y, "mousedown", 1, "sleep", 0.05, "mouseup", 1,
                           "sleep", 0.05, "mousedown", 1)
            try:
                onset = window.wait_for_disc()
            except AssertionError as error:
                self.fail(f"the second press of a double click started no trial: {error}")
            self.assertEqual(window.caption(), LEFT_PRESSED_TEXT)
            self.complete_trial_is_the_only_row(window, onset)

        self.run_program(scenario)


if __name__ == "__main__":
    main(__doc__, TrialRules)
