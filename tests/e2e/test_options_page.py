#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""The Options page of the real program, typed into as an experimenter does.

- A rejected value shows its message in a message box (read as the screen reader reads it);
  after OK the edit shows the value from before again and has the focus.
- Accepted values, unticked boxes and a colour picked with the mouse survive a restart through
  the settings file, which keeps the comment and the unknown key it held.
- A results folder chosen in the folder dialog is kept in the settings file and shown again at
  the next start.

Usage: test_options_page.py --program PATH [--artifacts DIR] [unittest options]
"""

import os
import re

from quillon import MainWindow, QuillonTest, main, results_folder
from xsession import E2EError, SettingsFolder, wait_until

START_EDIT = "Random delay from (ms)"
END_EDIT = "Random delay to (ms)"
NUMBER_EDIT = "Number of measurements"

CROSS_CHECK = "'from' time must be less than 'to' time"

# (edit, typed text, message); the delays are 1000 and 10000 ms and the number 30 meanwhile.
REJECTED = [
    (START_EDIT, "10000", CROSS_CHECK),
    (START_EDIT, "0", "Please enter value from 1 to 100000"),
    (START_EDIT, "", "Please enter value from 1 to 100000"),  # empty reads as 1000
    (END_EDIT, "1000", CROSS_CHECK),
    (END_EDIT, "1000001", "Please enter value from 1 to 1000000"),
    (NUMBER_EDIT, "0", "Please enter value from 1 to 1000"),
    (NUMBER_EDIT, "1001", "Please enter value from 1 to 1000"),
    (NUMBER_EDIT, "", "Please enter value from 1 to 1000"),
]
BEFORE = {START_EDIT: "1000", END_EDIT: "10000", NUMBER_EDIT: "30"}

ACCEPTED = [(START_EDIT, "250"), (END_EDIT, "1500"), (NUMBER_EDIT, "7")]
UNTICKED = ["Auto view data table after the experiment", "Show instructions",
            "Show fixation point"]
TICKED = ["Show virtual mouse buttons"]

PICKER = ("filler", "Stimulus color")  # the colour picker, a plain widget

FOLDER_LINE = "Results folder"
CHOOSE_FOLDER = "Choose results folder"
PICKER_COLOUR = re.compile(r"color ([0-9A-F]{6})$")


class OptionsPage(QuillonTest):
    def edit(self, window, name, text):
        """Click into an edit, replace its text by typing and press Enter."""
        node = window.tree().find("text", name, showing=True)
        self.x.click(*node.centre())
        # The edit takes digits, Backspace, Delete and the arrow keys only.
        self.x.key(*["Right"] * 10, *["BackSpace"] * 10)
        if text:
            self.x.type_text(text)
        self.x.key("Return")

    def picker_colour(self, tree):
        """The picker's colour as RRGGBB, from its accessible description."""
        description = tree.find(*PICKER).description
        match = PICKER_COLOUR.search(description)
        if not match:
            raise E2EError(f"no colour in the picker's description {description!r}")
        return match.group(1)

    def test_rejected_values_show_their_message_and_are_put_back(self):
        with self.session() as x, self.start(x) as program:
            self.x = x
            window = MainWindow(x, program).open()
            window.show_page("Options")
            for name, typed, message in REJECTED:
                with self.subTest(edit=name, typed=typed):
                    self.edit(window, name, typed)
                    alert = program.wait_for_tree(
                        f"a message box after {typed!r} in {name!r}",
                        lambda tree: tree.find("alert"))
                    texts = [label.name for label in alert.find_all("label")]
                    self.assertIn(message, texts, f"the message box for {typed!r} in {name!r}")
                    self.x.click(*alert.find("push button", "OK").centre())

                    def restored(tree):
                        if tree.find_all("alert"):
                            return None
                        node = tree.find("text", name)
                        return node if node.text == BEFORE[name] else None

                    edit = program.wait_for_tree(
                        f"{name!r} to show {BEFORE[name]!r} again after OK", restored,
                        seen=lambda tree: f"alerts {tree.find_all('alert')}, edit text "
                                          f"{tree.find('text', name).text!r}")
                    self.assertIn("focused", edit.states,
                                  f"the focus is not back in {name!r} after OK")
            window.close(self)

    def test_accepted_values_boxes_and_colour_survive_a_restart(self):
        with SettingsFolder() as settings, self.session() as x:
            self.x = x
            settings.write("; Quillon settings for booth 2", "[Quillon]",
                           "; checked by the lab manager", "booth=2",
                           "number_of_measurements=30")
            with self.start(x, settings) as program:
                window = MainWindow(x, program).open()
                window.show_page("Options")
                for name, text in ACCEPTED:
                    self.edit(window, name, text)
                for name in UNTICKED + TICKED:
                    self.x.click(*window.tree().find("check box", name).centre())
                # A hue near the strip's top, then a point in the middle of the field.
                picker = window.tree().find(*PICKER)
                left, top, width, height = picker.extents
                self.x.click(left + width - 12, top + height // 4)
                self.x.click(left + width // 3, top + height // 2)

                def all_set(tree):
                    if tree.find_all("alert"):
                        raise AssertionError(f"an accepted value was rejected: "
                                             f"{[n.name for n in tree.find('alert').walk()]}")
                    texts = all(tree.find("text", name).text == text for name, text in ACCEPTED)
                    boxes = (all("checked" not in tree.find("check box", name).states
                                 for name in UNTICKED)
                             and all("checked" in tree.find("check box", name).states
                                     for name in TICKED))
                    colour = self.picker_colour(tree)
                    return colour if texts and boxes and colour != "FFFFFF" else None

                colour = program.wait_for_tree(
                    "the values, the boxes and a new colour on the Options page", all_set,
                    seen=lambda tree: f"edits {[(n.name, n.text) for n in tree.find_all('text')]}"
                                      f", boxes {[(n.name, 'checked' in n.states) for n in tree.find_all('check box')]}"
                                      f", picker {tree.find(*PICKER).description!r}")
                window.close(self)

            red, green, blue = (int(colour[i:i + 2], 16) for i in (0, 2, 4))
            # Kept in place: the comments and the unknown key; an empty line goes before a
            # section line that does not open the file.
            expected = ("; Quillon settings for booth 2\r\n\r\n[Quillon]\r\n"
                        "; checked by the lab manager\r\nbooth=2\r\n"
                        "number_of_measurements=7\r\n"
                        "delay_for_stimulus_showup_start=250\r\n"
                        "delay_for_stimulus_showup_end=1500\r\n"
                        "show_instructions=0\r\nshow_fixation_point=0\r\n"
                        "auto_view_data_table=0\r\nshow_virtual_mouse_buttons=1\r\n"
                        f"stimulus_color={red + 256 * green + 65536 * blue}\r\n").encode()
            saved = settings.read()
            self.assertEqual(saved, expected, "the settings file after the first run")

            # The next start shows the same values and acts on them.
            with self.start(x, settings) as program:
                window = MainWindow(x, program).open()
                tree = window.tree()
                panel = window.panel_node(tree)
                self.assertFalse(panel.find("label").showing, "the instructions are shown")
                images = [node.showing for node in panel.find_all("image")]
                # Stacked as created: left button, right button, circle, fixation point.
                self.assertEqual(images, [True, True, False, False],
                                 "virtual buttons shown, circle and fixation point hidden")
                tree = window.show_page("Options")
                self.assertEqual([(name, tree.find("text", name).text) for name, _ in ACCEPTED],
                                 ACCEPTED)
                self.assertEqual({name: "checked" in tree.find("check box", name).states
                                  for name in UNTICKED + TICKED},
                                 {**{name: False for name in UNTICKED},
                                  **{name: True for name in TICKED}})
                self.assertEqual(self.picker_colour(tree), colour)
                window.close(self)
            self.assertEqual(settings.read(), saved,
                             "a run that changed nothing changed the settings file")

    def test_chosen_results_folder_survives_a_restart(self):
        with SettingsFolder() as settings, self.session() as x:
            self.x = x
            chosen = os.path.join(settings.data_home, "booth 2")
            os.mkdir(chosen)

            def folder_line(tree):
                return tree.find("text", FOLDER_LINE).text

            with self.start(x, settings) as program:
                window = MainWindow(x, program).open()
                tree = window.show_page("Options")
                self.assertEqual(folder_line(tree), results_folder(settings.data_home))
                self.x.click(*tree.find("push button", CHOOSE_FOLDER).centre())
                program.wait_for_tree("the folder dialog", lambda tree: tree.find_all("dialog"))
                # Typed into the dialog's name field, which has the focus, over what it holds.
                self.x.key("ctrl+a")
                self.x.type_text(chosen)
                self.x.key("Return")
                program.wait_for_tree(
                    "the chosen folder on the Options page, the dialog gone",
                    lambda tree: not tree.find_all("dialog") and folder_line(tree) == chosen,
                    seen=lambda tree: f"dialogs {len(tree.find_all('dialog'))}, alerts "
                                      f"{[n.name for n in tree.find_all('alert')]}, folder "
                                      f"{folder_line(tree)!r}")
                window.close(self)
            self.assertIn(f"\r\nresults_folder={chosen}\r\n".encode(), settings.read())

            with self.start(x, settings) as program:
                window = MainWindow(x, program).open()
                self.assertEqual(folder_line(window.show_page("Options")), chosen)
                window.close(self)


if __name__ == "__main__":
    main(__doc__, OptionsPage)
