#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""quillon --check-timing --save on a virtual X display: the report on standard output, every
line there, the exit status that of its result, and the same report saved into the results
folder's dataset, listed in .bidsignore.

Whether a line is sound depends on what else this machine does meanwhile, so the test holds the
exit status to the report's own result rather than to a figure.

Usage: test_check_timing.py --program PATH [--artifacts DIR] [unittest options]
"""

import datetime
import os
import re

from quillon import QuillonTest, main, results_folder
from xsession import Program

CHECK_TIMEOUT = 120  # about 10 s of measuring; a sanitizer build starts slowly
LINES = ("Clock", "20 ms timer", "Wake-up of the window's thread", "Paint to display on",
         "Refresh rate on", "Priority", "CPU frequency", "Session", "Results folder")


class CheckTiming(QuillonTest):
    def test_report_printed_saved_and_judged(self):
        with self.session() as x, Program(x, self.PROGRAM, "--check-timing", "--save") as program:
            status = program.process.wait(timeout=CHECK_TIMEOUT)
            output = program.output()
            results = results_folder(program.settings.data_home)

            saved = re.search(r"^Saved as (.+)$", output, re.MULTILINE)
            self.assertIsNotNone(saved, f"no saved report said:\n{output}")
            start = output.index("Quillon ")
            report = output[start:saved.start()]
            self.assertRegex(report, r"^Quillon \S+ timing check of ")
            for title in LINES:
                self.assertRegex(report, rf"\n\[(ok|note|PROBLEM)\] +{re.escape(title)}",
                                 f"the line '{title}' in:\n{report}")
            self.assertRegex(report, r"\] +Session: X11\n")
            self.assertRegex(report, rf"\] +Results folder: {re.escape(results)}: a row synced "
                                     rf"in median ")
            self.assertEqual(status, 0 if "\nResult: sound." in report else 1,
                             f"the exit status against the report:\n{report}")

            date = datetime.date.today().isoformat()
            path = os.path.join(results, "code", f"timing-check-{date}.txt")
            self.assertEqual(saved.group(1), path)
            with open(path, encoding="utf-8") as file:
                self.assertEqual(file.read(), report)
            with open(os.path.join(results, ".bidsignore"), encoding="utf-8") as file:
                self.assertIn("code/timing-check-*.txt", file.read().splitlines())


if __name__ == "__main__":
    main(__doc__, CheckTiming)
