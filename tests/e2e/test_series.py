#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""A whole series of three trials on the real program, as a subject runs it.

With 3 measurements and delays of 200 to 400 ms in the settings file: hold the left button until
the disc is on screen (seen in screenshots), release, wait a known gap, press the right button.
Each trial's caption shows its two times; the last one shows the completion text and brings the
Data page to the front. "Copy data to clipboard" gives exactly three lines in the export format,
whose times are the captions' and lie within what the test saw of the trial: the disc on and
off screen and the moments it sent each press and release. "Start new measurement" empties
the table and the next trial records as row 1 again.

Usage: test_series.py --program PATH [--artifacts DIR] [unittest options]
"""

import dataclasses
import time

from quillon import (COMPLETED_TEXT, NEW_SERIES_TEXT, STIMULUS_TIMEOUT, MainWindow, Onset,
                     QuillonTest, copied_rows, main, reaction_times)
from xsession import SettingsFolder, wait_until

# The gap between the left release and the right press of each trial, in seconds: far enough
# apart that rows swapped or shifted would show.
GAPS = (0.15, 0.6, 1.05)
LAST_DIGIT = 0.001  # ms, the times' rounding


@dataclasses.dataclass
class Trial:
    """The moments of a trial the test knows, on the monotonic clock the program's stopwatches
    use: before the left press was sent, the disc seen (onset), before the left release was sent,
    once the disc was seen gone (the release handled), before the right press was sent."""
    pressed: float
    onset: Onset
    released: float
    release_handled: float
    right_pressed: float


class Series(QuillonTest):
    def assert_times_agree(self, number, visual, second, trial, answered):
        """The recorded times against what the test saw, answered being when it saw them: the
        visual time runs from the onset (after the left press, before the disc was seen) to the
        release handled (after it was sent, before the disc was seen gone); the second-button time
        from there to the right press handled (after it was sent, before the times were seen).
        However busy the machine, each lies within those bounds."""
        bounds = {"stimulus": (trial.released - trial.onset.seen_by,
                               trial.release_handled - trial.pressed),
                  "second-button": (trial.right_pressed - trial.release_handled,
                                    answered - trial.released)}
        for (name, (low, high)), recorded in zip(bounds.items(), (visual, second)):
            low, high = low * 1000 - LAST_DIGIT, high * 1000 + LAST_DIGIT
            self.assertTrue(low <= float(recorded) <= high,
                            f"trial {number}: {name} time {recorded} ms, but what the test saw "
                            f"bounds it to {low:.3f} .. {high:.3f} ms")

    def trial(self, window, gap):
        """One trial: hold left until the disc shows, release and wait until the disc is gone,
        wait gap seconds, press right. Returns what the test knows of its moments."""
        pressed = time.monotonic()
        onset = window.hold_left_until_disc()
        released = time.monotonic()
        self.x.release(1)
        wait_until("the disc gone after the left release", window.disc_absent, STIMULUS_TIMEOUT,
                   window.program.check_running)
        release_handled = time.monotonic()
        time.sleep(gap)
        right_pressed = time.monotonic()
        self.x.xdotool("mousedown", 3, "mouseup", 3)
        return Trial(pressed, onset, released, release_handled, right_pressed)

    def test_three_trials_copy_and_a_new_series(self):
        with SettingsFolder() as settings, self.session() as x:
            self.x = x
            settings.write("[Quillon]", "number_of_measurements=3",
                           "delay_for_stimulus_showup_start=200",
                           "delay_for_stimulus_showup_end=400")
            with self.start(x, settings) as program:
                window = MainWindow(x, program).open()

                captions = []
                for trial, gap in enumerate(GAPS, start=1):
                    moments = self.trial(window, gap)
                    if trial == 1:
                        moments.onset.screenshot.save_png(self.artifact("series_stimulus.png"))
                    if trial < len(GAPS):
                        times = window.wait_for_caption(
                            f"the reaction times in the caption after trial {trial}",
                            reaction_times)
                        captions.append(times)
                        self.assert_times_agree(trial, *times, moments, time.monotonic())
                        self.assertTrue(window.disc_absent(),
                                        f"the disc is still on screen after trial {trial}")
                    else:
                        window.wait_for_caption("the completion text after the last trial",
                                                lambda caption: caption == COMPLETED_TEXT)
                        window.wait_for_page("Data")
                        last = (moments, time.monotonic())

                # The table holds three rows; the copy gives exactly those, as the captions
                # showed them.
                copied = window.copy_data()
                rows = copied_rows(copied)
                self.assertEqual([number for number, _, _ in rows], ["1", "2", "3"],
                                 f"copied after a series of 3: {copied!r}")
                self.assertEqual([(visual, second) for _, visual, second in rows[:2]], captions,
                                 f"the copied times differ from the captions: {copied!r}")
                self.assert_times_agree(3, rows[2][1], rows[2][2], *last)
                self.assertEqual(window.table_rows(window.tree())[:3],
                                 [list(row) for row in rows])

                # After completion the mouse does nothing until "Start new measurement".
                window.click_button("Start new measurement")
                tree = window.wait_for_page("Experiment")
                self.assertEqual(window.caption(tree), NEW_SERIES_TEXT)
                self.assertTrue(all(cell == "" for row in window.table_rows(tree)
                                    for cell in row),
                                f"the table is not empty after a new measurement: "
                                f"{window.table_rows(tree)}")

                moments = self.trial(window, GAPS[0])
                times = window.wait_for_caption("the reaction times of the new series' first "
                                                "trial", reaction_times)
                self.assert_times_agree(1, *times, moments, time.monotonic())
                rows = copied_rows(window.copy_data(previous=copied.encode()))
                self.assertEqual(rows, [("1", *times)],
                                 "the new series' first trial must be the one row copied")
                window.close(self)


if __name__ == "__main__":
    main(__doc__, Series)
