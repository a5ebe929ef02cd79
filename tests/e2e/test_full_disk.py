#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""The results file on a disk that fills up, with the real program.

The per-user data folder is a 64 KiB tmpfs that the test mounts (as root; where it cannot mount,
the test skips and says why). tmpfs hands out whole pages: on a full disk a results file still
grows into the room left in its last page, and a row that crosses into the next page is taken
only in part. A torn row can only show there, so each scenario records some 250 rows: quick
trials (no delay before the disc, the left button released 35 ms after its press, the right one
pressed at once), sent through XTest, each waiting for its row in the file, until a row is not
saved. A trial as a subject runs it (the left button held until the disc is on screen) comes
first, with room, and after.

Room again: one trial with room, the disk filled to its last byte (a filler file written until
it has no room), rows until one does not fit. The Data page's file line says why saving failed;
the file holds whole rows only, numbered from 1, in order. Closing the window asks first (an
alert with "Save elsewhere...", "Discard" and "Cancel", naming the reason); Cancel keeps the
program and its table. With the filler deleted, the next trial brings the file up to date: it
holds every row, exactly as "Copy data to clipboard" gives them, and the file line names the file
again. Closing then asks nothing, and the program ends with exit code 0.

Killed on a full disk: rows with room up to near the end of the file's first page, the disk
filled, rows until one is not saved, one trial more, then SIGKILL. The file holds whole rows
only: the table's first rows as copied before, all but the last two at least.

Both leave a results dataset that the BIDS validator accepts.

Usage: test_full_disk.py --program PATH [--artifacts DIR] [unittest options]
Saved in DIR: full_disk_data_page.png, the screen with the Data page while saving fails;
full_disk_question.png, the question at closing as the program painted it, and
full_disk_question_screen.png, the screen then (where openbox may still cover the dialog).
"""

import contextlib
import errno
import os
import signal
import subprocess
import time

from dataset import NO_AUTHORS, series_files, validate
from quillon import (SETTLE_TIMEOUT, MainWindow, QuillonTest, copied_rows, is_black, main,
                     reaction_times, results_folder, results_rows)
from xsession import EXIT_TIMEOUT, E2EError, SettingsFolder, XSession, XTestInput, wait_until

DISK_SIZE = 64 * 1024
# A row is "123\t0\t20.123\t45.678\t1.234\t0\ttrue\t123.456789" and LF: this is well above the
# longest this run can record.
LONGEST_ROW = 64
MEASUREMENTS = 400  # more than a page of rows needs: the series never completes
SETTINGS = ("[Quillon]", f"number_of_measurements={MEASUREMENTS}",
            "delay_for_stimulus_showup_start=0", "delay_for_stimulus_showup_end=0",
            "auto_view_data_table=0")
QUICK_HOLD = 0.035  # seconds: past the timer tick (20 ms) that shows the disc after no delay
GAP = 0.1  # seconds from the left release to the right press in a subject's trial
ROW_TIMEOUT = 1.0  # for one quick trial's row to reach the file; later, the file line tells
QUICK_MISSES = 20  # quick trials allowed to record nothing (a release before the disc)
FULL = "No space left on device"
SANITIZER_REPORT = r"Sanitizer|runtime error:"


@contextlib.contextmanager
def small_tmpfs(test, folder, size):
    """A tmpfs of size bytes mounted on folder for the block; skips the test where it cannot."""
    if os.geteuid() != 0:
        test.skipTest("mounting a small tmpfs (a disk that can fill up) needs root")
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0700", "tmpfs",
                              folder], stdin=subprocess.DEVNULL, capture_output=True)
    if mounted.returncode != 0:
        test.skipTest(f"cannot mount a tmpfs of {size} bytes: "
                      f"{mounted.stderr.decode(errors='replace').strip()}")
    try:
        yield
    finally:
        # Lazily, so that nothing still open there can keep the mount alive.
        subprocess.run(["umount", "--lazy", folder], stdin=subprocess.DEVNULL, check=True)


def fill(folder):
    """Take the disk's last free byte with a filler file; returns its path."""
    path = os.path.join(folder, "filler")
    block = b"f" * 4096
    with open(path, "ab", buffering=0) as filler:
        try:
            while True:
                filler.write(block)  # a short write is fine: the next one takes the rest
        except OSError as error:
            if error.errno != errno.ENOSPC:
                raise
    status = os.statvfs(folder)
    if status.f_bavail != 0:
        raise E2EError(f"{status.f_bavail} blocks still free after filling {folder}")
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


