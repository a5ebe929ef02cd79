// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/AboutText.h"

// Builds the About page's text as a list with one string per line, where an empty string stands
// for a blank line. The fixed block comes first, with the version appended to its first entry and
// the settings file's path as its last, and up to two notices follow it. An empty problem string
// adds no line, so the list has 18 entries with no problem, 19 with one and 20 with both.
QStringList aboutLines(const QString &productVersion, const QString &settingsFile,
                       const QString &settingsProblem, const QString &resultsFolderProblem) {
    QStringList lines{
        QStringLiteral("Quillon v. ") + productVersion,
        QString(),
        QStringLiteral("A tool for psychophysics laboratory experiments."),
        QStringLiteral("Measures reaction time between:"),
        QStringLiteral(" 1) appearance of visual stimulus and the release of the first button;"),
        QStringLiteral(" 2) the release of the first button and pressing of the second button."),
        QString(),
        QString(),
        QStringLiteral("\"Quillon\" is free open-source cross-platform software made by Tarnwell."),
        QStringLiteral("https://tarnwell.example/"),
        QString(),
        QStringLiteral("Last updated: 2021-06-23"),
        QString(),
        QStringLiteral(
            "Please check out official \"Orvelle\" site which is available at the address:"),
        QStringLiteral("https://orvelle.example/"),
        QString(),
        QStringLiteral("INI file location:"),
        settingsFile,
    };
    if (!settingsProblem.isEmpty())
        lines << QStringLiteral("The settings could not be read, so the defaults are used and "
                                "nothing is saved: %1.")
                     .arg(settingsProblem);
    // Comes after the settings notice when both apply, so its index is 18 or 19.
    if (!resultsFolderProblem.isEmpty())
        lines << QStringLiteral("The results folder the settings name cannot be used, so "
                                "measurements are not saved until another is chosen on the "
                                "Options page: %1.")
                     .arg(resultsFolderProblem);
    return lines;
}
