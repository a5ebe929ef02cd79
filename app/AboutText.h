#pragma once

#include <QStringList>

// The About page's text, one entry a line before wrapping: name and version, what the program
// measures, its maker, the date of the last update, a pointer to the maker's other product,
// and where the settings file is.
QStringList aboutLines(const QString &productVersion, const QString &settingsFile);
