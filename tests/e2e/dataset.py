# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""Reading the results dataset the program writes, and checking it with the BIDS validator.

The validator is the bids-validator npm package at the version tests/e2e/bids-validator pins,
which `./build.sh test` installs in build/bids-validator (QUILLON_BIDS_VALIDATOR names another
one). Where it is missing a test skips and says so, except under CI, where the set-up installs it
and its absence is a failure.
"""

import csv
import glob
import json
import os
import re
import subprocess
import unittest

from xsession import E2EError

HERE = os.path.dirname(os.path.abspath(__file__))
VALIDATOR = os.environ.get("QUILLON_BIDS_VALIDATOR") or os.path.join(
    HERE, "..", "..", "build", "bids-validator", "node_modules", ".bin", "bids-validator")
VALIDATOR_TIMEOUT = 120

# What the validator still says of a dataset the program made, until the lab enters the authors
# in dataset_description.json (the README names this and the warnings of a study under way).
NO_AUTHORS = "NO_AUTHORS"

TSV_COLUMNS = ["trial_number", "drawn_delay_ms", "foreperiod_ms", "stimulus_ms",
               "second_button_ms", "premature_releases", "anticipation", "onset",
               "onset_lateness_ms", "paint_ms", "presentation_delay_ms", "stimulus_presented_ms",
               "presentation_frame"]
TSV_HEADER = ("\t".join(TSV_COLUMNS) + "\n").encode()
_TIME = r"(?:0|[1-9][0-9]*)(?:\.[0-9]{0,2}[1-9])?"
_COUNT = r"(?:0|[1-9][0-9]*)"
# A whole row: every field as the program writes it, "." decimals, tabs, LF.
TSV_ROW = re.compile(
    rf"([1-9][0-9]*)\t({_COUNT})\t({_TIME})\t({_TIME})\t({_TIME})\t({_COUNT})\t(true|false)\t"
    rf"([0-9]+\.[0-9]{{6}})\t({_TIME})\t({_TIME}|n/a)\t({_TIME}|n/a)\t(-?{_TIME}|n/a)\t"
    rf"({_COUNT}|n/a)\n".encode())


def series_files(results):
    """The series' TSV files in the dataset at results, sorted."""
    return sorted(glob.glob(os.path.join(results, "sub-*", "**", "beh", "*_beh.tsv"),
                            recursive=True))


def sidecar(tsv_path):
    """The parsed JSON sidecar of a series' TSV file."""
    with open(tsv_path[:-len(".tsv")] + ".json", encoding="utf-8") as f:
        return json.load(f)


def tsv_rows(content):
    """The rows of a series' TSV bytes as tuples of their field texts; fails unless the bytes
    are the header and then whole rows only. An empty file has no rows (a series begun on a full
    disk can leave one)."""
    if not content:
        return []
    if not content.startswith(TSV_HEADER):
        raise E2EError(f"the series file does not start with its header line: {content[:200]!r}")
    rows, position = [], len(TSV_HEADER)
    while position < len(content):
        match = TSV_ROW.match(content, position)
        if not match:
            raise E2EError(f"the series file is not whole rows of its ten fields from byte "
                           f"{position} on: {content[position:position + 120]!r} "
                           f"({len(content)} bytes)")
        rows.append(tuple(field.decode() for field in match.groups()))
        position = match.end()
    return rows


def read_with_csv(tsv_path):
    """The series as Python's csv module reads it (what pandas' and R's readers see): a dict per
    row."""
    with open(tsv_path, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f, delimiter="\t"))


def validator_or_skip(test):
    """The validator's path; skips the test (fails it under CI) where it is not installed."""
    if os.access(VALIDATOR, os.X_OK):
        return VALIDATOR
    reason = (f"the BIDS validator is not installed at {VALIDATOR} (./build.sh test installs it; "
              f"QUILLON_BIDS_VALIDATOR names another)")
    if os.environ.get("CI"):
        test.fail(reason)
    raise unittest.SkipTest(reason)


def validate(test, results, warnings):
    """Runs the validator on the dataset at results: no error, and exactly the warnings named
    (by their keys)."""
    validator = validator_or_skip(test)
    result = subprocess.run([validator, results, "--json"], capture_output=True, text=True,
                            timeout=VALIDATOR_TIMEOUT, check=False)
    try:
        issues = json.loads(result.stdout)["issues"]
    except (ValueError, KeyError):
        test.fail(f"the validator gave no report ({result.returncode}):\n{result.stdout}\n"
                  f"{result.stderr}")
    errors = [(issue["key"], issue.get("reason"),
               [file["file"]["relativePath"] for file in issue.get("files", []) if file.get("file")])
              for issue in issues["errors"]]
    test.assertEqual(errors, [], f"the validator's errors on {results}")
    test.assertEqual({issue["key"] for issue in issues["warnings"]}, set(warnings),
                     f"the validator's warnings on {results}: {issues['warnings']}")
