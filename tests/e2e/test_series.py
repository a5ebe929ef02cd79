#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""A whole series of three trials on the real program, as a subject runs it.

With 3 measurements and delays of 200 to 400 ms in the settings file: hold the left button until
the disc is on screen (seen in screenshots), release, wait a known gap, press the right button.
Each trial's caption shows its two times; the last one shows the completion text and brings the
Data page to the front. "Copy data to clipboard" gives exactly three lines in the export format,
whose times are the captions' and agree with the injected timing. "Start new measurement" empties
the table and the next trial records as row 1 again.

Usage: test_series.py --program PATH [--artifacts DIR] [unittest options]
"""

import time

from quillon import (COMPLETED_TEXT, NEW_SERIES_TEXT, MainWindow, QuillonTest, copied_rows, main,
                     reaction_times)
from xsession import SettingsFolder

# The gap between the left release and the right press of each trial, in seconds: far enough
# apart that rows swapped or shifted would show.
GAPS = (0.15, 0.6, 1.05)
# How far a recorded time may stray from what the injection and the screenshots allow, in ms:
# event delivery and painting on a loaded machine (or a sanitizer build) take time.
EARLY = 50
LATE = 150


class Series(QuillonTest):
    def assert_times_agree(self, trial, visual, second, onset, released_at, pressed_at, gap):
        visual, second = float(visual), float(second)
        # The disc came on after onset.not_before and was seen by onset.seen_by; the release was
        # sent at released_at: the visual time lies between these, give or take delivery.
        visual_low = (released_at - onset.seen_by) * 1000 - EARLY
        visual_high = (pressed_at - gap - onset.not_before) * 1000 + LATE
        self.assertTrue(visual_low <= visual <= visual_high,
                        f"trial {trial}: visual time {visual} ms, but the disc was seen on screen "
                        f"{(released_at - onset.seen_by) * 1000:.0f} to "
                        f"{(pressed_at - gap - onset.not_before) * 1000:.0f} ms before the left "
                        f"release was sent")
        self.assertTrue(gap * 1000 - EARLY <= second <= gap * 1000 + LATE,
                        f"trial {trial}: second-button time {second} ms for a release-to-press "
                        f"gap of {gap * 1000:.0f} ms")

    def trial(self, window, gap):
        """One trial: hold left until the disc shows, release, wait gap seconds, press right.
        Returns the timing the test injected."""
        onset = window.hold_left_until_disc()
        released_at = time.monotonic()
        self.x.xdotool("mouseup", 1, "sleep", gap, "mousedown", 3, "mouseup", 3)
        pressed_at = time.monotonic()
        return onset, released_at, pressed_at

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
                    onset, released_at, pressed_at = self.trial(window, gap)
                    if trial == 1:
                        onset.screenshot.save_png(self.artifact("series_stimulus.png"))
                    if trial < len(GAPS):
                        times = window.wait_for_caption(
                            f"the reaction times in the caption after trial {trial}",
                            reaction_times)
                        captions.append(times)
                        self.assert_times_agree(trial, *times, onset, released_at, pressed_at,
                                                gap)
                        self.assertTrue(window.disc_absent(),
                                        f"the disc is still on screen after trial {trial}")
                    else:
                        window.wait_for_caption("the completion text after the last trial",
                                                lambda caption: caption == COMPLETED_TEXT)
                        window.wait_for_page("Data")
                    last = (onset, released_at, pressed_at, gap)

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

                onset, released_at, pressed_at = self.trial(window, GAPS[0])
                times = window.wait_for_caption("the reaction times of the new series' first "
                                                "trial", reaction_times)
                self.assert_times_agree(1, *times, onset, released_at, pressed_at, GAPS[0])
                rows = copied_rows(window.copy_data(previous=copied.encode()))
                self.assertEqual(rows, [("1", *times)],
                                 "the new series' first trial must be the one row copied")
                window.close(self)


if __name__ == "__main__":
    main(__doc__, Series)
