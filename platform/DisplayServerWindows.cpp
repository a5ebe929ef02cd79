// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/DisplayServer.h"

// Windows has one display server, which Qt's platform plugin names.
DisplayServerClues displayServerClues(const QString &platformName) {
    DisplayServerClues clues;
    clues.platformName = platformName;
    return clues;
}
