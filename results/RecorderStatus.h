// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "core/Outcome.h"
#include "results/BidsDataset.h"

#include <QString>

// What the recorder had to say after the last step it finished (see SeriesRecorder): what the
// Data page tells of the series' file.
struct RecorderStatus {
    QString folder;   // the dataset the series is (or was last) written to
    QString filePath; // see SeriesRecorder
    Outcome rowsOutcome = Outcome::done();
    QString abandonedFile;
    bool abandonedFileVanished = false;
    Outcome datasetOutcome = Outcome::done();
    SeriesLabels labels;
    bool seriesStarted = false;
    bool allRowsSaved = true;
    int savedRows = 0; // the series' first rows, on disk (SeriesRecorder::savedRows)
    int series = 0;    // the series it tells of: the writer's count of startNewSeries before it
};
