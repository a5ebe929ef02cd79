// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QStringList>

// quillon --check-timing [--save]: checks this computer's timing as the About page's button
// does, without the main window, prints the report and exits 0 when it is sound, 1 when a line
// is a problem, 2 when the report could not be saved. --save also saves it into the results
// folder the settings name.
bool isTimingCheckCommand(const QStringList &arguments);
// Runs the check; the exit status. Needs the application object.
int runTimingCheckCommand(const QStringList &arguments);
