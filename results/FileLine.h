// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "results/BidsDataset.h"
#include "results/RecorderStatus.h"

#include <QString>

// Everything the Data page's file line tells of.
struct FileLineFacts {
    RecorderStatus recorder; // the writer's last word on the series' file
    bool autoSave = true;    // the Options page's switch
    QString resultsFolder;   // where the next series goes
    QString folderProblem;   // why resultsFolder cannot be written, when tried; else empty
    SeriesLabels nextLabels; // the Participant and Session fields, for the next series
};

// The line under the Data page: where each measurement goes (or why it cannot), what went wrong
// and what was done about it, and what changes with the next series.
QString fileLineText(const FileLineFacts &facts);
