#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""What the subject sees on the real program's Experiment page, pixel by pixel in screenshots.

With a red stimulus (stimulus_color=255) and the virtual buttons shown, from the settings file:
- while the left button is held past the delay, a red disc 200 pixels across lies where the
  layout puts it: centred by the window's client size (not the panel's), from the panel's
  corner; the white fixation point, 10 pixels across, lies over its middle;
- the white virtual buttons are capsules of 66 x 120 at rest, placed by the same rule; held down
  with the mouse, each grows to 86 x 156 about its centre, and back on release.
At 200 % scaling (QT_SCALE_FACTOR=2) the disc covers 400 x 400 screen pixels with a rim as sharp
as at 100 %: drawn with the screen's pixels, not a 200-pixel picture enlarged and blurred.

Usage: test_stimulus_picture.py --program PATH [--artifacts DIR] [unittest options]
Screenshots: DIR/stimulus.png (disc shown), DIR/virtual_button_held.png,
DIR/stimulus_200_percent.png.
"""

import math
import os
from unittest import mock

from quillon import (BUTTON, DISC, FIXATION_POINT, HELD_BUTTON, SETTLE_TIMEOUT, STIMULUS_TIMEOUT,
                     MainWindow, QuillonTest, main)
from xsession import SettingsFolder, wait_until

RED = (255, 0, 0)
TOLERANCE = 1  # pixels, for the anti-aliased edges


def is_reddish(rgb):
    return rgb[0] >= 128 and rgb[1] <= 60 and rgb[2] <= 60


def is_whitish(rgb):
    return min(rgb) >= 128


def is_lit(rgb):
    return max(rgb) > 40


def near(found, expected):
    return found is not None and all(abs(a - b) <= TOLERANCE for a, b in zip(found, expected))


def is_red_rim(rgb):
    """Red on black in part: an anti-aliased pixel of the red disc's rim."""
    return 0 < rgb[0] < 255 and rgb[1] <= 2 and rgb[2] <= 2


def count(shot, region, wanted):
    left, top, width, height = region
    return sum(1 for y in range(top, top + height) for x in range(left, left + width)
               if wanted(shot.pixel(x, y)))


def grown(box, by):
    left, top, width, height = box
    return left - by, top - by, width + 2 * by, height + 2 * by


