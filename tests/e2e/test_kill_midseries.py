#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""A program killed in the middle of a series loses no recorded measurement.

With 10 measurements and delays of 100 to 150 ms in the settings file, four trials as a subject
runs them (hold the left button until the disc is on screen, release, press right); "Copy data
to clipboard" gives the four rows the program shows. Then the program is killed with SIGKILL,
with no chance to save anything more. The results folder must hold one CSV file: its header, then
exactly those four rows, numbered 1 to 4, with "." decimals, LF line ends and positive times.

Usage: test_kill_midseries.py --program PATH [--artifacts DIR] [unittest options]
"""

import os
import re
import signal

from quillon import MainWindow, QuillonTest, copied_rows, main, reaction_times
from xsession import SettingsFolder

TRIALS = 4
HEADER = b"number,stimulus_ms,second_button_ms\n"
CSV_ROW = re.compile(rb"([0-9]+),([0-9]+(?:\.[0-9]+)?),([0-9]+(?:\.[0-9]+)?)\n")


class KillMidSeries(QuillonTest):
    def test_killed_program_leaves_every_recorded_row_in_the_csv(self):
        with SettingsFolder() as settings, self.session() as x:
            settings.write("[Quillon]", "number_of_measurements=10",
                           "delay_for_stimulus_showup_start=100",
                           "delay_for_stimulus_showup_end=150")
            results = os.path.join(settings.data_home, "Tarnwell", "Quillon", "results")
            with self.start(x, settings) as program:
                window = MainWindow(x, program).open()
                for trial in range(1, TRIALS + 1):
                    window.hold_left_until_disc()
                    x.xdotool("mouseup", 1, "sleep", 0.1, "mousedown", 3, "mouseup", 3)
                    window.wait_for_caption(f"the reaction times in the caption after trial "
                                            f"{trial}", reaction_times)
                shown = copied_rows(window.copy_data())
                self.assertEqual([number for number, _, _ in shown],
                                 [str(n) for n in range(1, TRIALS + 1)],
                                 f"copied after {TRIALS} trials: {shown}")

                status = program.kill()
                self.assertEqual(status, -signal.SIGKILL, "the program did not die by SIGKILL")

            files = sorted(os.listdir(results)) if os.path.isdir(results) else []
            self.assertEqual(len(files), 1, f"one file expected in {results}: {files}")
            self.assertRegex(files[0], r"\.csv$")
            with open(os.path.join(results, files[0]), "rb") as f:
                content = f.read()
            self.assertTrue(content.startswith(HEADER),
                            f"the CSV file does not start with its header line: {content!r}")
            rows, position = [], len(HEADER)
            while position < len(content):
                match = CSV_ROW.match(content, position)
                self.assertIsNotNone(match, f"the CSV file is not rows of number,time,time with "
                                            f"'.' decimals and LF from byte {position} on: "
                                            f"{content!r}")
                rows.append(tuple(field.decode() for field in match.groups()))
                position = match.end()
            self.assertEqual([number for number, _, _ in rows],
                             [str(n) for n in range(1, TRIALS + 1)],
                             f"the CSV file left by the killed program: {content!r}")
            for number, visual, second in rows:
                self.assertTrue(float(visual) > 0 and float(second) > 0,
                                f"row {number} of the CSV file has a time of 0: {content!r}")
            self.assertEqual([(int(n), float(v), float(s)) for n, v, s in rows],
                             [(int(n), float(v), float(s)) for n, v, s in shown],
                             f"the CSV file's rows differ from those the program showed "
                             f"({shown}): {content!r}")


if __name__ == "__main__":
    main(__doc__, KillMidSeries)
