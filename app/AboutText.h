// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QStringList>

// The About page's text, one entry a line before wrapping: name and version, what the program
// measures, its maker, the date of the last update, a pointer to the maker's other product,
// and where the settings file is. When the settings could not be read at start (settingsProblem
// says why), one more line after these says so, and so does one when the results folder they name
// cannot be used (resultsFolderProblem): the lines above keep their places.
QStringList aboutLines(const QString &productVersion, const QString &settingsFile,
                       const QString &settingsProblem = QString(),
                       const QString &resultsFolderProblem = QString());
