#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""The window answers at once while its results folder is on a network share whose server has
stopped answering, as a lab's share does when its server hangs; the answers the share owes come
once it answers again.

The share is the sshfs mount of network_share.py (as root where FUSE can be used, else the test
skips and says why), its study folder holding participant Ann01. Its server is stopped (SIGSTOP,
by its process ids) before the program starts with the study as its results folder
(`results_folder` in its settings file), so that the start-up's look at the folder finds it
stalled. While it stays stopped, the window opens, the Data page is shown and "ann01" is typed
into the Participant field, which shows it at once, unmarked. Then the server goes on (SIGCONT):
the field is marked with the study's "Ann01" (its description and the label message say so),
the file line says the next series cannot be saved as sub-ann01, and no message box came up
(the folder can be written).

Usage: test_stalled_share.py --program PATH [--artifacts DIR] [unittest options]
"""

import os

from network_share import NetworkShare
from quillon import SETTLE_TIMEOUT, MainWindow, QuillonTest, main
from xsession import SettingsFolder

CLASH = 'has "Ann01" already, which differs from "ann01" only by case'


class StalledShare(QuillonTest):
    def test_window_answers_while_the_share_stalls(self):
        with NetworkShare() as share, SettingsFolder() as settings, self.session() as x:
            os.makedirs(os.path.join(share.served, "study", "sub-Ann01", "beh"))
            settings.write("[Quillon]", f"results_folder={share.mountpoint}/study")
            share.hold()
            # A process waiting on a stalled FUSE mount cannot end, not even when killed, until
            # the share answers: the share goes on before the program is stopped, however the
            # test ends.
            with self.start(x, settings) as program:
                try:
                    self.check(share, x, program)
                finally:
                    share.release()

    def check(self, share, x, program):
        window = MainWindow(x, program).open()
        window.show_page("Data")
        node = window.tree().find("text", "Participant")
        x.xdotool("mousemove", *node.centre(), "click", 1, "type", "ann01")
        program.wait_for_tree(
            "the Participant field to show what was typed",
            lambda tree: tree.find("text", "Participant").text == "ann01", SETTLE_TIMEOUT,
            lambda tree: repr(tree.find("text", "Participant").text))
        self.assertTrue(share.held(), "the share answered before the field was read")
        self.assertNotIn(CLASH, window.tree().find("text", "Participant").description,
                         "the label was marked before the share could answer")

        share.release()
        tree = program.wait_for_tree(
            "the Participant field to be marked with the study's label",
            lambda tree: CLASH in tree.find("text", "Participant").description and tree,
            SETTLE_TIMEOUT, lambda tree: repr(tree.find("text", "Participant").description))
        labels = [label.name for label in tree.find_all("label")]
        self.assertTrue(any(name.startswith("Participant: ") and CLASH in name
                            for name in labels), labels)
        self.assertIn("\nThe next series cannot be saved as sub-ann01: the results folder has "
                      "sub-Ann01", window.file_line(tree).name)
        self.assertEqual(len(x.windows(program.pid)), 1,
                         f"a message box came up: {x.windows(program.pid)}")
        window.close(self)

if __name__ == "__main__":
    main(__doc__, StalledShare)