class FullDisk(QuillonTest):
    def session(self):
        # The table's hundreds of rows would take seconds to read at every look.
        return XSession(*self.SCREEN, accessibility=True, childless_roles=("table",))

    @contextlib.contextmanager
    def scenario(self, settings):
        """The small disk as the data folder, the display, and the program started on them."""
        with small_tmpfs(self, settings.data_home, DISK_SIZE):
            settings.write(*SETTINGS)
            self.page = os.statvfs(settings.data_home).f_bsize
            with self.session() as self.x, self.start(self.x, settings) as self.program, \
                    XTestInput(self.x.display) as self.xtest:
                self.window = MainWindow(self.x, self.program).open().visit_data_page()
                yield

    def trial(self, what):
        """A trial as a subject runs it; returns the caption's times and the tree showing them."""
        self.window.hold_left_until_disc()
        self.x.xdotool("mouseup", 1, "sleep", GAP, "mousedown", 3, "mouseup", 3)

        def shown(tree):
            times = reaction_times(self.window.caption(tree))
            return times and (times, tree)

        return self.program.wait_for_tree(f"the reaction times after {what}", shown,
                                          seen=lambda tree: repr(self.window.caption(tree)))

    def first_row(self, results):
        """One trial with room; returns the file it went to, which holds it."""
        times, tree = self.trial("the first trial")
        files = series_files(results)
        self.assertEqual(len(files), 1, f"one series file expected in {results}: {files}")
        path = files[0]
        self.assertEqual(results_rows(read(path)), [("1", *times)])
        self.assertEqual(self.window.file_line(tree).name, f"Saving each measurement to {path}")
        return path

    def quick_rows(self, path, until_unsaved=False):
        """Quick trials, each waiting for its row in the file, until a row more might not fit
        into the file's first page or, with until_unsaved, until a row is not saved; then the
        file line must say why. A trial that left no row and is not unsaved (a release before the
        disc) is tried again."""
        self.xtest.move(*self.window.quiet_spot())
        size, misses = os.path.getsize(path), 0
        while until_unsaved or size < self.page - 2 * LONGEST_ROW:
            self.xtest.button(1, True)
            self.xtest.sync()
            time.sleep(QUICK_HOLD)
            self.xtest.button(1, False)
            self.xtest.button(3, True)
            self.xtest.button(3, False)
            self.xtest.sync()
            deadline = time.monotonic() + ROW_TIMEOUT
            while os.path.getsize(path) <= size and time.monotonic() < deadline:
                self.program.check_running()
                time.sleep(0.002)
            if os.path.getsize(path) > size:
                size = os.path.getsize(path)
                continue
            line = self.window.file_line(self.window.tree()).name
            if line.startswith("Saving failed: ") and until_unsaved:
                self.assertEqual(line, f"Saving failed: cannot write {path}: {FULL}. The table "
                                       f"still holds every measurement.")
                return
            self.assertEqual(line, f"Saving each measurement to {path}",
                             f"with {size} bytes in the file")
            misses += 1
            self.assertLess(misses, QUICK_MISSES,
                            f"{misses} quick trials left no row in the file; caption "
                            f"{self.window.caption()!r}")
            size = os.path.getsize(path)

    def assert_whole_rows(self, content, what):
        """The file's rows, which must be whole and numbered 1, 2, 3, ..."""
        try:
            rows = results_rows(content)
        except E2EError as error:
            raise self.failureException(f"{what}: {error}") from None
        self.assertEqual([number for number, _, _ in rows],
                         [str(n) for n in range(1, len(rows) + 1)], f"{what}: {content!r}")
        return rows

    def question(self):
        """The question at closing, once on screen (a screenshot is saved)."""
        alert = self.program.wait_for_tree("a question after closing the window",
                                           lambda tree: tree.find("alert", showing=True))
        buttons = [button.name for button in alert.find_all("push button")]
        self.assertEqual(sorted(buttons), ["Cancel", "Discard", "Save elsewhere..."],
                         "the question's buttons")
        dialogs = [window for window, title in self.x.windows(self.program.pid)
                   if window != self.window.window]
        self.assertEqual(len(dialogs), 1,
                         f"the program's windows: {self.x.windows(self.program.pid)}")
        # Shown is not yet painted: wait until the dialog and its buttons are no longer black.
        x, y, _, _ = alert.extents
        probes = [(4, 4)] + [(button.extents[0] - x + 4, button.centre()[1] - y)
                             for button in alert.find_all("push button")]
        seen = {}

        def painted():
            shot = seen["shot"] = self.x.window_screenshot(dialogs[0])
            return not any(is_black(shot.pixel(*probe)) for probe in probes)

        try:
            wait_until("the question painted", painted, SETTLE_TIMEOUT, self.program.check_running)
        finally:
            if "shot" in seen:
                seen["shot"].save_png(self.artifact("full_disk_question.png"))
            self.x.screenshot().save_png(self.artifact("full_disk_question_screen.png"))
        return alert

    def test_room_again_brings_the_file_up_to_date(self):
        with SettingsFolder() as settings, self.scenario(settings):
            results = results_folder(settings.data_home)
            path = self.first_row(results)
            filler = fill(settings.data_home)

            # The file's last page has room on a full disk; the row that crosses out of it is
            # not saved, and not a byte of it stays in the file.
            self.quick_rows(path, until_unsaved=True)
            content = read(path)
            saved = self.assert_whole_rows(content, "the file once a row was not saved")
            self.assertLessEqual(len(content), self.page)

            self.window.show_page("Data")
            line = self.program.wait_for_tree(
                "the file line on screen",
                lambda tree: self.window.file_line(tree).showing and self.window.file_line(tree))
            self.x.screenshot().save_png(self.artifact("full_disk_data_page.png"))
            self.assertTrue(line.name.startswith("Saving failed: "), line.name)

            # (a) The table holds rows the disk has not: closing asks first; Cancel keeps them.
            self.x.close_window(self.window.window)
            alert = self.question()
            text = " ".join(label.name for label in alert.find_all("label"))
            self.assertIn("not saved on disk", text)
            self.assertIn(FULL, text)
            self.x.click(*alert.find("push button", "Cancel").centre())
            self.program.wait_for_tree("the question gone",
                                       lambda tree: not tree.find_all("alert") and tree)
            before = copied_rows(self.window.copy_data())
            self.assertEqual(before[:len(saved)], saved, "the file's rows differ from the table's")
            self.assertGreater(len(before), len(saved), "no row is held back")

            # (b) With room again the next row brings every held-back row along.
            os.remove(filler)
            self.window.show_page("Experiment")
            _, tree = self.trial("the trial with room again")
            self.assertEqual(self.window.file_line(tree).name, f"Saving each measurement to {path}")
            copied = self.window.copy_data(previous=self.x.clipboard())
            rows = copied_rows(copied)
            self.assertEqual(len(rows), len(before) + 1, copied)
            on_disk = self.assert_whole_rows(read(path), "the file with room again")
            self.assertEqual(on_disk, rows, "the file and the copied table differ")

            # (c) Every row is safe: closing asks nothing.
            self.x.close_window(self.window.window)
            code = self.exit_without_question()
            self.assertEqual(code, 0, f"exit code {code}; the program's output:\n"
                                      f"{self.program.output()}")
            self.assertEqual(series_files(results), [path])
            self.assertNotRegex(self.program.output(), SANITIZER_REPORT)
            validate(self, results, {NO_AUTHORS})

    def exit_without_question(self):
        """The exit code, once the program has ended; fails if it asks something first."""
        seen = {}

        def ended_or_asked():
            code = self.program.process.poll()
            if code is not None:
                return ("exited", code)
            try:
                tree = self.x.accessible_tree(self.program.pid)
            except E2EError:  # it ended while being read
                return None
            alerts = tree.find_all("alert") if tree is not None else []
            seen["alerts"] = alerts
            return ("asked", [label.name for label in alerts[0].walk()]) if alerts else None

        outcome, detail = wait_until("the program to end after closing its window",
                                     ended_or_asked, EXIT_TIMEOUT, None, lambda: seen)
        self.assertEqual(outcome, "exited", f"a question though every row is saved: {detail}")
        return detail

    def test_killed_on_a_full_disk_leaves_whole_rows(self):
        with SettingsFolder() as settings, self.scenario(settings):
            results = results_folder(settings.data_home)
            path = self.first_row(results)
            self.quick_rows(path)
            fill(settings.data_home)
            self.quick_rows(path, until_unsaved=True)
            self.trial("one more trial on the full disk")
            copied = copied_rows(self.window.copy_data())

            self.assertEqual(self.program.kill(), -signal.SIGKILL)
            self.assertNotRegex(self.program.output(), SANITIZER_REPORT)
            rows = self.assert_whole_rows(read(path), "the file of the killed program")
            self.assertEqual(rows, copied[:len(rows)],
                             "the file's rows differ from the table's")
            self.assertLessEqual(len(rows), len(copied) - 2,
                                 "rows the disk had no room for are in the file")
            validate(self, results, {NO_AUTHORS})


if __name__ == "__main__":
    main(__doc__, FullDisk)
