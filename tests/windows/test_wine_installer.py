#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""The Windows installer under Wine, as a user without administrator rights runs it.

In a fresh Wine prefix the installer, run silently (/S), puts exactly the portable folder's files
and its uninstaller into %LOCALAPPDATA%\\Programs\\Quillon, a Start menu shortcut and an entry in
the user's list of programs. The shortcut starts the program: its window shows, a one-trial
series writes its row, and closing it writes the settings. The uninstaller, run silently and
waited for (_?=), removes what was installed, the shortcut and the entry, and leaves the user's
settings and results as they were.

Usage: test_wine_installer.py --wine WINE64 --setarch SETARCH --cmake CMAKE --prefix-script
       WinePrefix.cmake --installer SETUP.EXE [--artifacts DIR]
The portable folder is the one the installer was made from, beside it.
"""

import os
import unittest

# wine puts the X harness (tests/e2e) on the path.
from wine import SETTLE_TIMEOUT, WinePrefix, WineProgram, main, require_tools
from dataset import series_files, tsv_rows
from xsession import E2EError, XSession, wait_until

SCREEN = (1024, 768)
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quillon"
SETTINGS = ("[Quillon]", "number_of_measurements=1", "delay_for_stimulus_showup_start=200",
            "delay_for_stimulus_showup_end=300")


def files_below(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, _, names in os.walk(folder) for name in names)


class WineInstaller(unittest.TestCase):
    OPTIONS = None

    def installer(self):
        """The installer and the folder it was made from; skips where the build has not made
        them (./build.sh windows does), fails so under CI."""
        installer = self.OPTIONS.installer
        stage = installer[:-len("-setup.exe")] if installer.endswith("-setup.exe") else None
        program = self.OPTIONS.program
        reason = None
        if not os.path.isfile(installer) or stage is None or not os.path.isdir(stage):
            reason = f"no installer at {installer} and its folder beside it"
        elif program and os.path.getmtime(installer) < os.path.getmtime(program):
            reason = f"the installer {installer} is older than the program built since"
        if reason:
            reason += " (./build.sh windows makes them)"
            if os.environ.get("CI"):
                self.fail(reason)
            raise unittest.SkipTest(reason)
        return installer, stage

    def test_install_start_from_the_menu_and_uninstall(self):
        require_tools()
        installer, stage = self.installer()
        with WinePrefix(self.OPTIONS) as prefix, XSession(*SCREEN) as x:
            log = x.log_path("installer.log")
            target = os.path.join(prefix.local_appdata, "Programs", "Quillon")
            shortcut = os.path.join(prefix.appdata, "Microsoft", "Windows", "Start Menu",
                                    "Programs", "Quillon.lnk")
            prefix.run(installer, "/S", session=x)
            self.assertEqual(files_below(target), sorted(files_below(stage) + ["uninstall.exe"]),
                             f"what the installer put in {target}")
            self.assertTrue(os.path.isfile(shortcut), f"no Start menu shortcut at {shortcut}")
            entry = prefix.run("reg", "query", UNINSTALL_KEY, session=x)
            self.assertIn("uninstall.exe", entry, "the list of programs' uninstall command")

            # From the Start menu, as a user starts it: the shortcut, through the shell.
            prefix.write_settings(*SETTINGS)
            starter = prefix.start(x, "start", "/unix", shortcut, log=log)
            window = WineProgram(x).open()
            shot, _ = window.trial(0.2)
            shot.save_png(os.path.join(self.OPTIONS.artifacts, "wine_installed.png"))
            results = prefix.results_path()

            def one_row():
                files = series_files(results)
                if len(files) == 1:
                    with open(files[0], "rb") as f:
                        return len(tsv_rows(f.read())) == 1
                return False

            wait_until("the trial's row in the results file", one_row, SETTLE_TIMEOUT)
            window.close()
            wait_until("the settings written on closing",
                       lambda: b"stimulus_color=" in (prefix.read(prefix.settings_path()) or b""),
                       SETTLE_TIMEOUT)
            starter.wait(timeout=SETTLE_TIMEOUT)
            kept = {path: prefix.read(path) for path in
                    [prefix.settings_path(), *series_files(results)]}

            # _?= runs the uninstaller in place and waits for it; it cannot remove itself then,
            # which is left to its caller.
            prefix.run(os.path.join(target, "uninstall.exe"), "/S",
                       "_?=" + prefix.windows_path(target), session=x)
            self.assertIn(files_below(target) if os.path.isdir(target) else [],
                          ([], ["uninstall.exe"]), f"left in {target} by the uninstaller")
            self.assertFalse(os.path.exists(shortcut), "the Start menu shortcut is still there")
            with self.assertRaises(E2EError, msg="the uninstall entry is still there"):
                prefix.run("reg", "query", UNINSTALL_KEY, session=x)
            self.assertEqual({path: prefix.read(path) for path in kept}, kept,
                             "the settings and results after uninstalling")


if __name__ == "__main__":
    main(__doc__, WineInstaller)
