#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""The real program on GNOME's compositor: mutter, headless, natively (Qt's Wayland plugin).

The tests of test_wayland.py on mutter instead of sway: a series of three trials, its rows on the
Data page, on the clipboard (wl-paste) and in the TSV, its sidecar naming the display server as
"Wayland (mutter)", the window closed by mutter's own Alt+F4 with the settings written; and, as
root, the window's thread and Qt's Wayland threads raised while the series is armed. The input
comes through mutter's remote desktop (D-Bus). Bare mutter gives a client no screenshot (GNOME
Shell adds that service; the screen cast stream would need a PipeWire consumer of the test's), so
here the disc is seen in the accessibility tree (its image shown at its size) rather than on the
screen, and no picture of the Data page is kept: nothing on mutter checks pixels.

Where mutter, PipeWire, wl-clipboard or Debian's python3-dbus is missing the tests skip and say
why (under CI, where ./build.sh installs them, they fail instead).

Usage: test_mutter.py --program PATH [--artifacts DIR] [unittest options]
"""

import test_wayland
from quillon import main
from wlsession import MutterSession


class MutterSeries(test_wayland.WaylandSeries):
    """Natively on mutter, as on a GNOME desktop."""

    SESSION = MutterSession
    DISPLAY_SERVER = "Wayland (mutter)"
    SCREENSHOTS = False

    def session(self):
        return MutterSession(*self.SCREEN, accessibility=True)


if __name__ == "__main__":
    main(__doc__, MutterSeries)
