#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""Each trial's row takes the frame a Wayland compositor presented its circle on.

On headless mutter, an observer of the test's own (wayland_frame_watch), a small window on the
same monitor, commits a new picture every few milliseconds with presentation-time feedback and
logs every frame the compositor presented: its frame counter and its time on mutter's clock. A
series of six trials through mutter's remote desktop, the program on Qt's Wayland plugin; then:

- the sidecar says the frames came from the compositor's presentation-time feedback, on
  CLOCK_MONOTONIC, with the flags the frames carried;
- each trial's circle was presented before its release (the frame is that of the commit with the
  circle's paint, not of the next one, which hides it);
- every row's presentation (its onset from the series start plus presentation_delay_ms) lies on
  one of the observer's frames, to within 0.1 ms, under one offset for the whole series (the
  onset column's zero on the monotonic clock); each trial on a frame of its own, later than the
  last trial's, and after the circle's paint was done (matched by time: the frame number mutter
  43 tells a client counts only the frames it told that client of, so two clients' differ);
- stimulus_presented_ms is stimulus_ms minus presentation_delay_ms.

On headless sway, which answers no presentation feedback, both columns are n/a and the sidecar
says why.

Where a compositor or its tools are missing the tests skip and say why (under CI, where
./build.sh installs them, they fail instead).

Usage: test_wayland_presentation.py --program PATH [--artifacts DIR] [unittest options]
"""

import os
import sys
import time
import unittest

from frame_log import FrameLog, series_rows
from quillon import DISC, SETTLE_TIMEOUT, STIMULUS_TIMEOUT, MainWindow, QuillonTest, main
from wlsession import MutterSession, WaylandSession
from xsession import SettingsFolder, wait_until

TRIALS = 6
SETTINGS = ("[Quillon]", f"number_of_measurements={TRIALS}",
            "delay_for_stimulus_showup_start=300", "delay_for_stimulus_showup_end=700")
MATCH_US = 100
HELD_FRAMES = 8
CLOCK_MONOTONIC = 1


def skip_without(session_class):
    reason = session_class.skip_reason()
    if reason is not None:
        if os.environ.get("CI"):
            raise AssertionError(reason)
        raise unittest.SkipTest(reason)


class PresentationSeries(QuillonTest):
    def series(self, x, settings, window, watch=None):
        """The series' trials, then its TSV rows and its sidecar's FramePresentation."""
        program = window.program
        for trial in range(1, TRIALS + 1):
            x.press(*window.quiet_spot(), button=1)
            window.wait_for_disc_in_tree()
            if watch is None:
                time.sleep(0.15)
            else:
                # Held while mutter shows a few frames: the circle's paint is on one of them.
                seen = len(watch.seen("frame"))
                wait_until(f"{HELD_FRAMES} frames presented with the circle of trial {trial}",
                           lambda: len(watch.seen("frame")) >= seen + HELD_FRAMES,
                           STIMULUS_TIMEOUT, watch.check_running)
            x.release(1)
            program.wait_for_tree(
                f"the disc gone from the accessibility tree after trial {trial}",
                lambda tree: not any(node.role == "image" and node.showing
                                     and node.extents[2:] == (DISC, DISC)
                                     for node in window.panel_node(tree).children),
                STIMULUS_TIMEOUT)
            if watch is not None:
                watch.check_running()
            time.sleep(0.1)
            x.press(*window.quiet_spot(), button=3)
            x.release(3)
        return series_rows(self, settings, program, TRIALS)


class ObservedMutter(MutterSession):
    """mutter, where a click on the program's window focuses it without raising it: the
    observer's window, shown after it, stays on top and is presented every frame (mutter
    presents no frame of a window that others cover)."""

    SETTINGS = {"org/gnome/desktop/wm/preferences": {"raise-on-click": "false"}}


class MutterPresentation(PresentationSeries):
    @classmethod
    def setUpClass(cls):
        skip_without(ObservedMutter)

    def test_each_trial_lies_on_a_frame_the_observer_saw_presented(self):
        with SettingsFolder() as settings, ObservedMutter(*self.SCREEN,
                                                          accessibility=True) as x:
            settings.write(*SETTINGS)
            with self.start(x, settings) as program:
                window = MainWindow(x, program).open()
                watch = FrameLog(x, "QUILLON_WAYLAND_FRAME_WATCH", **x.account)
                try:
                    wait_until("the observer's first frames", lambda: len(watch.seen("frame"))
                               >= 3, SETTLE_TIMEOUT, watch.check_running)
                    rows, presentation = self.series(x, settings, window, watch)
                    # The last trial's frame, told to the program before its row, reaches the
                    # observer's log by a frame or two after.
                    seen = len(watch.seen("frame"))
                    wait_until("the observer's frames after the last row",
                               lambda: len(watch.seen("frame")) >= seen + 3, SETTLE_TIMEOUT,
                               watch.check_running)
                finally:
                    watch.stop()
        self.assertEqual(watch.seen("clock"), [[str(CLOCK_MONOTONIC)]])
        self.assertEqual(presentation["Reported"], True, presentation)
        self.assertIn("presentation-time", presentation["Source"])
        self.assertEqual(presentation["Clock"], "CLOCK_MONOTONIC", presentation)
        self.assertIsInstance(presentation["FrameFlags"], list, presentation)
        frames = sorted((int(ns) / 1000, int(seq)) for seq, ns, _flags in watch.seen("frame"))
        self.check(rows, frames)
        print(f"the frames' flags: {presentation['FrameFlags']}", file=sys.stderr)

    def check(self, rows, frames):
        presented = []
        for trial, row in enumerate(rows, start=1):
            delay = row["presentation_delay_ms"]
            self.assertNotEqual(delay, "n/a", f"trial {trial}: {row}")
            self.assertGreaterEqual(float(delay), float(row["paint_ms"]),
                                    f"trial {trial}: presented before its paint was done: {row}")
            # Seen before it was let go: the frame is the circle's, not that of the next
            # commit, which hides it.
            self.assertGreater(float(row["stimulus_presented_ms"]), 0,
                               f"trial {trial}: presented after the release: {row}")
            self.assertAlmostEqual(float(row["stimulus_presented_ms"]),
                                   float(row["stimulus_ms"]) - float(delay), delta=0.0015,
                                   msg=f"trial {trial}: {row}")
            presented.append(float(row["onset"]) * 1e6 + float(delay) * 1e3)

        def nearest(at):
            return min(frames, key=lambda frame: abs(frame[0] - at))

        # The one offset under which the first trial lies on an observed frame and every other
        # trial does too.
        fits = []
        for at, _ in frames:
            offset = at - presented[0]
            matched = [nearest(p + offset) for p in presented]
            if all(abs(frame[0] - (p + offset)) <= MATCH_US
                   for frame, p in zip(matched, presented)):
                fits.append((offset, matched))
        self.assertEqual(len(fits), 1,
                         f"the rows' presentations {[round(p) for p in presented]} µs from the "
                         f"series start lie on the observer's {len(frames)} frames under "
                         f"{len(fits)} offsets")
        offset, matched = fits[0]
        sequence = [seq for _, seq in matched]
        self.assertEqual(sequence, sorted(set(sequence)),
                         f"the trials' frames are not each its own, in order: {sequence}")
        print(f"trials on frames {sequence}, within "
              f"{max(abs(f[0] - (p + offset)) for f, p in zip(matched, presented)):.1f} µs; "
              f"presentation delays {[row['presentation_delay_ms'] for row in rows]}",
              file=sys.stderr)


class SwayPresentation(PresentationSeries):
    @classmethod
    def setUpClass(cls):
        skip_without(WaylandSession)

    def test_no_feedback_gives_n_a_and_says_why(self):
        with SettingsFolder() as settings, WaylandSession(*self.SCREEN,
                                                          accessibility=True) as x:
            settings.write(*SETTINGS)
            with self.start(x, settings) as program:
                rows, presentation = self.series(x, settings, MainWindow(x, program).open())
        for trial, row in enumerate(rows, start=1):
            self.assertEqual((row["presentation_delay_ms"], row["stimulus_presented_ms"]),
                             ("n/a", "n/a"), f"trial {trial}: {row}")
            self.assertNotEqual(row["stimulus_ms"], "n/a", f"trial {trial}: {row}")
        self.assertEqual(presentation["Reported"], False, presentation)
        self.assertIn("answered none", presentation["WhyNot"])


if __name__ == "__main__":
    main(__doc__, PresentationSeries)
