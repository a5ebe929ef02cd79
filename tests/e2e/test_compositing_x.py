#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""Each trial's presentation on a compositing X desktop, where the compositor's frame shows it.

- With a compositor that tells when its frames are shown (one of the test's own, frame_timings_wm,
  which composites nothing, so that the X server's frames are its frames and an observer,
  frame_watch, can check them): every row's presentation is the frame the compositor reported for
  that trial, to within 0.1 ms under one offset for the series; that frame is one the observer
  logged as presented and the first after the circle's pixels were in the frame buffer. The
  sidecar names the frame timings as the source. Asked for a value of the frame counter, as a
  window manager does while it resizes the window, the window sets it.
- On mutter (--x11, compositing on Xvfb with software GL), which draws the window's frames for
  its frame counter but, with no display to time, says nothing of when they are shown: the window
  offers mutter a frame counter of its own beside Qt's, the columns are n/a and the sidecar says
  why.
- On xcompmgr, which offers no frame timings: n/a, and the sidecar says so.

Where mutter or xcompmgr is missing, its test skips and says why (under CI, where ./build.sh
installs them, it fails instead).

Usage: test_compositing_x.py --program PATH [--artifacts DIR] [unittest options]
"""

import ctypes
import os
import shutil
import subprocess
import sys
import threading
import time

from frame_log import WHITE, FrameLog, changes_to, play_trials, series_rows
from quillon import SETTLE_TIMEOUT, MainWindow, QuillonTest, main
from xsession import START_TIMEOUT, E2EError, SettingsFolder, XSession, wait_until

TRIALS = 6


def compositor_runs(display):
    """Whether _NET_WM_CM_S0 has an owner on display, asked through libX11."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XGetSelectionOwner.restype = ctypes.c_ulong
    x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        raise E2EError(f"no X display {display}")
    try:
        return x11.XGetSelectionOwner(connection,
                                      x11.XInternAtom(connection, b"_NET_WM_CM_S0", 0)) != 0
    finally:
        x11.XCloseDisplay(connection)


def missing(tool):
    """Why a test that needs tool cannot run here, or None."""
    if shutil.which(tool):
        return None
    why = f"{tool} is not installed"
    if os.environ.get("CI"):
        raise E2EError(why + " (./build.sh installs it)")
    return why


class CompositedSession(XSession):
    """XSession with a compositor: "mutter" in place of openbox, or "xcompmgr" or the test's
    frame_timings_wm beside it."""

    def __init__(self, compositor, *args, **options):
        super().__init__(*args, **options)
        self.compositor = compositor
        self.frame_timings = None
        self.frame_timings_lines = []

    def __exit__(self, *exc):
        try:
            return super().__exit__(*exc)
        finally:
            if self.frame_timings:
                self.frame_timings.stdin.close()
                self.frame_timings.stdout.close()

    def _start_openbox(self):
        if self.compositor == "mutter":
            self._start_mutter()
        else:
            super()._start_openbox()
            if self.compositor == "xcompmgr":
                process = self._spawn(["xcompmgr"], "xcompmgr.log")
            else:
                process = self._start_frame_timings()
            self._wait_for_compositor(process, self.compositor + ".log")

    def _start_mutter(self):
        self._start_session_bus()
        home = self.log_path("mutter-home")
        for folder in ("config", "data"):
            os.makedirs(os.path.join(home, folder))
        # Its GL in software on one thread: a thread a processor would load a busy machine.
        mutter = self._spawn(["mutter", "--x11", "--replace"], "mutter.log",
                             env=dict(self.env, XDG_CONFIG_HOME=os.path.join(home, "config"),
                                      XDG_DATA_HOME=os.path.join(home, "data"),
                                      LP_NUM_THREADS="1"))
        self._wait_for_compositor(mutter, "mutter.log")
        wait_until("mutter to manage the display",
                   lambda: b"window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                    check=False), START_TIMEOUT,
                   lambda: self._running(mutter, "mutter.log"))

    def _start_frame_timings(self):
        program = os.environ.get("QUILLON_FRAME_TIMINGS_WM")
        if not program or not os.access(program, os.X_OK):
            raise E2EError(f"no frame_timings_wm at {program!r} (QUILLON_FRAME_TIMINGS_WM)")
        with open(self.log_path("frame_timings_wm.log"), "ab") as log:
            self.frame_timings = self.start([program], stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=log, text=True)
        threading.Thread(target=self._read_frame_timings, daemon=True).start()
        return self.frame_timings

    def _read_frame_timings(self):
        for line in self.frame_timings.stdout:
            self.frame_timings_lines.append(line.split())

    def frame_timings_seen(self, kind):
        return [line[1:] for line in list(self.frame_timings_lines) if line and line[0] == kind]

    def _running(self, process, log_name):
        if process.poll() is not None:
            with open(self.log_path(log_name), errors="replace") as log:
                raise E2EError(f"{log_name[:-4]} exited:\n{log.read()}")

    def _wait_for_compositor(self, process, log_name):
        wait_until(f"{log_name[:-4]} to take the compositor's selection",
                   lambda: compositor_runs(self.display), START_TIMEOUT,
                   lambda: self._running(process, log_name))


