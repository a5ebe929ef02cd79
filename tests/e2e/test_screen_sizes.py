#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""The Data page on a 1024x768, a 1920x1080 and a 3840x2160 screen.

On each screen the real program opens maximised, with a series of two measurements and short
delays in its settings file. The Data page is opened by its tab before any trial, and comes to
the front by itself at the end of the series. Each time the plot must be painted whole (its
legend, which it draws last, is on screen; after the series its markers too), the program must
still answer through the accessibility tree, and the summary, the plot and the file line must lie
inside the window, one below the other, the plot filling the room beside the table. After the
series "Copy data to clipboard" gives both rows; closing the window ends the program with exit
code 0. A plot that never ends painting (as a trial axis stepping by 0 on a wide plot would)
shows as a program that stops answering.

Usage: test_screen_sizes.py --program PATH [--artifacts DIR] [unittest options]
The screenshots are saved as DIR/screen_<width>x<height>_<first|after_series>.png.
"""

import os
import subprocess

from quillon import MainWindow, QuillonTest, copied_rows, main, reaction_times
from xsession import E2EError, SettingsFolder, wait_until

SCREENS = ((1024, 768), (1920, 1080), (3840, 2160))
# Long enough for a start under a sanitizer build; a program that stops answering fails sooner,
# when one read of its accessibility tree times out.
PAINT_TIMEOUT = 60.0
GAP = 0.15  # seconds from the left release to the right press
# The plot's colours (ReactionTimePlot::stimulusColor and secondButtonColor).
STIMULUS = (0x00, 0x72, 0xB2)
SECOND_BUTTON = (0xE6, 0x9F, 0x00)
# The plot's legend takes the top of the plot, its markers above this line.
LEGEND_HEIGHT = 30
ANTICIPATION_MS = 100
# What AT-SPI says when the program does not answer a read of its tree in time.
NO_REPLY = "Did not receive a reply"


class ScreenSizes(QuillonTest):
    def test_data_page_on_small_full_hd_and_4k_screens(self):
        for screen in SCREENS:
            with self.subTest(screen=f"{screen[0]}x{screen[1]}"):
                hung = f"the program stopped answering on a {screen[0]}x{screen[1]} screen"
                try:
                    self.data_page_on(screen)
                except subprocess.TimeoutExpired as error:
                    raise E2EError(f"{hung}: {' '.join(map(str, error.cmd))} timed out") from None
                except E2EError as error:
                    if NO_REPLY not in str(error):
                        raise
                    raise E2EError(f"{hung}: {error}") from None

    def data_page_on(self, screen):
        width, height = screen
        self.SCREEN = screen
        with SettingsFolder() as settings, self.session() as x:
            settings.write("[Quillon]", "number_of_measurements=2",
                           "delay_for_stimulus_showup_start=100",
                           "delay_for_stimulus_showup_end=150", "auto_view_data_table=1")
            with self.start(x, settings) as program:
                window = MainWindow(x, program).open()
                results = os.path.join(settings.data_home, "Tarnwell", "Quillon", "results")

                # Before any trial, by the tab.
                window.show_page("Data")
                first = self.check_data_page(window, results, f"{width}x{height}_first")

                # At the end of a series, by itself.
                window.show_page("Experiment")
                for trial in (1, 2):
                    window.hold_left_until_disc()
                    x.xdotool("mouseup", 1, "sleep", GAP, "mousedown", 3, "mouseup", 3)
                    if trial == 1:
                        window.wait_for_caption("the reaction times after trial 1",
                                                reaction_times)
                window.wait_for_page("Data")
                copied = window.copy_data()
                rows = copied_rows(copied)
                self.assertEqual([number for number, _, _ in rows], ["1", "2"],
                                 f"copied after a series of 2: {copied!r}")
                anticipations = any(float(visual) < ANTICIPATION_MS for _, visual, _ in rows)
                after = self.check_data_page(window, results, f"{width}x{height}_after_series",
                                             markers=True, hollow=anticipations)
                self.assertNotEqual(after, first, "the summary did not change with the series")
                window.close(self)

    def check_data_page(self, window, results, name, markers=False, hollow=False):
        """Wait until the plot is painted whole, save a screenshot, check where the summary,
        the plot and the file line are; returns the summary's text."""
        tree = window.wait_for_page("Data")
        plot = tree.find(None, "Reaction times per trial", showing=True)
        px, py, pw, ph = plot.extents
        legend = (px, py, pw, LEGEND_HEIGHT)
        below_legend = (px, py + LEGEND_HEIGHT, pw, ph - LEGEND_HEIGHT)
        wanted = [(legend, STIMULUS), (legend, SECOND_BUTTON)]
        if markers:
            wanted.append((below_legend, SECOND_BUTTON))
            if not hollow:
                wanted.append((below_legend, STIMULUS))
        seen = {}

        def painted():
            shot = seen["shot"] = window.x.screenshot()
            seen["missing"] = [(region, colour) for region, colour in wanted
                               if not shot.contains_colour(region, colour)]
            return not seen["missing"]

        path = self.artifact(f"screen_{name}.png")
        try:
            wait_until("the plot painted whole", painted, PAINT_TIMEOUT,
                       window.program.check_running,
                       lambda: f"no pixel of these colours in these regions: {seen['missing']}; "
                               f"screenshot {path}")
        finally:
            if "shot" in seen:
                seen["shot"].save_png(path)

        # Still answering: the page read again, after the paint.
        tree = window.wait_for_page("Data")
        client = window.x.client_geometry(window.window)
        plot = tree.find(None, "Reaction times per trial", showing=True)
        table = tree.find("table", showing=True)
        labels = tree.find_all("label", showing=True)
        file_lines = [label for label in labels if results in label.name]
        self.assertEqual(len(file_lines), 1,
                         f"{name}: no single line naming the results folder {results} among "
                         f"{[label.name for label in labels]}")
        file_line = file_lines[0]
        above_plot = [label for label in labels
                      if bottom(label) <= plot.extents[1] and overlaps_across(label, plot)]
        self.assertTrue(above_plot, f"{name}: no summary above the plot {plot.extents} among "
                                    f"{[(label.name, label.extents) for label in labels]}")
        summary = max(above_plot, key=bottom)
        self.assertTrue(summary.name.strip(), f"{name}: the summary is empty")

        for node in (summary, plot, file_line):
            self.assertTrue(inside(node.extents, client),
                            f"{name}: {node!r} at {node.extents} is not inside the client area "
                            f"{client}")
        self.assertLessEqual(bottom(plot), file_line.extents[1],
                             f"{name}: the plot {plot.extents} reaches into the file line "
                             f"{file_line.extents}")
        # The plot takes the room right of the table, down to the file line, at any size.
        room_right = client[0] + client[2] - (table.extents[0] + table.extents[2])
        self.assertGreaterEqual(plot.extents[2], room_right - 40,
                                f"{name}: the plot {plot.extents} is narrow beside the table "
                                f"{table.extents} in the client area {client}")
        self.assertGreaterEqual(plot.extents[3], 200,
                                f"{name}: the plot {plot.extents} is too low to read")
        self.assertLessEqual(file_line.extents[1] - bottom(plot), 40,
                             f"{name}: a gap between the plot {plot.extents} and the file line "
                             f"{file_line.extents}")
        return summary.name


def bottom(node):
    return node.extents[1] + node.extents[3]


def overlaps_across(node, other):
    left, _, width, _ = node.extents
    return left < other.extents[0] + other.extents[2] and other.extents[0] < left + width


def inside(box, area):
    x, y, width, height = box
    return (area[0] <= x and area[1] <= y and x + width <= area[0] + area[2]
            and y + height <= area[1] + area[3])


if __name__ == "__main__":
    main(__doc__, ScreenSizes)
