// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "core/Outcome.h"
#include "results/BidsDataset.h"
#include "results/RecorderStatus.h"

#include <QString>

#include <optional>

// Everything the Data page's file line tells of.
struct FileLineFacts {
    RecorderStatus recorder; // the writer's last word on the series' file
    bool autoSave = true;    // the Options page's switch
    QString resultsFolder;   // where the next series goes
    // Whether resultsFolder can be written, when tried; done until then.
    Outcome folderOutcome = Outcome::done();
    SeriesLabels nextLabels; // the Participant and Session fields, for the next series
    // A label of the dataset that one of nextLabels is in another case, when the check found one.
    std::optional<LabelCaseClash> labelClash;
};

// The line under the Data page: where each measurement goes (or why it cannot), what went wrong
// and what was done about it, and what changes with the next series: under which labels it is
// filed, or that it cannot be filed under them.
QString fileLineText(const FileLineFacts &facts);
