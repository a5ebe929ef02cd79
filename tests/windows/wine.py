# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""The Windows program under Wine on a virtual X display, for the end-to-end tests of the Windows
build.

WinePrefix makes a fresh Wine prefix in a temporary folder (by WinePrefix.cmake, as the unit
tests' prefix is made, but with the user's own local application-data folder, where a user's
settings and results go) and, when its `with` block ends, stops every Wine process of the prefix
(wineserver -k) and removes it. WineProgram finds and drives the program's window. Nothing can be
read through the accessibility tree under Wine: the stimulus is seen in screenshots, texts are
copied to the clipboard (Wine hands the Windows clipboard to X's), and the rows are read from the
files.
"""

import argparse
import getpass
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from xsession import E2EError, wait_until  # noqa: E402

# Bounds on waiting, in seconds: Wine starts slowly on a busy machine.
PREFIX_TIMEOUT = 120.0
WINDOW_TIMEOUT = 60.0
SETTLE_TIMEOUT = 30.0
STIMULUS_TIMEOUT = 30.0
COMMAND_TIMEOUT = 120.0

WHITE = (255, 255, 255)
CLOCK_RATE = 500e-6  # the most time synchronisation slews CLOCK_MONOTONIC
LAST_DIGIT = 0.001  # ms, the recorded times' rounding
FIXATION_SEARCH = 40  # half the side of the square around the window's middle searched for it


def is_near(rgb, colour, tolerance=8):
    return all(abs(a - b) <= tolerance for a, b in zip(rgb, colour))


class WinePrefix:
    """A fresh Wine prefix of its own, made when the `with` block starts."""

    def __init__(self, options):
        self.options = options
        self.wine = options.wine
        self.wineserver = os.path.join(os.path.dirname(self.wine), "wineserver")
        self._dir = None

    def __enter__(self):
        self._dir = tempfile.TemporaryDirectory(prefix="quillon-wine-")
        self.path = os.path.join(self._dir.name, "prefix")
        try:
            subprocess.run([self.options.cmake, f"-DSETARCH={self.options.setarch}",
                            f"-DWINE={self.wine}", f"-DWINEPREFIX={self.path}",
                            "-DUSER_LOCAL_APPDATA=ON", "-P", self.options.prefix_script],
                           check=True, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=PREFIX_TIMEOUT)
        except subprocess.CalledProcessError as error:
            self.__exit__(None, None, None)
            raise E2EError(f"making the Wine prefix failed:\n{error.stdout.decode()}"
                           f"{error.stderr.decode()}") from None
        except BaseException:
            self.__exit__(None, None, None)
            raise
        user = os.path.join(self.path, "drive_c", "users", getpass.getuser())
        self.local_appdata = os.path.join(user, "AppData", "Local")
        self.appdata = os.path.join(user, "AppData", "Roaming")
        return self

    def __exit__(self, *exc):
        try:
            if os.path.isdir(self.path):
                subprocess.run([self.wineserver, "-k"], env=self.env(), check=False,
                               stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=COMMAND_TIMEOUT)
                subprocess.run([self.wineserver, "-w"], env=self.env(), check=False,
                               stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=COMMAND_TIMEOUT)
        finally:
            self._dir.cleanup()
        return False

    def env(self, base=None, **more):
        """The environment of a Wine process in this prefix (on base's display, if given)."""
        env = dict(os.environ if base is None else base, WINEPREFIX=self.path,
                   WINEDEBUG="fixme-all", WINEDLLOVERRIDES="mscoree,mshtml=", **more)
        if base is None:
            env.pop("DISPLAY", None)
        # Only the program from the build tree finds its DLLs elsewhere: an installed one must
        # bring its own.
        if "WINEPATH" not in more:
            env.pop("WINEPATH", None)
        return env

    def command(self, *arguments):
        # Without address space randomisation, as the unit tests run (tests/CMakeLists.txt).
        return [self.options.setarch, "x86_64", "-R", self.wine, *arguments]

    def run(self, *arguments, session=None):
        """Run a Windows command to its end; returns its standard output."""
        result = subprocess.run(self.command(*arguments),
                                env=self.env(session.env if session else None),
                                stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=COMMAND_TIMEOUT)
        if result.returncode != 0:
            raise E2EError(f"wine {' '.join(arguments)} failed ({result.returncode}):\n"
                           f"{result.stdout.decode(errors='replace')}"
                           f"{result.stderr.decode(errors='replace')}")
        return result.stdout.decode(errors="replace")

    def start(self, session, *arguments, log, **more_env):
        """Start a Windows program on the session's display; it is stopped with the session."""
        out = open(log, "ab")
        try:
            return session.start(self.command(*arguments), env=self.env(session.env, **more_env),
                                 stdout=out, stderr=subprocess.STDOUT)
        finally:
            out.close()

    def windows_path(self, path):
        """The path inside the prefix's C: drive as Windows writes it."""
        relative = os.path.relpath(path, os.path.join(self.path, "drive_c"))
        return "C:\\" + relative.replace("/", "\\")

    def settings_path(self):
        return os.path.join(self.local_appdata, "Tarnwell", "Quillon", "Quillon.ini")

    def results_path(self):
        return os.path.join(self.local_appdata, "Tarnwell", "Quillon", "results")

    def write_settings(self, *lines):
        """A settings file of these lines, each ended by CR LF, where the program looks."""
        os.makedirs(os.path.dirname(self.settings_path()), exist_ok=True)
        with open(self.settings_path(), "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode())

    def read(self, path):
        try:
            with open(path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None


class WineProgram:
    """The program's window on the display, as a user sees it: found by its title, as Wine gives
    Windows processes X windows of their own (whose _NET_WM_PID is Wine's process, not ours when
    a shortcut starts it)."""

    def __init__(self, session, is_alive=None):
        self.x = session
        self.is_alive = is_alive
        self.window = None
        self.client = None

    def listing(self):
        text = self.x.run("wmctrl", "-l", check=False).decode(errors="replace")
        return [fields[0] for fields in (line.split(None, 3) for line in text.splitlines())
                if len(fields) == 4 and fields[3] == "Quillon"]

    def open(self):
        """Wait for the maximised window and its Experiment page's fixation point."""
        self.window = wait_until('a window titled "Quillon"', lambda: (self.listing() or [None])[0],
                                 WINDOW_TIMEOUT, self.is_alive)

        def maximised():
            return self.x.is_maximised(self.window)[0]

        wait_until("a maximised window", maximised, SETTLE_TIMEOUT, self.is_alive,
                   lambda: self.x.is_maximised(self.window)[1])
        seen = {}

        def fixation_point():
            self.client = self.x.client_geometry(self.window)
            seen["shot"] = shot = self.x.screenshot()
            return self.find_fixation_point(shot)

        self.centre = wait_until("the fixation point in the middle of the window",
                                 fixation_point, SETTLE_TIMEOUT, self.is_alive,
                                 lambda: f"client area {self.client}")
        return self

    def find_fixation_point(self, shot):
        """The middle of the white fixation point near the middle of the client area, which is
        the stimulus disc's middle too; None while it is not there."""
        x, y, width, height = self.client
        cx, cy = x + width // 2, y + height // 2
        box = shot.bounding_box((cx - FIXATION_SEARCH, cy - FIXATION_SEARCH,
                                 2 * FIXATION_SEARCH, 2 * FIXATION_SEARCH),
                                lambda rgb: is_near(rgb, WHITE))
        if box is None or not (6 <= box[2] <= 14 and 6 <= box[3] <= 14):
            return None
        return box[0] + box[2] // 2, box[1] + box[3] // 2

    def quiet_spot(self):
        """A place on the black panel clear of the instructions, the disc and the buttons."""
        x, y, width, height = self.client
        return x + 40, y + height - 40

    def disc_probes(self):
        """Points well inside the 200-pixel disc and clear of the fixation point."""
        cx, cy = self.centre
        return [(cx + 60, cy), (cx - 60, cy), (cx, cy + 60), (cx, cy - 60)]

    def wait_for_disc(self):
        """Screenshots until one shows the disc. Returns it, with when the disc came on as far as
        they tell, on the monotonic clock: after the start of the last screenshot without it,
        before the end of the first one with it."""
        previous_start = time.monotonic()
        deadline = previous_start + STIMULUS_TIMEOUT
        while True:
            if self.is_alive is not None:
                self.is_alive()
            start = time.monotonic()
            shot = self.x.screenshot()
            end = time.monotonic()
            if all(is_near(shot.pixel(*p), WHITE) for p in self.disc_probes()):
                return shot, previous_start, end
            if end > deadline:
                raise E2EError(f"no disc on screen {STIMULUS_TIMEOUT:.0f} s after the left "
                               f"press; at {self.disc_probes()} the screen shows "
                               f"{[shot.pixel(*p) for p in self.disc_probes()]}")
            previous_start = start

    def trial(self, gap):
        """One trial: hold left until the disc shows, release and wait until the disc is gone,
        wait gap seconds, press right. Returns the screenshot that showed the disc and a function
        that, given when the test saw the trial's times, gives the least and the most each may be
        in ms (visual, then second button): see times_within."""
        pressed = time.monotonic()
        self.x.press(*self.quiet_spot(), button=1)
        shot, _, seen_by = self.wait_for_disc()
        released = time.monotonic()
        self.x.release(1)
        wait_until("the disc gone after the left release",
                   lambda: not any(is_near(self.x.screenshot().pixel(*p), WHITE)
                                   for p in self.disc_probes()),
                   STIMULUS_TIMEOUT, self.is_alive)
        release_handled = time.monotonic()
        time.sleep(gap)
        right_pressed = time.monotonic()
        self.x.xdotool("mousedown", 3, "mouseup", 3)

        def times_within(answered):
            # The visual time runs from the onset (after the left press, before the disc was
            # seen) to the release handled (after it was sent, before the disc was seen gone);
            # the second-button time from there to the right press handled (after it was sent,
            # before the times were seen).
            return times_bounds((released - seen_by, release_handled - pressed),
                                (right_pressed - release_handled, answered - released))

        return shot, times_within

    def close(self):
        """Close the window like the title bar's X and wait until it is gone."""
        self.x.close_window(self.window)
        wait_until("the window to go", lambda: self.window not in self.listing(),
                   SETTLE_TIMEOUT)


def times_bounds(*bounds):
    """Bounds in seconds of the test's monotonic clock as bounds in ms of the program's: Wine
    counts on CLOCK_MONOTONIC_RAW, which time synchronisation does not slew, where this test
    counts on CLOCK_MONOTONIC, which it may slew by up to 500 ppm; and the times' last digit."""
    return [(low * 1000 * (1 - CLOCK_RATE) - LAST_DIGIT, high * 1000 * (1 + CLOCK_RATE)
             + LAST_DIGIT) for low, high in bounds]


def options_and_argv(doc):
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("--wine", required=True, help="Wine's loader, wine64")
    parser.add_argument("--setarch", required=True)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--prefix-script", required=True, help="WinePrefix.cmake")
    parser.add_argument("--artifacts", default=".", help="folder for screenshots")
    parser.add_argument("--program", help="the built quillon.exe")
    parser.add_argument("--installer", help="the installer made from the build")
    options, rest = parser.parse_known_args()
    os.makedirs(options.artifacts, exist_ok=True)
    return options, [sys.argv[0], *rest]


def main(doc, test_case):
    test_case.OPTIONS, argv = options_and_argv(doc)
    unittest.main(module=sys.modules[test_case.__module__], argv=argv, verbosity=2)


def require_tools():
    missing = [tool for tool in ("Xvfb", "openbox", "wmctrl", "xwd", "xdotool", "xclip")
               if shutil.which(tool) is None]
    if missing:
        raise E2EError(f"missing tools: {', '.join(missing)} (./build.sh test installs them)")
