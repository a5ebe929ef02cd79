# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""What the frame tests share: an observer of the display's frames, run beside the program, and the
series it times, read back from the results folder."""

import csv
import glob
import json
import os
import subprocess
import threading
import time

from quillon import SETTLE_TIMEOUT, STIMULUS_TIMEOUT, results_folder
from xsession import E2EError, wait_until

WHITE = 0xffffff


class FrameLog:
    """An observer program of the test's own (its path in the environment variable named), on the
    session's display; the lines it prints, as words, collected on a thread of their own."""

    def __init__(self, session, variable, *arguments, **popen):
        program = os.environ.get(variable)
        if not program or not os.access(program, os.X_OK):
            raise E2EError(f"no observer at {program!r} ({variable})")
        self.name = os.path.basename(program)
        self.process = subprocess.Popen([program, *arguments], env=session.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, **popen)
        self.lines = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            with self.lock:
                self.lines.append(line.split())

    def seen(self, kind):
        """The words after the first of every line that starts with kind."""
        with self.lock:
            return [line[1:] for line in self.lines if line and line[0] == kind]

    def check_running(self):
        if self.process.poll() is not None:
            raise E2EError(f"{self.name} ended: {self.process.stderr.read()}")

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=SETTLE_TIMEOUT)
        self.reader.join(timeout=SETTLE_TIMEOUT)
        self.process.stdout.close()
        self.process.stderr.close()


def series_rows(test, settings, program, trials):
    """The one series file's rows, as dicts, once all trials' are written, and its sidecar's
    FramePresentation."""
    files = glob.glob(os.path.join(results_folder(settings.data_home), "**", "*_beh.tsv"),
                      recursive=True)
    test.assertEqual(len(files), 1, files)

    def rows():
        with open(files[0], newline="") as tsv:
            return list(csv.DictReader(tsv, delimiter="\t"))

    def sidecar():
        with open(files[0][:-len(".tsv")] + ".json") as file:
            return json.load(file)

    wait_until(f"{trials} rows in {files[0]}", lambda: len(rows()) == trials, SETTLE_TIMEOUT,
               program.check_running)
    # The sidecar's last word comes after the last row.
    wait_until(f"the completed series beside {files[0]}", lambda: sidecar()["Completed"],
               SETTLE_TIMEOUT, program.check_running)
    return rows(), sidecar()["TimingEvidence"]["FramePresentation"]


def changes_to(watch, value):
    """frame_watch's changes of the circle's pixel to value (0xRRGGBB), in order."""
    return [change for change in watch.seen("pixel") if int(change[0], 16) == value]


def play_trials(x, window, watch, trials, release, press_right):
    """The trials as a subject plays them, each seen on the observer's pixel: the left button
    down, the circle's pixel lit, release() 0.15 s later, press_right() 0.1 s after that, the
    pixel dark again."""
    wait_until("the observer's first look", lambda: watch.seen("ready"), SETTLE_TIMEOUT,
               watch.check_running)
    for trial in range(1, trials + 1):
        x.press(*window.quiet_spot(), button=1)
        wait_until(f"the circle's pixel on screen in trial {trial}",
                   lambda: len(changes_to(watch, WHITE)) >= trial, STIMULUS_TIMEOUT,
                   watch.check_running)
        time.sleep(0.15)
        release()
        time.sleep(0.1)
        press_right()
        wait_until(f"the circle's pixel gone after trial {trial}",
                   lambda: len(changes_to(watch, 0)) >= trial, STIMULUS_TIMEOUT,
                   watch.check_running)
