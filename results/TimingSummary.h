// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/TimingRecord.h"

#include <QString>
#include <QStringList>

#include <vector>

// What a series' timing evidence comes to, and whether it is sound. The limits are those the
// README gives:
//   the 20 ms timer's ticks   at most 10 ms late, and at most 2 ms at the 95th percentile
//   the circle's paint time   at most 20 ms, and at most 10 ms at the 95th percentile
// A late tick means the program's thread did not run when it was due: input waiting meanwhile
// is timed late too. The paint time lies inside every visual reaction time.
struct TimingSpread {
    int n = 0; // the other figures hold only when n > 0
    double median = 0.0;
    double p95 = 0.0; // the nearest rank
    double maximum = 0.0;
};

// Median, p95 and maximum of values.
TimingSpread timingSpread(std::vector<double> values);

struct TimingSummary {
    TimingSpread timerLatenessMs;
    TimingSpread paintMs; // over the trials whose paint was timed
    // Empty when every figure is within its limit; else one plain sentence for each that is not.
    QStringList doubts;
    bool judged() const { return timerLatenessMs.n > 0 || paintMs.n > 0; }
};

constexpr double soundTickLatenessMaxMs = 10.0;
constexpr double soundTickLatenessP95Ms = 2.0;
constexpr double soundPaintMaxMs = 20.0;
constexpr double soundPaintP95Ms = 10.0;

TimingSummary summarizeTiming(const TimingRecord &record);

// "sound", "doubtful" or "n/a" (nothing timed yet).
QString timingVerdict(const TimingSummary &summary);

// Lines for the Data page, in ms with the given decimal separator, "-" where nothing was timed:
//   Timer lateness (ms): median 0.052 · p95 0.31 · max 1.2
//   Paint (ms): median 1.5 · p95 2.25 · max 3
//   Timing: sound
// or, when a figure is beyond its limit, "Timing doubtful:" and a line for each reason.
QStringList timingLines(const TimingSummary &summary, const QString &decimalSeparator);
