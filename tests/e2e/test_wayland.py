#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""The real program on a Wayland desktop: sway, headless, natively and through XWayland.

A series of three trials driven through a virtual pointer, as on X: the window fills the screen,
each trial's caption shows its times, the last brings the Data page; the Options and About pages
show; "Copy data to clipboard" gives the table's rows to another Wayland client (wl-paste); the
series' TSV holds the same rows and its sidecar names the display server. Closing the window as a
desktop does ends the program with exit code 0 and writes the settings file, the lines added by
hand kept. While the series is armed, the threads Qt reads the display on run at the priority the
window's thread got, when the test may allow the program real-time (as root).

Where sway and its tools are missing the tests skip and say why (under CI, where ./build.sh
installs them, they fail instead). test_mutter.py runs the same tests on GNOME's mutter.

Usage: test_wayland.py --program PATH [--artifacts DIR] [unittest options]
"""

import glob
import os
import time
import unittest

from dataset import sidecar
from quillon import (COMPLETED_TEXT, DISC, STIMULUS_TIMEOUT, MainWindow, QuillonTest, copied_rows,
                     main, reaction_times, results_folder, results_rows)
from wlsession import WaylandSession
from xsession import Program, SettingsFolder, wait_until

GAPS = (0.15, 0.6, 1.05)
LAST_DIGIT = 0.001  # ms, the times' rounding
HAND_WRITTEN = "; station 4, left of the door"
SETTINGS = ("[Quillon]", HAND_WRITTEN, "number_of_measurements=3",
            "delay_for_stimulus_showup_start=200", "delay_for_stimulus_showup_end=400")
SCHED_FIFO = 1
SETPRIV = "/usr/bin/setpriv"  # util-linux


def thread_names(pid):
    names = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                names[int(task)] = f.read().strip()
        except OSError:  # ended meanwhile
            pass
    return names


class WaylandSeries(QuillonTest):
    """Natively, through Qt's Wayland plugin."""

    SESSION = WaylandSession
    XWAYLAND = False
    DISPLAY_SERVER = "Wayland (sway)"
    # Whether the session gives screenshots: the disc is seen on the screen, and the Data page
    # kept as a picture.
    SCREENSHOTS = True

    @classmethod
    def setUpClass(cls):
        reason = cls.SESSION.skip_reason()
        if reason is not None:
            if os.environ.get("CI"):
                raise AssertionError(reason)
            raise unittest.SkipTest(reason)

    def session(self):
        return WaylandSession(*self.SCREEN, accessibility=True, xwayland=self.XWAYLAND)

    def display_readers(self, pid):
        """The program's threads that read the display, as Qt's plugin names them."""
        if self.XWAYLAND:
            return [t for t, name in thread_names(pid).items() if name == "QXcbEventQueue"]
        return [t for t, name in thread_names(pid).items() if "wayland" in name.lower()]

    def trial(self, x, window, gap):
        """Hold left until the disc shows, release and wait until it is gone (the release
        handled), wait gap seconds, press right. Returns a function that, given when the test
        saw the times, bounds the second-button time in ms: it runs from the release handled
        (after it was sent, before the disc was seen gone) to the right press handled (after it
        was sent, before the times were seen)."""
        if self.SCREENSHOTS:
            window.hold_left_until_disc()
        else:
            x.press(*window.quiet_spot(), button=1)
            window.wait_for_disc_in_tree()
        released = time.monotonic()
        x.release(1)
        if self.SCREENSHOTS:
            wait_until("the disc gone after the left release", window.disc_absent,
                       STIMULUS_TIMEOUT, window.program.check_running)
        else:
            window.program.wait_for_tree(
                "the disc gone from the accessibility tree after the left release",
                lambda tree: not any(node.role == "image" and node.showing
                                     and node.extents[2:] == (DISC, DISC)
                                     for node in window.panel_node(tree).children),
                STIMULUS_TIMEOUT)
        release_handled = time.monotonic()
        time.sleep(gap)
        right_pressed = time.monotonic()
        x.press(*window.quiet_spot(), button=3)
        x.release(3)
        return lambda answered: ((right_pressed - release_handled) * 1000 - LAST_DIGIT,
                                 (answered - released) * 1000 + LAST_DIGIT)

    def test_series_pages_clipboard_and_close(self):
        with SettingsFolder() as settings, self.session() as x:
            settings.write(*SETTINGS)
            before = settings.read()
            with self.start(x, settings) as program:
                window = MainWindow(x, program).open()
                self.assertEqual(window.client[2:], self.SCREEN, "the window fills the screen")
                self.assertTrue(self.display_readers(program.pid),
                                f"no thread of Qt's display plugin among "
                                f"{sorted(set(thread_names(program.pid).values()))}")
                tree = window.show_page("Options")
                self.assertEqual(tree.find("text", "Number of measurements").text, "3")
                tree = window.show_page("About")
                self.assertTrue(any(node.text and node.text.endswith(settings.path)
                                    for node in tree.find_all("text", showing=True)),
                                "the About page does not end with the settings file's path")
                window.visit_data_page()

                seconds = []
                for trial, gap in enumerate(GAPS, start=1):
                    within = self.trial(x, window, gap)
                    if trial < len(GAPS):
                        _, second = window.wait_for_caption(
                            f"the reaction times in the caption after trial {trial}",
                            reaction_times)
                    else:
                        window.wait_for_caption("the completion text after the last trial",
                                                lambda caption: caption == COMPLETED_TEXT)
                        window.wait_for_page("Data")
                        second = window.table_rows(window.tree())[2][2]
                    low, high = within(time.monotonic())
                    seconds.append(second)
                    self.assertTrue(low <= float(second) <= high,
                                    f"trial {trial}: second-button time {second} ms, but what "
                                    f"the test saw bounds it to {low:.3f} .. {high:.3f} ms")
                if self.SCREENSHOTS:
                    x.screenshot().save_png(
                        self.artifact(f"{self.id().split('.')[-2]}_data.png"))

                rows = copied_rows(window.copy_data())
                self.assertEqual([number for number, _, _ in rows], ["1", "2", "3"])
                self.assertEqual([second for _, _, second in rows], seconds)
                self.assertEqual(window.table_rows(window.tree())[:3],
                                 [list(row) for row in rows])
                files = glob.glob(os.path.join(results_folder(settings.data_home),
                                               "sub-unassigned", "beh", "*_beh.tsv"))
                self.assertEqual(len(files), 1, f"results files: {files}")
                with open(files[0], "rb") as f:
                    self.assertEqual(results_rows(f.read()), rows, files[0])
                screen = sidecar(files[0])["Screen"]
                self.assertEqual(screen["DisplayServer"], self.DISPLAY_SERVER)
                self.assertGreater(screen["RefreshRateHz"], 0)
                self.assertEqual((screen["WidthPx"], screen["HeightPx"]), self.SCREEN)

                self.assertEqual(settings.read(), before, "the settings file changed before "
                                                          "the window was closed")
                window.close(self)
            lines = settings.read().decode().split("\r\n")
            self.assertEqual(lines[:len(SETTINGS)], list(SETTINGS),
                             "the settings file's lines, as written by hand, are not kept")
            self.assertTrue(any(line.startswith("stimulus_color=") for line in lines),
                            f"closing did not write the settings: {lines}")

    def test_armed_series_raises_the_display_readers(self):
        if os.geteuid() != 0:
            self.skipTest("only root may grant the program CAP_SYS_NICE, for real-time priority")
        with SettingsFolder() as settings, self.session() as x:
            settings.write(*SETTINGS)
            user = x.account
            # As the session's user, with the capability a lab may grant (setcap cap_sys_nice).
            with Program(x, SETPRIV, f"--reuid={user['user']}", f"--regid={user['group']}",
                         "--clear-groups", "--inh-caps=+sys_nice", "--ambient-caps=+sys_nice",
                         "--", self.PROGRAM, settings=settings, account={}) as program:
                window = MainWindow(x, program).open()
                readers = self.display_readers(program.pid)
                self.assertTrue(readers, "no thread of Qt's display plugin")
                threads = [program.pid, *readers]

                def policies():
                    return {thread: os.sched_getscheduler(thread) & ~os.SCHED_RESET_ON_FORK
                            for thread in threads}

                wait_until("the window's thread and the display's readers at SCHED_FIFO",
                           lambda: set(policies().values()) == {SCHED_FIFO}, 30,
                           program.check_running, lambda: f"policies {policies()}")
                self.assertEqual({os.sched_getparam(t).sched_priority for t in threads}, {5})
                # Another page disarms the series: everything is given back.
                window.show_page("About")
                wait_until("every thread back at the normal policy",
                           lambda: SCHED_FIFO not in policies().values(), 30,
                           program.check_running, lambda: f"policies {policies()}")
                window.close(self)


class XWaylandSeries(WaylandSeries):
    """The same program as an X client of the Wayland desktop (Qt's xcb plugin)."""

    XWAYLAND = True
    DISPLAY_SERVER = "XWayland (sway)"


if __name__ == "__main__":
    main(__doc__, WaylandSeries)