class CompositingX(QuillonTest):
    def session(self, compositor):
        return CompositedSession(compositor, *self.SCREEN, accessibility=True)

    def series(self, compositor, check):
        """A series on the compositor, watched by frame_watch; check(rows, sidecar, watch, x,
        window) after it."""
        with SettingsFolder() as settings, self.session(compositor) as x:
            settings.write("[Quillon]", f"number_of_measurements={TRIALS}",
                           "delay_for_stimulus_showup_start=300",
                           "delay_for_stimulus_showup_end=700")
            with self.start(x, settings) as program:
                window = MainWindow(x, program).open()
                if x.frame_timings:
                    x.frame_timings.stdin.write(window.window + "\n")
                    x.frame_timings.stdin.flush()
                    wait_until("the compositor to follow the window's frame counter",
                               lambda: x.frame_timings_seen("watching"), SETTLE_TIMEOUT,
                               program.check_running)
                cx, cy = window.disc_centre()
                watch = FrameLog(x, "QUILLON_FRAME_WATCH", str(cx + 60), str(cy),
                                 window.window)
                try:
                    play_trials(x, window, watch, TRIALS, lambda: x.xdotool("mouseup", 1),
                                lambda: x.xdotool("mousedown", 3, "mouseup", 3))
                    rows, presentation = series_rows(self, settings, program, TRIALS)
                    # The frames of the last trial reach the log a frame or two after its pixel.
                    time.sleep(0.2)
                finally:
                    watch.stop()
                check(rows, presentation, watch, x, window)


    def assert_not_reported(self, rows, presentation, why):
        self.assertEqual(presentation["Reported"], False, presentation)
        self.assertIn(why, presentation["WhyNot"])
        for trial, row in enumerate(rows, start=1):
            self.assertEqual((row["presentation_delay_ms"], row["stimulus_presented_ms"]),
                             ("n/a", "n/a"), f"trial {trial}: {row}")
            self.assertNotEqual(row["stimulus_ms"], "n/a", f"trial {trial}: {row}")

    def test_frames_timed_by_the_compositor_are_the_ones_that_showed_the_circle(self):
        def check(rows, presentation, watch, x, window):
            self.assertEqual(presentation["Reported"], True, presentation)
            self.assertIn("_NET_WM_FRAME_TIMINGS", presentation["Source"])
            frames = {int(msc): int(ust) for msc, ust in watch.seen("frame")}
            told = [(int(msc), int(ust)) for _value, msc, ust in x.frame_timings_seen("told")]
            shown = changes_to(watch, WHITE)[:TRIALS]
            self.assertEqual(len(told), TRIALS, f"the frames the compositor told: {told}")
            starts = []
            for trial, (row, (msc, ust), change) in enumerate(zip(rows, told, shown), start=1):
                delay = row["presentation_delay_ms"]
                self.assertNotEqual(delay, "n/a", f"trial {trial}: {row}")
                starts.append(ust - (float(row["onset"]) * 1e6 + float(delay) * 1e3))
                self.assertAlmostEqual(float(row["stimulus_presented_ms"]),
                                       float(row["stimulus_ms"]) - float(delay), delta=0.0015,
                                       msg=f"trial {trial}: {row}")
                self.assertIn(msc, frames, f"trial {trial}: frame {msc} was not presented to "
                                           f"the observer, which saw {sorted(frames)[:3]}...")
                before_look, after_look = int(change[1]), int(change[2])
                self.assertTrue(before_look + 1 <= msc <= after_look + 1,
                                f"trial {trial}: the compositor's frame {msc} is not the first "
                                f"after the circle's pixels: they were not there at frame "
                                f"{before_look} and there at frame {after_look}")
            self.assertLessEqual(max(starts) - min(starts), 100,
                                 f"the rows' presentations lie on the compositor's frames under "
                                 f"offsets {[round(s - starts[0]) for s in starts]} µs from the "
                                 f"first")
            print(f"presentation delays {[row['presentation_delay_ms'] for row in rows]}",
                  file=sys.stderr)
            # While it resizes the window, the window manager waits for the frame counter to reach
            # a value of its own, far past the trials'.
            x.frame_timings.stdin.write("sync 1000\n")
            x.frame_timings.stdin.flush()
            wait_until("the window's frame counter at the value the window manager asked for",
                       lambda: ["1000"] in x.frame_timings_seen("counter"), SETTLE_TIMEOUT,
                       None, lambda: x.frame_timings_seen("counter")[-3:])

        self.series("frame_timings_wm", check)

    def test_mutter_draws_the_frames_but_does_not_time_them_on_xvfb(self):
        why = missing("mutter")
        if why:
            self.skipTest(why)

        def check(rows, presentation, watch, x, window):
            counters = x.run("xprop", "-id", window.window,
                             "_NET_WM_SYNC_REQUEST_COUNTER").decode()
            self.assertEqual(len(counters.partition("=")[2].split(",")), 2,
                             f"the window's counters for the window manager: {counters}")
            self.assert_not_reported(rows, presentation, "does not say when it shows them")

        self.series("mutter", check)

    def test_a_compositor_without_frame_timings_is_said_so(self):
        why = missing("xcompmgr")
        if why:
            self.skipTest(why)

        def check(rows, presentation, watch, x, window):
            self.assert_not_reported(rows, presentation, "does not report them")

        self.series("xcompmgr", check)


if __name__ == "__main__":
    main(__doc__, CompositingX)
