// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/RecordedMeasurement.h"
#include "results/TimingSummary.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What a series' rows tell of the frames that showed their circles, all from the rows' own
// figures, so a reader of the TSV can work every one out again:
//   frame interval  the median, over each two trials in a row whose frames were shown, of the time
//                   between their frames (onset + presentation_delay_ms) over the frames between
//                   them (presentation_frame); rounded to 0.001 ms
//   late            a shown frame whose presentation_delay_ms exceeds paint_ms plus the frame
//                   interval: the display showed at least one frame after the circle's paint was
//                   handed to it without the circle. Rows without paint_ms are not judged.
struct PresentationSummary {
    int trials = 0;
    int shown = 0; // those with their frame's presentation
    int discarded = 0;
    int otherClock = 0;
    int notTold = 0;
    std::optional<double> frameIntervalMs; // from two shown frames on
    TimingSpread delayMs;                  // presentation_delay_ms of the shown frames
    int judged = 0;                        // shown frames with paint_ms, once the interval is known
    int late = 0;
};

PresentationSummary summarizePresentation(const QList<RecordedMeasurement> &rows);

// The words a reader needs where the rows lack their frames; "n/a" without rows:
//   the display system does not report when frames are shown: visual times include up to one frame
//   the display system reported the frames of 8 of 10 trials: ...
QString presentationVerdict(const PresentationSummary &summary);
// What "late" means, for the records.
QString lateFrameDefinition();

// Lines for the Data page, in ms with the given decimal separator; none without rows:
//   Presentation delay (ms): median 8.1 · p95 15.9 · max 16.4
//   Frame interval 16.667 ms · late 0 of 10   ("-" for both before two frames are told)
// and the verdict in two lines, split at its colon, when not every trial's frame was shown and
// told.
QStringList presentationLines(const PresentationSummary &summary, const QString &decimalSeparator);
