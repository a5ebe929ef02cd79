#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""The About page of the real program: its lines, the last one the settings file's full path,
which is where the program then really saves its settings.

Usage: test_about_page.py --program PATH [--artifacts DIR] [unittest options]
"""

from quillon import MainWindow, QuillonTest, main

EMPTY_LINES = (2, 7, 8, 11, 13, 16)
FIXED_LINES = {
    1: "Quillon v. 2.0",
    3: "A tool for psychophysics laboratory experiments.",
    4: "Measures reaction time between:",
    5: " 1) appearance of visual stimulus and the release of the first button;",
    6: " 2) the release of the first button and pressing of the second button.",
    12: "Last updated: 2021-06-23",
    14: "Please check out official \"Orvelle\" site which is available at the address:",
    17: "INI file location:",
}


class AboutPage(QuillonTest):
    def test_lines_end_with_the_settings_path(self):
        with self.session() as x, self.start(x) as program:
            window = MainWindow(x, program).open()
            tree = window.show_page("About")
            memo = [node for node in tree.find_all("text", showing=True) if node.text]
            self.assertEqual(len(memo), 1, f"one text on the About page, found {memo}")
            lines = memo[0].text.split("\n")
            self.assertEqual(len(lines), 18, f"the About text: {lines}")
            numbered = dict(enumerate(lines, start=1))
            self.assertEqual({n: numbered[n] for n in EMPTY_LINES},
                             {n: "" for n in EMPTY_LINES})
            self.assertEqual({n: numbered[n] for n in FIXED_LINES}, FIXED_LINES)
            self.assertIn('"Quillon"', numbered[9], "line 9 presents the product by its name")
            for n in (10, 15):
                self.assertRegex(numbered[n], r"^https?://\S+$", f"line {n} is a web address")
            self.assertEqual(numbered[18], program.settings.path)

            self.assertIsNone(program.settings.read(), "a settings file before the first close")
            window.close(self)
            self.assertIsNotNone(program.settings.read(),
                                 f"no settings file at {numbered[18]}, the path the About page "
                                 f"shows, after the first close")


if __name__ == "__main__":
    main(__doc__, AboutPage)
