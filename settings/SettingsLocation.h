// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "core/Outcome.h"

#include <QString>

// Where the settings file lives: the per-user configuration root, then the maker's and the
// product's folders, then "Quillon.ini". On Linux the root is $XDG_CONFIG_HOME or ~/.config, on
// Windows the local application-data folder.
struct SettingsLocation {
    QString folder; // with a trailing separator, in the platform's notation
    QString file;   // the full path; empty when the folder could not be created
    // Whether the folder was created, and why not, for the user.
    Outcome made = Outcome::done();
};

// configRoot is the per-user configuration root; when the platform has none, the caller passes
// an empty text and the executable folder's parent is used instead. The folder and any missing
// parent are created as the user's alone: the settings say how a lab runs its subjects.
SettingsLocation locateSettings(const QString &configRoot, const QString &executableFolder);

// The location for this user and this executable, creating the folder.
SettingsLocation locateSettings();