class StimulusPicture(QuillonTest):
    SCREEN = (1280, 1024)  # tall enough that the disc and the held buttons do not overlap

    def assert_box(self, found, expected, what, hint=""):
        self.assertTrue(near(found, expected), f"{what}: found (left, top, width, height) "
                                               f"{found}, expected {expected}{hint}")

    def test_disc_fixation_point_and_virtual_buttons(self):
        with SettingsFolder() as settings, self.session() as x:
            settings.write("[Quillon]", "stimulus_color=255", "show_virtual_mouse_buttons=1",
                           "delay_for_stimulus_showup_start=300",
                           "delay_for_stimulus_showup_end=600")
            with self.start(x, settings) as program:
                window = MainWindow(x, program).open()
                rest = {side: window.button_rest_box(side) for side in ("left", "right")}

                found = {}

                def buttons_at_rest():
                    shot = x.screenshot()
                    found.update({side: shot.bounding_box(grown(box, 25), is_lit)
                                  for side, box in rest.items()})
                    return all(near(found[side], rest[side]) for side in rest)

                wait_until(f"both virtual buttons at rest, at (left, top, width, height) {rest}",
                           buttons_at_rest, 30, program.check_running,
                           lambda: f"{found} (placed by the window's client size "
                                   f"{window.client[2:]} from the panel's corner "
                                   f"{window.panel[:2]})")

                # The disc, while the left button is held past the delay.
                shot = window.hold_left_until_disc(RED).screenshot
                shot.save_png(self.artifact("stimulus.png"))
                left, top = window.centred(DISC)
                px, py, pw, ph = window.panel
                panel_centred = (px + (pw - DISC) // 2, py + (ph - DISC) // 2)
                self.assert_box(shot.bounding_box(grown((left, top, DISC, DISC), 40), is_reddish),
                                (left, top, DISC, DISC), "the red disc",
                                f" (centred by the window's client size {window.client[2:]}; "
                                f"centred on the panel it would be at {panel_centred})")
                cx, cy = window.disc_centre()
                self.assertEqual(shot.pixel(cx + 50, cy), RED, "the disc's colour inside it")
                self.assertEqual(shot.pixel(cx + 50, cy - 50), RED, "the disc's colour inside it")
                point = (*window.centred(FIXATION_POINT), FIXATION_POINT, FIXATION_POINT)
                self.assert_box(shot.bounding_box((left, top, DISC, DISC), is_whitish), point,
                                "the white fixation point over the disc")
                self.assertTrue(min(shot.pixel(cx, cy)) >= 240,
                                f"the fixation point's middle is {shot.pixel(cx, cy)}, not white")
                x.release(1)
                wait_until("the disc to go at the release", window.disc_absent, 30,
                           program.check_running)

                # Each virtual button grows while held and shrinks back on release.
                for side, box in rest.items():
                    centre = (box[0] + BUTTON[0] // 2, box[1] + BUTTON[1] // 2)
                    held = (centre[0] - HELD_BUTTON[0] // 2, centre[1] - HELD_BUTTON[1] // 2,
                            *HELD_BUTTON)
                    for pressed, expected in ((True, held), (False, box)):
                        if pressed:
                            x.press(*centre)
                        else:
                            x.release(1)
                        seen = {}

                        def placed():
                            shot = seen["shot"] = x.screenshot()
                            found = seen["box"] = shot.bounding_box(grown(box, 25), is_lit)
                            return near(found, expected)

                        what = f"the {side} virtual button {'held' if pressed else 'released'}"
                        wait_until(f"{what} at {expected}", placed, 30, program.check_running,
                                   lambda: f"(left, top, width, height) {seen['box']}")
                        if pressed and side == "left":
                            seen["shot"].save_png(self.artifact("virtual_button_held.png"))
                window.close(self)

    def test_disc_is_sharp_at_200_percent(self):
        # The accessibility tree gives logical coordinates at this scale, the screenshot device
        # pixels: the disc is looked for around the middle of the client area instead.
        with mock.patch.dict(os.environ, QT_SCALE_FACTOR="2"), SettingsFolder() as settings, \
                self.session() as x:
            settings.write("[Quillon]", "stimulus_color=255", "show_fixation_point=0",
                           "delay_for_stimulus_showup_start=300",
                           "delay_for_stimulus_showup_end=600")
            with self.start(x, settings) as program:
                window = x.find_window("Quillon", program.pid, program.check_running)
                wait_until("a maximised window",
                           lambda: {"_NET_WM_STATE_MAXIMIZED_VERT",
                                    "_NET_WM_STATE_MAXIMIZED_HORZ"} <= x.window_state(window),
                           SETTLE_TIMEOUT, program.check_running)
                left, top, width, height = x.client_geometry(window)
                size = 2 * DISC
                middle = (left + (width - size) // 2 - 100, top + (height - size) // 2 - 100,
                          size + 200, size + 200)
                # The black panel's bottom left corner: clear of the caption and the disc.
                x.press(left + 40, top + height - 40)
                seen = {}

                def disc_shown():
                    shot = seen["shot"] = x.screenshot()
                    box = seen["box"] = shot.bounding_box(middle, is_reddish)
                    return box is not None and box[2] >= size - 2

                wait_until("the red disc", disc_shown, STIMULUS_TIMEOUT, program.check_running,
                           lambda: f"red (left, top, width, height) {seen.get('box')}")
                shot = seen["shot"]
                shot.save_png(self.artifact("stimulus_200_percent.png"))
                x.release(1)
                self.assert_box(seen["box"], (*seen["box"][:2], size, size),
                                "the disc at 200 % (200 logical pixels across)")
                # A rim drawn with the screen's pixels is about one pixel wide, as long as the
                # circle; a 1x picture enlarged twice is three to four pixels wide.
                rim = count(shot, grown(seen["box"], 2), is_red_rim)
                perimeter = math.pi * size
                self.assertLess(rim, 2 * perimeter,
                                f"{rim} partly red pixels on the rim of a disc "
                                f"{size} pixels across: blurred, not drawn at 200 %")
                x.close_window(window)
                code = program.wait_for_exit()
                self.assertEqual(code, 0, f"exit code {code} after the window was closed")


if __name__ == "__main__":
    main(__doc__, StimulusPicture)
