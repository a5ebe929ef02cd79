// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/RecordedMeasurement.h"
#include "results/PresentationSummary.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The statistics of one of the two times. mean, median, minimum and maximum hold when n > 0;
// the sample standard deviation (n - 1 in the denominator) only when n > 1.
struct TimeStatistics {
    int n = 0;
    double mean = 0.0;
    double median = 0.0;
    std::optional<double> standardDeviation;
    double minimum = 0.0;
    double maximum = 0.0;
};

// Those of values, in any order.
TimeStatistics timeStatistics(std::vector<double> values);

// What the Data page shows beside the table, for the rows recorded so far.
struct SeriesSummary {
    TimeStatistics stimulus;
    TimeStatistics secondButton;
    int anticipations = 0;
    PresentationSummary presentation; // its lines are presentationLines'
};

SeriesSummary summarizeSeries(const QList<RecordedMeasurement> &rows);

// Short lines for the Data page, values in ms rounded to 0.001 with the given decimal separator,
// "-" where a value is undefined:
//   Stimulus (ms)
//   n 10 · mean 312.456 · median 300.5
//   SD 45.123 · min 250 · max 400
//   2nd button (ms)
//   ...
//   Anticipations (stimulus below 100 ms): 2
QStringList summaryLines(const SeriesSummary &summary, const QString &decimalSeparator);
