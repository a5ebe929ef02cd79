#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""A program killed in the middle of a series loses no recorded measurement, and leaves a valid
dataset that says the series was not completed.

With 10 measurements and delays of 100 to 150 ms in the settings file, four trials as a subject
runs them (hold the left button until the disc is on screen, release, press right); "Copy data
to clipboard" gives the four rows the program shows. Then the program is killed with SIGKILL,
with no chance to save anything more. The results dataset must hold one series file: its header,
then exactly those four rows, numbered 1 to 4, whole, with positive times; its sidecar says
"not completed" and has no end time; and the BIDS validator accepts the dataset.

Usage: test_kill_midseries.py --program PATH [--artifacts DIR] [unittest options]
"""

import os
import signal

from dataset import NO_AUTHORS, series_files, sidecar, tsv_rows, validate
from quillon import MainWindow, QuillonTest, copied_rows, main, reaction_times, results_folder
from xsession import SettingsFolder

TRIALS = 4


class KillMidSeries(QuillonTest):
    def test_killed_program_leaves_every_recorded_row_and_a_valid_dataset(self):
        with SettingsFolder() as settings, self.session() as x:
            settings.write("[Quillon]", "number_of_measurements=10",
                           "delay_for_stimulus_showup_start=100",
                           "delay_for_stimulus_showup_end=150")
            results = results_folder(settings.data_home)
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

            files = series_files(results)
            self.assertEqual([os.path.relpath(path, results) for path in files],
                             ["sub-unassigned/beh/sub-unassigned_task-reactiontime_run-1_beh.tsv"])
            with open(files[0], "rb") as f:
                content = f.read()
            rows = tsv_rows(content)
            self.assertEqual([(int(row[0]), float(row[3]), float(row[4])) for row in rows],
                             [(int(n), float(v), float(s)) for n, v, s in shown],
                             f"the series file's rows differ from those the program showed "
                             f"({shown}): {content!r}")
            for row in rows:
                self.assertTrue(float(row[3]) > 0 and float(row[4]) > 0,
                                f"row {row[0]} of the series file has a time of 0: {content!r}")
            described = sidecar(files[0])
            self.assertEqual((described["Completed"], described["EndTime"]), (False, "n/a"),
                             "the sidecar of the killed series")
            validate(self, results, {NO_AUTHORS})


if __name__ == "__main__":
    main(__doc__, KillMidSeries)
