#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""quillon --check-timing --save on a virtual X display: the report on standard output, every
line there, the exit status that of its result, and the same report saved into the results
folder's dataset, listed in .bidsignore. On Xvfb, whose Present extension reports a frame every
16.7 ms, each screen's frame reports line says they are reported and gives the frames' interval
and jitter, measured from real reports; on a display of two X screens, for each of them; and on
the About page's check of the real window too.

Whether a line is sound depends on what else this machine does meanwhile, so the test holds the
exit status to the report's own result rather than to a figure.

Usage: test_check_timing.py --program PATH [--artifacts DIR] [unittest options]
"""

import datetime
import os
import re

from quillon import MainWindow, QuillonTest, main, results_folder
from xsession import Program, XSession, wait_until

CHECK_TIMEOUT = 120  # about 15 s of measuring; a sanitizer build starts slowly
LINES = ("Clock", "20 ms timer", "Wake-up of the window's thread", "Paint to display on",
         "Refresh rate on", "Frame reports on", "Priority", "CPU frequency", "Session",
         "Results folder")
NUMBER = r"\d+(?:\.\d+)?"
# Reported, from the reports the check asked for: the interval and its jitter, which it names.
FRAMES_REPORTED = (rf"\] +Frame reports on (.+?): reported: a frame every {NUMBER} ms, SD "
                   rf"{NUMBER} ms, the farthest {NUMBER} ms from the mean \(\d+ intervals "
                   rf"between successive frames\)\n +by the X server's Present extension")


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
            self.assertEqual(len(re.findall(FRAMES_REPORTED, report)), 1, report)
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

    def test_frame_reports_on_two_screens(self):
        with XSession(*self.SCREEN, more_screens=[(800, 600)]) as x, \
                Program(x, self.PROGRAM, "--check-timing") as program:
            program.process.wait(timeout=CHECK_TIMEOUT)
            report = program.output()
            # Two X screens, both "screen" to Qt: told apart by their place.
            self.assertEqual(re.findall(FRAMES_REPORTED, report), ["screen #1", "screen #2"],
                             report)
            for screen in ("screen #1", "screen #2"):
                self.assertRegex(report, rf"\] +Paint to display on {screen}: median ")

    def test_about_page_shows_the_frame_reports(self):
        """The About page's check, on the real window: its report shows the frames reported on
        the screen; the page as it then looks is saved as about_after_check.png."""
        with self.session() as x, self.start(x) as program:
            window = MainWindow(x, program).open()
            window.show_page("About")
            window.click_button("Check this computer")

            def report():
                tree = window.tree()
                if not any(label.name.startswith("Checked:")
                           for label in tree.find_all("label", showing=True)):
                    return None
                return [node.text for node in tree.find_all("text", showing=True)
                        if node.text and " timing check of " in node.text.split("\n")[0]]

            shown = wait_until("the check's report on the About page", report, CHECK_TIMEOUT,
                               program.check_running)
            x.screenshot().save_png(self.artifact("about_after_check.png"))
            self.assertEqual(len(shown), 1, shown)
            self.assertEqual(re.findall(FRAMES_REPORTED, shown[0]), ["screen"], shown[0])
            window.close(self)


if __name__ == "__main__":
    main(__doc__, CheckTiming)
