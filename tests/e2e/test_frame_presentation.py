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
- stimulus_presented_ms is stimulus_ms minus presentation_delay_ms, and the sidecar says how the
  times were obtained;
- and over the series, stimulus_presented_ms is at least four times closer than stimulus_ms to
  the reaction time seen from outside, the test's left release minus the first frame the observer
  saw the circle in, at the 95th percentile. The release's time is when the test's XSync after it
  came back (the X server had dealt it out by then), sent and read at real-time priority; where
  the test may not have that, this part skips.

Usage: test_frame_presentation.py --program PATH [--artifacts DIR] [unittest options]
"""

import csv
import glob
import json
import math
import os
import subprocess
import sys
import threading
import time

from quillon import (SETTLE_TIMEOUT, STIMULUS_TIMEOUT, MainWindow, QuillonTest, main,
                     results_folder)
from xsession import E2EError, SettingsFolder, XTestInput, wait_until

TRIALS = 8
WHITE = 0xffffff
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


class Watch:
    """frame_watch on the session's display, its lines collected on a thread of their own."""

    def __init__(self, session, x, y, window):
        program = os.environ.get("QUILLON_FRAME_WATCH")
        if not program or not os.access(program, os.X_OK):
            raise E2EError(f"no frame_watch at {program!r} (QUILLON_FRAME_WATCH)")
        self.process = subprocess.Popen([program, str(x), str(y), window], env=session.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.split())

    def seen(self, kind):
        with self.lock:
            return [line[1:] for line in self.lines if line and line[0] == kind]

    def check_running(self):
        if self.process.poll() is not None:
            raise E2EError(f"frame_watch ended: {self.process.stderr.read()}")

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=SETTLE_TIMEOUT)
        self.reader.join(timeout=SETTLE_TIMEOUT)
        self.process.stdout.close()
        self.process.stderr.close()


class FramePresentation(QuillonTest):
    def changes_to(self, watch, value):
        return [change for change in watch.seen("pixel") if int(change[0], 16) == value]

    def test_each_trial_takes_the_frame_that_showed_its_circle(self):
        with SettingsFolder() as settings, self.session() as x:
            settings.write("[Quillon]", f"number_of_measurements={TRIALS}",
                           "delay_for_stimulus_showup_start=300",
                           "delay_for_stimulus_showup_end=700")
            with self.start(x, settings) as program, XTestInput(x.display) as xtest:
                window = MainWindow(x, program).open()
                cx, cy = window.disc_centre()
                watch = Watch(x, cx + 60, cy, window.window)
                releases = []
                try:
                    wait_until("the observer's first look", lambda: watch.seen("ready"),
                               SETTLE_TIMEOUT, watch.check_running)
                    for trial in range(1, TRIALS + 1):
                        x.press(*window.quiet_spot(), button=1)
                        wait_until(f"the circle's pixel on screen in trial {trial}",
                                   lambda: len(self.changes_to(watch, WHITE)) >= trial,
                                   STIMULUS_TIMEOUT, watch.check_running)
                        time.sleep(0.15)
                        releases.append(release_from_outside(xtest))
                        time.sleep(0.1)
                        xtest.button(3, True)
                        xtest.button(3, False)
                        xtest.sync()
                        wait_until(f"the circle's pixel gone after trial {trial}",
                                   lambda: len(self.changes_to(watch, 0)) >= trial,
                                   STIMULUS_TIMEOUT, watch.check_running)
                    files = glob.glob(os.path.join(results_folder(settings.data_home), "**",
                                                   "*_beh.tsv"), recursive=True)
                    self.assertEqual(len(files), 1, files)

                    def rows():
                        with open(files[0], newline="") as tsv:
                            return list(csv.DictReader(tsv, delimiter="\t"))

                    wait_until(f"{TRIALS} rows in {files[0]}", lambda: len(rows()) == TRIALS,
                               SETTLE_TIMEOUT, program.check_running)
                    # The frames of the last trial reach the log a frame or two after its pixel.
                    time.sleep(0.2)
                finally:
                    watch.stop()
                with open(files[0][:-len(".tsv")] + ".json") as sidecar:
                    presentation = json.load(sidecar)["TimingEvidence"]["FramePresentation"]
                self.assertEqual(presentation["Reported"], True, presentation)
                self.assertIn("Present", presentation["Source"])
                self.check(rows(), watch, releases)

    def check(self, rows, watch, releases):
        frames = {int(msc): int(ust) for msc, ust in watch.seen("frame")}
        told = [(int(msc), int(ust)) for _serial, msc, ust in watch.seen("told")]
        # The Data page that follows the series is light there too: the trials' are the first.
        shown = self.changes_to(watch, WHITE)[:TRIALS]
        self.assertEqual(len(told), TRIALS, f"the frames told to the program: {told}")
        starts = []
        skews = []
        presented_off, stimulus_off = [], []
        for trial, (row, (msc, ust), change, release) in enumerate(
                zip(rows, told, shown, releases), start=1):
            delay = row["presentation_delay_ms"]
            self.assertNotEqual(delay, "n/a", f"trial {trial}: {row}")
            presented_us = float(row["onset"]) * 1e6 + float(delay) * 1e3
            starts.append(ust - presented_us)
            self.assertAlmostEqual(float(row["stimulus_presented_ms"]),
                                   float(row["stimulus_ms"]) - float(delay), delta=0.0015,
                                   msg=f"trial {trial}: {row}")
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


if __name__ == "__main__":
    main(__doc__, FramePresentation)
