#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""Each trial's row takes the frame the X server presented with its circle, as an observer sees it.

On Xvfb, whose Present extension shows a frame every 16.7 ms, an observer of the test's own
(frame_watch) logs every frame it is presented, each change of a pixel inside the disc with the
server's frame counter just before and just after, and the frames the server reports to the
program. A series of eight trials, then per trial:

- the row's presentation (its onset from the series start plus presentation_delay_ms) is the
  frame the server reported to the program, to within 0.1 ms, under one offset for the whole
  series (where the series starts on the monotonic clock);
- that frame is one the observer logged as presented, and it is the first after the circle's
  pixels were in the frame buffer: after the last look without them, at or before the frame
  after the first look with them, by the server's own count;
- stimulus_presented_ms is stimulus_ms minus presentation_delay_ms, presentation_frame is the
  server's count of that frame, and the sidecar says how the times were obtained;
- and over the series, stimulus_presented_ms is at least four times closer than stimulus_ms to
  the reaction time seen from outside, the test's left release minus the first frame the observer
  saw the circle in, at the 95th percentile. The release's time is when the test's XSync after it
  came back (the X server had dealt it out by then), sent and read at real-time priority; where
  the test may not have that, this part skips.

Then the series' figures in the sidecar (the frame interval, the delays' spread, the late frames)
are worked out again from the rows, and the Data page shows them.

