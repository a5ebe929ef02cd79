#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""The README's pandas and R snippets, as the README has them, label every trial of a dataset the
real program wrote as the program filed it.

The program records three series of three trials (delays of 100 to 150 ms): P08 without a
session, then P07 in session 1 and in session 2, so that a participant's folder holds sessions
and a series' path names its participant twice. The snippets are taken from the README's section
"The results dataset" when the test runs, each run in the folder that holds the dataset, and then
made to print every trial as participant, session, run, trial number, stimulus time and
anticipation. That table must be exactly the rows "Copy data to clipboard" gave for each series,
under the labels the series were recorded with.

The snippets run under Debian's python3 with pandas (python3-pandas) and Debian's R
(r-base-core), which ./build.sh installs; where either is missing the test skips and says so,
except under CI, where its absence is a failure.

Usage: test_readme_snippets.py --program PATH [--artifacts DIR] [unittest options]
"""

import os
import re
import shutil
import subprocess
import unittest

import test_bids_dataset as bids
from quillon import MainWindow, QuillonTest, main, results_folder
from xsession import DEBIAN_PYTHON, SettingsFolder

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
SNIPPET_TIMEOUT = 120

# (participant, session or "", run). The series without a session comes first, while the Session
# field is still empty: typing a label replaces the field's text but cannot empty it.
SERIES = (("P08", "", 1), ("P07", "1", 1), ("P07", "2", 1))

# What each snippet's `trials` is printed as, a line per trial: participant, session ("n/a" for
# none), run, trial number, stimulus ms with three decimals, anticipation (true/false). Both
# insist on a boolean anticipation column.
PYTHON_TABLE = """
import pandas
for _, row in trials.iterrows():
    print(row["participant"], "n/a" if pandas.isna(row["session"]) else row["session"],
          int(row["run"]), int(row["trial_number"]), f"{row['stimulus_ms']:.3f}",
          {True: "true", False: "false"}[row["anticipation"]], sep="\\t")
"""
R_TABLE = """
stopifnot(c("participant", "session", "run") %in% names(trials), is.logical(trials$anticipation))
cat(sprintf("%s\\t%s\\t%d\\t%d\\t%.3f\\t%s\\n", trials$participant,
            ifelse(is.na(trials$session), "n/a", trials$session), as.integer(trials$run),
            as.integer(trials$trial_number), trials$stimulus_ms,
            ifelse(trials$anticipation, "true", "false")), sep = "")
"""
INTERPRETERS = {"python": [DEBIAN_PYTHON, "-c"], "r": ["Rscript", "--vanilla", "-e"]}
TABLES = {"python": PYTHON_TABLE, "r": R_TABLE}


def readme_snippets():
    """The python and r blocks of the README's section "The results dataset", by language."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n## The results dataset\n", 1)[-1].split("\n## ", 1)[0]
    blocks = re.findall(r"^```(\w*)\n(.*?)^```$", section, re.MULTILINE | re.DOTALL)
    return {language: [code for kind, code in blocks if kind == language]
            for language in INTERPRETERS}


def interpreters_or_skip(test):
    """Skips the test (fails it under CI) unless pandas and Rscript are there to run the
    snippets."""
    missing = []
    if subprocess.run([DEBIAN_PYTHON, "-c", "import pandas"], capture_output=True,
                      check=False).returncode != 0:
        missing.append(f"pandas for {DEBIAN_PYTHON} (python3-pandas)")
    if shutil.which("Rscript") is None:
        missing.append("Rscript (r-base-core)")
    if missing:
        reason = f"cannot run the README's snippets without {' and '.join(missing)}"
        if os.environ.get("CI"):
            test.fail(reason)
        raise unittest.SkipTest(reason)


class ReadmeSnippets(QuillonTest):
    maxDiff = None

    # Set the labels on the Data page, run a series as a subject does and copy its rows.
    label = bids.BidsDataset.label
    series = bids.BidsDataset.series

    def snippet_table(self, language, code, folder):
        """The trials the snippet found in the dataset below folder, as sorted lines of the
        fields that TABLES prints."""
        result = subprocess.run([*INTERPRETERS[language], code + TABLES[language]], cwd=folder,
                                capture_output=True, text=True, timeout=SNIPPET_TIMEOUT,
                                check=False)
        self.assertEqual(result.returncode, 0,
                         f"the README's {language} snippet failed:\n{result.stderr}")
        return sorted(tuple(line.split("\t")) for line in result.stdout.splitlines())

    def test_snippets_label_each_trial_as_the_program_filed_it(self):
        snippets = readme_snippets()
        for language, codes in snippets.items():
            self.assertEqual(len(codes), 1, f"the README's {language} snippets: {codes}")
        interpreters_or_skip(self)

        recorded = []
        with SettingsFolder() as settings, self.session() as self.x:
            settings.write(*bids.SETTINGS)
            with self.start(self.x, settings) as program:
                window = MainWindow(self.x, program).open()
                for number, (participant, session, run) in enumerate(SERIES):
                    copied = self.series(window, participant, session, new=number > 0)
                    recorded += [(participant, session or "n/a", str(run), trial,
                                  f"{float(stimulus):.3f}",
                                  "true" if float(stimulus) < 100 else "false")
                                 for trial, stimulus, _ in copied]
                window.close(self)

            # The snippets read "results" where the program keeps it.
            folder = os.path.dirname(results_folder(settings.data_home))
            for language, [code] in snippets.items():
                with self.subTest(language):
                    self.assertEqual(self.snippet_table(language, code, folder), sorted(recorded))


if __name__ == "__main__":
    main(__doc__, ReadmeSnippets)
