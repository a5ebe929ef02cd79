#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""The results folder is a BIDS dataset a researcher can analyse as it is, written by the real
program and checked by the official validator.

Three measurements a series, delays of 100 to 150 ms. On the Data page the Participant and
Session fields are filled in ("ann01", "1"); a series as a subject runs it; then "bob02" (a "-"
typed into Session is refused with a message and changes nothing), "Start new measurement" and a
second series, in session 1 too, as a study's first sessions are. Each series' TSV, read back with Python's csv module, holds exactly the rows
"Copy data to clipboard" gave, and every other field fits them (drawn delay within the bounds,
foreperiod at least the drawn delay plus the onset's lateness, onsets rising, anticipation as the
stimulus time says); each sidecar says completed, with the settings, the input thread's priority
(which the Data page names too) and both times with their offset from UTC;
participants.tsv names both. The validator accepts the dataset.

Then the lab edits the dataset (authors in dataset_description.json, an "age" column in
participants.tsv, described in participants.json) and the program is started again: a third series for ann01 in session 1 goes
to run 2, and a series for cat03, left after one trial by closing the window,
gets cat03 a row with "n/a" for age and a sidecar that says "not completed". The lab's edits are
kept byte for byte, and the validator accepts the dataset; it warns only that not every
participant has run 2 yet.

Last, two timing checks of the station are saved into the dataset on one day, as the program saves
them (QUILLON_SAVE_TIMING_CHECK names the tool that does), beside a folder of the lab's that its
own .bidsignore line hides: each report gets a file of its own in code/, .bidsignore keeps the
lab's line and lists the reports once, and the validator says nothing more of the dataset.

