#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""The Windows program under Wine, as a subject and a lab use it, with XTest input.

In a fresh Wine prefix, with a hand-written settings file at
%LOCALAPPDATA%\\Tarnwell\\Quillon\\Quillon.ini asking for 3 measurements and short delays: the
About page (read through the clipboard, which Wine hands to X) says "Quillon v. 2.0" and names that
file; a series of three trials (hold the left button until the disc shows in a screenshot, release
until it is gone, press the right one) gives three whole rows in the series' TSV under
%LOCALAPPDATA%\\Tarnwell\\Quillon\\results, in order, whose times lie within what the test saw:
the disc on and off screen, the moments it sent each press and release; closing the window ends
the program with exit code 0 and leaves the settings file with every hand-written line where it
was. The version line comes from the executable's version resource: a copy whose resource says 2.7
shows "Quillon v. 2.7".

Wine's desktop compositor is a stub that confirms no frame: every row's presentation columns say
n/a, and the series' sidecar says why frames are not reported.

quillon.exe --check-timing, its output redirected as a terminal's script would, prints the timing
check's report with the Windows figures (priority class, session) and exits with its result.

What Wine cannot show (the timing's precision, priority, the look on Windows) is left to a
Windows PC.

Usage: test_wine_series.py --wine WINE64 --setarch SETARCH --cmake CMAKE --prefix-script
       WinePrefix.cmake --program quillon.exe [--artifacts DIR]
The environment's WINEPATH finds the DLLs of Qt and MinGW-w64 that the built program needs.
"""

import os
import re
import time
import unittest

# wine puts the X harness (tests/e2e) on the path.
from wine import SETTLE_TIMEOUT, WINDOW_TIMEOUT, WinePrefix, WineProgram, main, require_tools
from dataset import TSV_COLUMNS, series_files, sidecar, tsv_rows
from xsession import E2EError, XSession, wait_until

SCREEN = (1024, 768)
# Release-to-press gaps of the three trials, in seconds, far enough apart that rows swapped or
# shifted would show.
GAPS = (0.15, 0.6, 1.05)
SETTINGS = ("; booth 3, set up by hand", "[Quillon]", "; three quick trials",
            "number_of_measurements=3", "delay_for_stimulus_showup_start=200",
            "delay_for_stimulus_showup_end=400", "booth=3")
# What closing adds: the colour; and the empty line the file format puts before a section line
# that does not open the file.
SAVED = ("; booth 3, set up by hand\r\n\r\n[Quillon]\r\n; three quick trials\r\n"
         "number_of_measurements=3\r\ndelay_for_stimulus_showup_start=200\r\n"
         "delay_for_stimulus_showup_end=400\r\nbooth=3\r\nstimulus_color=16777215\r\n").encode()
CHECK_TIMEOUT = 120  # about 10 s of measuring, under Wine
ABOUT_TABS_RIGHT = 3
# Why Wine's compositor reports no frames: composition off (Wine 8 in a prefix that says Windows
# 7), or on with a timing of zeros (as Windows 10, which the tests' prefixes say).
WINE_COMPOSITOR = ("desktop composition is off: Windows does not report when it shows the "
                   "window's frames",
                   "Windows' desktop compositor does not report when its frames are shown (its "
                   "timing has no confirmed frame)")  # Experiment, Data, Options, About


class WineSeries(unittest.TestCase):
    OPTIONS = None

    def start(self, prefix, x, program):
        process = prefix.start(x, program, log=self.log,
                               WINEPATH=os.environ.get("WINEPATH", ""))

        def is_alive():
            code = process.poll()
            if code is not None:
                with open(self.log, errors="replace") as f:
                    raise E2EError(f"the program exited early with code {code}:\n{f.read()}")

        return process, WineProgram(x, is_alive).open()

    def about_text(self, x, window):
        """The About page's text, copied from it as a user would: the page tabs have the focus
        at the start, the arrow keys go to the About tab, ctrl+A and ctrl+C copy the text. The
        clipboard holds a text of the test's own first, so that what an earlier copy left there
        is never taken for this one's."""
        before = b"(nothing copied yet)"
        x.take_clipboard(before)
        x.key(*["Right"] * ABOUT_TABS_RIGHT)
        cx, cy = window.centre
        x.click(cx, cy)
        x.key("ctrl+a", "ctrl+c")

        def copied():
            text = x.clipboard()
            return text.decode(errors="replace") if text and text != before else None

        return wait_until("the About text on the clipboard", copied, SETTLE_TIMEOUT,
                          window.is_alive, lambda: repr(x.clipboard()))

    def test_check_timing_prints_its_report(self):
        require_tools()
        with WinePrefix(self.OPTIONS) as prefix, XSession(*SCREEN) as x:
            self.log = x.log_path("check.log")
            process = prefix.start(x, self.OPTIONS.program, "--check-timing", log=self.log,
                                   WINEPATH=os.environ.get("WINEPATH", ""))
            status = process.wait(timeout=CHECK_TIMEOUT)
            with open(self.log, encoding="utf-8", errors="replace") as f:
                output = f.read()
            self.assertIn("Quillon 2.0 timing check of ", output)
            for title in ("Clock", "20 ms timer", "Wake-up of the window's thread",
                          "Paint to display on", "Priority", "Session", "Results folder"):
                self.assertRegex(output, rf"\[(ok|note|PROBLEM)\] +{re.escape(title)}", output)
            self.assertRegex(output, r"\] +Priority: high priority class")
            self.assertRegex(output, r"\] +Session: windows\n")
            self.assertEqual(status, 0 if "\nResult: sound." in output else 1, output)

    def test_series_rows_settings_and_about_page(self):
        require_tools()
        with WinePrefix(self.OPTIONS) as prefix, XSession(*SCREEN) as x:
            self.log = x.log_path("program.log")
            prefix.write_settings(*SETTINGS)
            process, window = self.start(prefix, x, self.OPTIONS.program)

            lines = self.about_text(x, window).split("\n")
            self.assertEqual(lines[0], "Quillon v. 2.0", f"the About text: {lines}")
            self.assertEqual(lines[-2:], ["INI file location:",
                                          prefix.windows_path(prefix.settings_path())])

            # Back to the Experiment page: its tab is the first, at the tab bar's left end.
            cx, cy = window.client[:2]
            x.click(cx + 20, cy + 12)
            wait_until("the Experiment page back in front",
                       lambda: window.find_fixation_point(x.screenshot()), SETTLE_TIMEOUT,
                       window.is_alive)

            results = prefix.results_path()
            bounds = []
            for trial, gap in enumerate(GAPS, start=1):
                shot, times_within = window.trial(gap)
                if trial == 1:
                    shot.save_png(os.path.join(self.OPTIONS.artifacts, "wine_stimulus.png"))
                rows = wait_until(f"row {trial} in the results file",
                                  lambda: self.rows(results, trial), SETTLE_TIMEOUT,
                                  window.is_alive, lambda: self.rows(results, 0))
                bounds.append(times_within(time.monotonic()))
            self.assertEqual([row[0] for row in rows], ["1", "2", "3"])
            for (number, _, _, visual, second, premature, *_), within in zip(rows, bounds):
                for name, recorded, (low, high) in zip(("stimulus", "second-button"),
                                                       (visual, second), within):
                    self.assertTrue(low <= float(recorded) <= high,
                                    f"trial {number}: {name} time {recorded} ms, but what the "
                                    f"test saw bounds it to {low:.3f} .. {high:.3f} ms")
                self.assertEqual(premature, "0")
            presented = [TSV_COLUMNS.index("presentation_delay_ms"),
                         TSV_COLUMNS.index("stimulus_presented_ms")]
            self.assertEqual([[row[i] for i in presented] for row in rows], [["n/a", "n/a"]] * 3)
            frames = sidecar(series_files(results)[0])["TimingEvidence"]["FramePresentation"]
            self.assertEqual(frames.get("Reported"), False, frames)
            self.assertIn(frames.get("WhyNot"), WINE_COMPOSITOR, frames)

            window.close()
            self.assertEqual(process.wait(timeout=WINDOW_TIMEOUT), 0,
                             "the exit code after the window was closed")
            self.assertEqual(prefix.read(prefix.settings_path()), SAVED,
                             "the settings file after closing")

            # The version line follows the executable's version resource.
            copy = os.path.join(prefix.path, "drive_c", "quillon.exe")
            with open(self.OPTIONS.program, "rb") as f:
                data = f.read()
            with open(copy, "wb") as f:
                f.write(with_product_version(data, "2.0", "2.7"))
            process, window = self.start(prefix, x, copy)
            lines = self.about_text(x, window).split("\n")
            self.assertEqual(lines[0], "Quillon v. 2.7",
                             "the version line of an executable whose resource says 2.7")
            window.close()
            process.wait(timeout=WINDOW_TIMEOUT)

    @staticmethod
    def rows(results, count):
        """The rows of the one series file once it holds count of them (all rows for 0)."""
        files = series_files(results)
        if len(files) != 1:
            return None if count else f"series files {files}"
        with open(files[0], "rb") as f:
            rows = tsv_rows(f.read())
        return rows if count == 0 or len(rows) == count else None


def with_product_version(data, old, new):
    """The executable's bytes with its version resource's ProductVersion string changed from old
    to new (of the same length)."""
    key = "ProductVersion\0".encode("utf-16-le")
    value = f"{old}\0".encode("utf-16-le")
    # The resource's entry: the key, padding to a 32-bit boundary, the value (the program's own
    # code names the key too, followed by something else).
    found = []
    start = data.find(key)
    while start >= 0:
        at = data.find(value, start + len(key), start + len(key) + 2 + len(value))
        if at >= 0:
            found.append(at)
        start = data.find(key, start + 1)
    if len(found) != 1:
        raise E2EError(f"{len(found)} ProductVersion {old} entries in the executable, not one")
    return data[:found[0]] + new.encode("utf-16-le") + data[found[0] + 2 * len(new):]


if __name__ == "__main__":
    main(__doc__, WineSeries)