Usage: test_frame_presentation.py --program PATH [--artifacts DIR] [unittest options]
"""

import math
import os
import sys
import time

from frame_log import WHITE, FrameLog, changes_to, play_trials, series_rows
from quillon import MainWindow, QuillonTest, main
from xsession import SettingsFolder, XTestInput

TRIALS = 8
READING = 0x80000000  # the serials of the frame counter's readings, asked for as a paint begins
CLOSER = 4  # how many times closer stimulus_presented_ms is to the outside reaction time


def percentile(values, fraction):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]


def release_from_outside(xtest):
    """Releases the left button; returns when the X server had it (µs of the monotonic clock,
    when its XSync came back), or None where the test may not run at SCHED_FIFO 10 meanwhile:
    at normal priority a busy machine would wake it late and the time would say nothing."""
    before = os.sched_getscheduler(0), os.sched_getparam(0)
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(10))
    except OSError:
        xtest.button(1, False)
        xtest.sync()
        return None
    try:
        xtest.button(1, False)
        xtest.sync()
        return time.monotonic_ns() // 1000
    finally:
        os.sched_setscheduler(0, *before)


class FramePresentation(QuillonTest):
    def test_each_trial_takes_the_frame_that_showed_its_circle(self):
        with SettingsFolder() as settings, self.session() as x:
            settings.write("[Quillon]", f"number_of_measurements={TRIALS}",
                           "delay_for_stimulus_showup_start=300",
                           "delay_for_stimulus_showup_end=700")
            with self.start(x, settings) as program, XTestInput(x.display) as xtest:
                window = MainWindow(x, program).open()
                cx, cy = window.disc_centre()
                watch = FrameLog(x, "QUILLON_FRAME_WATCH", str(cx + 60), str(cy),
                                 window.window)
                releases = []
                try:
                    def press_right():
                        xtest.button(3, True)
                        xtest.button(3, False)
                        xtest.sync()

                    play_trials(x, window, watch, TRIALS,
                                lambda: releases.append(release_from_outside(xtest)), press_right)
                    rows, presentation = series_rows(self, settings, program, TRIALS)
                    # The frames of the last trial reach the log a frame or two after its pixel.
                    time.sleep(0.2)
                finally:
                    watch.stop()
                self.assertEqual(presentation["Reported"], True, presentation)
                self.assertIn("Present", presentation["Source"])
                self.check_figures(rows, watch, presentation)
                self.check_data_page(window, presentation)
                self.check(rows, watch, releases)

    def check(self, rows, watch, releases):
        frames = {int(msc): int(ust) for msc, ust in watch.seen("frame")}
        # What the server told the program: per trial, the frame counter read as the circle's
        # paint began (serials from READING up), then the frame after the paint.
        everything = [(int(serial), int(msc), int(ust)) for serial, msc, ust in watch.seen("told")]
        readings = [msc for serial, msc, _ust in everything if serial >= READING]
        told = [(msc, ust) for serial, msc, ust in everything if serial < READING]
        self.assertEqual(len(readings), TRIALS, f"the readings told to the program: {everything}")
        # The Data page that follows the series is light there too: the trials' are the first.
        shown = changes_to(watch, WHITE)[:TRIALS]
        self.assertEqual(len(told), TRIALS, f"the frames told to the program: {told}")
        starts = []
        skews = []
        reported = 0
        presented_off, stimulus_off = [], []
        for trial, (row, (msc, ust), change, reading, release) in enumerate(
                zip(rows, told, shown, readings, releases), start=1):
            delay = row["presentation_delay_ms"]
            # The counter moved between the paint's start and the request: an earlier frame may
            # have shown the circle, and the row says it is not known.
            if msc != reading + 1:
                self.assertEqual((delay, row["stimulus_presented_ms"]), ("n/a", "n/a"),
                                 f"trial {trial}: frame {msc} told, the counter read {reading} "
                                 f"as the paint began: {row}")
                continue
            reported += 1
            self.assertNotEqual(delay, "n/a", f"trial {trial}: {row}")
            presented_us = float(row["onset"]) * 1e6 + float(delay) * 1e3
            starts.append(ust - presented_us)
            self.assertAlmostEqual(float(row["stimulus_presented_ms"]),
                                   float(row["stimulus_ms"]) - float(delay), delta=0.0015,
                                   msg=f"trial {trial}: {row}")
            self.assertEqual(row["presentation_frame"], str(msc), f"trial {trial}: {row}")
            self.assertIn(msc, frames, f"trial {trial}: frame {msc} was not presented to the "
                                       f"observer, which saw {sorted(frames)[:3]}...")
            skews.append(abs(frames[msc] - ust))
            before_look, after_look = int(change[1]), int(change[2])
            self.assertTrue(before_look + 1 <= msc <= after_look + 1,
                            f"trial {trial}: the program's frame {msc} is not the first after "
                            f"the circle's pixels: they were not there at frame {before_look} "
                            f"and there at frame {after_look} (paint_ms {row['paint_ms']})")
            # Where a frame began between the two looks, either frame may have been the first.
            if release is not None and before_look == after_look:
                outside = (release - frames[before_look + 1]) / 1e3
                presented_off.append(abs(float(row["stimulus_presented_ms"]) - outside))
                stimulus_off.append(abs(float(row["stimulus_ms"]) - outside))
        self.assertTrue(reported, "no trial's frame was told without the counter moving")
        # One offset for every trial: the onset column's zero on the monotonic clock.
        self.assertLessEqual(max(starts) - min(starts), 100,
                             f"the rows' presentations lie on the reported frames under offsets "
                             f"{[round(s - starts[0]) for s in starts]} µs from the first")
        print(f"frames reported to the program and to the observer differ by up to "
              f"{max(skews)} µs; presentation delays {[row['presentation_delay_ms'] for row in rows]}",
              file=sys.stderr)
        if None in releases:
            self.skipTest("against the reaction time from outside: the test may not run at "
                          "real-time priority (SCHED_FIFO, as root or with CAP_SYS_NICE)")
        # On a busy machine the observer's looks slow down, and more frames begin between two.
        self.assertTrue(presented_off, "no trial whose first frame the observer could tell")
        self.assertGreaterEqual(
            percentile(stimulus_off, 0.95), CLOSER * percentile(presented_off, 0.95),
            f"off the outside reaction time, stimulus_ms by {stimulus_off} ms, "
            f"stimulus_presented_ms by {presented_off} ms")
        print(f"off the outside reaction time: stimulus_ms by {sorted(stimulus_off)}, "
              f"stimulus_presented_ms by {sorted(presented_off)} ms", file=sys.stderr)

    def check_figures(self, rows, watch, presentation):
        """The series' figures in the sidecar are the rows' own: the delays' median, p95 (nearest
        rank) and maximum, the frame interval by the frames' count, and the late frames by the
        definition the sidecar gives; a row whose frame is not known (n/a) counts as not
        reported."""
        all_rows, rows = rows, [row for row in rows if row["presentation_delay_ms"] != "n/a"]
        delays = sorted(float(row["presentation_delay_ms"]) for row in rows)
        n = len(delays)
        median = (delays[(n - 1) // 2] + delays[n // 2]) / 2
        p95 = delays[max(-(-95 * n // 100), 1) - 1]
        self.assertEqual(presentation["Trials"], len(all_rows), presentation)
        self.assertEqual(presentation["FramesShown"], n, presentation)
        self.assertEqual(presentation["FramesNotReported"], len(all_rows) - n, presentation)
        for missing in ("FramesDiscarded", "FramesOnAnotherClock"):
            self.assertEqual(presentation[missing], 0, presentation)
        spread = presentation["PresentationDelayMs"]
        self.assertEqual(spread["Trials"], n, spread)
        for name, value in (("Median", median), ("P95", p95), ("Max", delays[-1])):
            self.assertAlmostEqual(spread[name], round(value, 3), delta=0.0005,
                                   msg=f"{name} of {delays}: {spread}")
        # By the display's own count, between each two trials in a row, from the rows' columns;
        # their times carry 1 µs, which the median keeps under 0.001 ms.
        frames = [(int(row["presentation_frame"]),
                   float(row["onset"]) * 1000 + float(row["presentation_delay_ms"]))
                  for row in rows]
        intervals = sorted((at - at0) / (frame - frame0)
                           for (frame0, at0), (frame, at) in zip(frames, frames[1:])
                           if frame > frame0)
        k = len(intervals)
        interval = presentation["FrameIntervalMs"]
        self.assertAlmostEqual(interval, (intervals[(k - 1) // 2] + intervals[k // 2]) / 2,
                               delta=0.001, msg=f"the rows' frames: {frames}")
        late = [row for row in rows if float(row["presentation_delay_ms"]) >
                float(row["paint_ms"]) + interval]
        self.assertEqual(presentation["LateFrames"], len(late),
                         f"late by '{presentation['LateFrameMeans']}': {late}")
        self.assertEqual(presentation["LateFramesJudged"], n, presentation)
        print(f"frame interval {interval} ms, {len(late)} of {n} frames late, delays "
              f"median {spread['Median']} p95 {spread['P95']} max {spread['Max']} ms",
              file=sys.stderr)
        self.assertEqual(presentation["Verdict"],
                         "the display system reported the frame of every trial" if n == TRIALS
                         else f"the display system reported the frames of {n} of {TRIALS} trials "
                              f"({TRIALS - n} not reported): the others' visual times include up "
                              f"to one frame")

    def check_data_page(self, window, presentation):
        """The Data page that follows the series gives the sidecar's figures under its summary."""
        def ms(value):
            return f"{value:.3f}".rstrip("0").rstrip(".")

        spread = presentation["PresentationDelayMs"]
        wanted = [f"Presentation delay (ms): median {ms(spread['Median'])} \u00b7 "
                  f"p95 {ms(spread['P95'])} \u00b7 max {ms(spread['Max'])}",
                  f"Frame interval {ms(presentation['FrameIntervalMs'])} ms \u00b7 late "
                  f"{presentation['LateFrames']} of {presentation['LateFramesJudged']}"]
        tree = window.wait_for_page("Data")
        lines = [line for label in tree.find_all("label") for line in label.name.split("\n")]
        window.x.screenshot().save_png(self.artifact("frame_presentation_data_page.png"))
        for line in wanted:
            self.assertIn(line, lines, "the Data page's summary")


if __name__ == "__main__":
    main(__doc__, FramePresentation)