Usage: test_bids_dataset.py --program PATH [--artifacts DIR] [unittest options]
"""

import json
import os
import re
import subprocess
import unittest

from dataset import NO_AUTHORS, TSV_COLUMNS, read_with_csv, series_files, sidecar, validate
from quillon import MainWindow, QuillonTest, copied_rows, main, reaction_times, results_folder
from xsession import SettingsFolder

MEASUREMENTS = 3
DELAYS = (100, 150)
SETTINGS = ("[Quillon]", f"number_of_measurements={MEASUREMENTS}",
            f"delay_for_stimulus_showup_start={DELAYS[0]}",
            f"delay_for_stimulus_showup_end={DELAYS[1]}")
# The priority the input thread ran at, as far as the system permitted.
LEVEL = re.compile(r"real-time \(FIFO \d+\)|RealtimeKit \((FIFO \d+|nice -\d+)\)|nice -\d+|normal")
WITH_OFFSET = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d")
LAB_DESCRIPTION = {"Name": "Reaction times, winter study", "BIDSVersion": "1.9.0",
                   "DatasetType": "raw", "Authors": ["A. Researcher", "B. Assistant"]}
LAB_PARTICIPANTS_JSON = {"participant_id": {"Description": "The participant's label."},
                         "age": {"Description": "Age at the first session", "Units": "year"}}


class BidsDataset(QuillonTest):
    def label(self, window, field, text):
        """Type text into the Data page's field of that name, replacing what it holds."""
        node = window.tree().find("text", field)
        self.x.xdotool("mousemove", *node.centre(), "click", 1, "key", "ctrl+a", "type", text)

    def series(self, window, participant, session, trials=MEASUREMENTS, new=False):
        """The labels set on the Data page, then trials as a subject runs them; returns the rows
        "Copy data to clipboard" gives."""
        window.show_page("Data")
        self.label(window, "Participant", participant)
        self.label(window, "Session", session)
        if new:
            window.click_button("Start new measurement")
        window.show_page("Experiment")
        for trial in range(1, trials + 1):
            window.hold_left_until_disc()
            self.x.xdotool("mouseup", 1, "sleep", 0.15, "mousedown", 3, "mouseup", 3)
            if trial < MEASUREMENTS:
                window.wait_for_caption(f"the times of trial {trial}", reaction_times)
        if trials == MEASUREMENTS:
            window.wait_for_page("Data")
        copied = copied_rows(window.copy_data(previous=self.x.clipboard()))
        # The Data page names the priority the series was measured at.
        self.assertTrue(any(LEVEL.fullmatch(label.name.rsplit("Input thread while measuring: ",
                                                              1)[-1].split("\n")[0])
                            for label in window.tree().find_all("label")
                            if "Input thread while measuring: " in label.name),
                        "the summary does not name the input thread's priority")
        # And under it the series' timing evidence with its verdict.
        self.assertTrue(any(line.startswith(("Timing: sound", "Timing doubtful:"))
                            for label in window.tree().find_all("label")
                            for line in label.name.split("\n")),
                        "the summary does not give the timing's verdict")
        return copied

    def assert_series(self, path, copied, completed=True):
        """The series' TSV, read as csv reads it, against the copied table; and its sidecar."""
        rows = read_with_csv(path)
        self.assertEqual([[row[name] for name in ("trial_number", "stimulus_ms",
                                                    "second_button_ms")] for row in rows],
                         [list(row) for row in copied], f"{path} against the table")
        onsets = [float(row["onset"]) for row in rows]
        self.assertEqual(onsets, sorted(onsets), f"{path}: onsets out of order")
        for row in rows:
            self.assertEqual(list(row), TSV_COLUMNS)
            delay = int(row["drawn_delay_ms"])
            self.assertTrue(DELAYS[0] <= delay <= DELAYS[1], f"{path}: {row}")
            self.assertGreaterEqual(float(row["foreperiod_ms"]), delay, f"{path}: {row}")
            self.assertEqual(row["anticipation"],
                             "true" if float(row["stimulus_ms"]) < 100 else "false", row)
            self.assertEqual(row["premature_releases"], "0", row)
            # The onset tick comes past the drawn delay; the foreperiod holds that lateness and
            # then the showing of the circle, which a busy machine can make last any time: never
            # less than the lateness (to the last digit, 0.001 ms, of either). Painted within the
            # visual time.
            self.assertGreaterEqual(float(row["onset_lateness_ms"]), 0, f"{path}: {row}")
            self.assertGreaterEqual(float(row["foreperiod_ms"]) - delay,
                                    float(row["onset_lateness_ms"]) - 0.001, f"{path}: {row}")
            if row["paint_ms"] != "n/a":
                self.assertLessEqual(float(row["paint_ms"]), float(row["stimulus_ms"]), row)
        described = sidecar(path)
        timing = described["TimingEvidence"]
        self.assertEqual(timing["PaintMs"]["Trials"],
                         sum(row["paint_ms"] != "n/a" for row in rows), path)
        self.assertGreater(timing["TimerLatenessMs"]["Ticks"], 0, path)
        self.assertEqual(timing["Verdict"], "doubtful" if timing["Reasons"] else "sound", path)
        self.assertEqual((described["Completed"], described["RecordedTrials"],
                          described["NumberOfMeasurements"], described["DelayMinimumMs"],
                          described["DelayMaximumMs"]),
                         (completed, len(copied), MEASUREMENTS, *DELAYS), path)
        self.assertRegex(described["StartTime"], WITH_OFFSET)
        self.assertRegex(described["SchedulingLevel"], LEVEL)
        self.assertEqual(described["Screen"]["DisplayServer"], "X11", path)
        self.assertRegex(described["EndTime"], WITH_OFFSET)
        for column in TSV_COLUMNS:
            self.assertTrue(described[column]["LongName"] and described[column]["Description"],
                            f"{path}: column {column} is not described")

    def test_series_of_two_participants_then_a_lab_edited_dataset(self):
        with SettingsFolder() as settings, self.session() as self.x:
            settings.write(*SETTINGS)
            results = results_folder(settings.data_home)
            with self.start(self.x, settings) as program:
                window = MainWindow(self.x, program).open()
                ann = self.series(window, "ann01", "1")
                window.show_page("Data")
                self.label(window, "Session", "-")
                refused = window.tree()
                self.assertEqual(refused.find("text", "Session").text, "1")
                self.assertTrue(any("only letters and digits" in label.name
                                    for label in refused.find_all("label")),
                                "no message for the refused label")
                bob = self.series(window, "bob02", "1", new=True)
                window.close(self)

            def path(participant, session, run):
                stem = f"sub-{participant}" + (f"_ses-{session}" if session else "")
                folder = os.path.join(f"sub-{participant}", f"ses-{session}" if session else "",
                                      "beh")
                return os.path.join(results, folder,
                                    f"{stem}_task-reactiontime_run-{run}_beh.tsv")

            self.assertEqual(series_files(results),
                             [path("ann01", "1", 1), path("bob02", "1", 1)])
            self.assert_series(path("ann01", "1", 1), ann)
            self.assert_series(path("bob02", "1", 1), bob)
            with open(os.path.join(results, "participants.tsv"), encoding="utf-8") as f:
                self.assertEqual(f.read(), "participant_id\nsub-ann01\nsub-bob02\n")
            validate(self, results, {NO_AUTHORS})

            # The lab's edits, then a second start of the program.
            description = json.dumps(LAB_DESCRIPTION, indent=2).encode()
            with open(os.path.join(results, "dataset_description.json"), "wb") as f:
                f.write(description)
            participants = b"participant_id\tage\nsub-ann01\t31\nsub-bob02\t28\n"
            with open(os.path.join(results, "participants.tsv"), "wb") as f:
                f.write(participants)
            columns = json.dumps(LAB_PARTICIPANTS_JSON).encode()
            with open(os.path.join(results, "participants.json"), "wb") as f:
                f.write(columns)
            with self.start(self.x, settings) as program:
                window = MainWindow(self.x, program).open()
                again = self.series(window, "ann01", "1")
                cut_short = self.series(window, "cat03", "1", trials=1, new=True)
                window.close(self)

            self.assert_series(path("ann01", "1", 2), again)
            self.assert_series(path("cat03", "1", 1), cut_short, completed=False)
            with open(os.path.join(results, "dataset_description.json"), "rb") as f:
                self.assertEqual(f.read(), description)
            with open(os.path.join(results, "participants.tsv"), "rb") as f:
                self.assertEqual(f.read(), participants + b"sub-cat03\tn/a\n")
            with open(os.path.join(results, "participants.json"), "rb") as f:
                self.assertEqual(f.read(), columns)
            # ann01 alone has a second run: the study is under way.
            validate(self, results, {"INCONSISTENT_SUBJECTS"})

            self.timing_checks(results)

    def timing_checks(self, results):
        """Two timing checks saved on one day into the dataset at results, whose .bidsignore
        hides a folder of the lab's; the validator's warnings stay as they were."""
        tool = os.environ.get("QUILLON_SAVE_TIMING_CHECK")
        if not tool:
            raise unittest.SkipTest("QUILLON_SAVE_TIMING_CHECK names no tool to save a timing "
                                    "check with (the CMake test sets it)")
        os.makedirs(os.path.join(results, "extra_data"))
        with open(os.path.join(results, "extra_data", "notes.txt"), "w", encoding="utf-8") as f:
            f.write("the lab's notes\n")
        with open(os.path.join(results, ".bidsignore"), "w", encoding="utf-8") as f:
            f.write("extra_data/\n")
        saved = []
        for report in ("Timing check: sound\n", "Timing check: doubtful\nTimer late\n"):
            done = subprocess.run([tool, results, "2026-03-05"], input=report, text=True,
                                  capture_output=True, timeout=30, check=False)
            self.assertEqual((done.returncode, done.stderr), (0, ""), "saving a timing check")
            saved.append((done.stdout.strip(), report))
        code = os.path.join(results, "code")
        self.assertEqual([path for path, _ in saved],
                         [os.path.join(code, "timing-check-2026-03-05.txt"),
                          os.path.join(code, "timing-check-2026-03-05-2.txt")])
        for path, report in saved:
            with open(path, encoding="utf-8") as f:
                self.assertEqual(f.read(), report)
        with open(os.path.join(results, ".bidsignore"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "extra_data/\ncode/timing-check-*.txt\n")
        validate(self, results, {"INCONSISTENT_SUBJECTS"})


if __name__ == "__main__":
    main(__doc__, BidsDataset)
