// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/SeriesSummary.h"

#include "experiment/TimeText.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The separator between values is a middle dot: a comma would read as a decimal comma.
void appendLines(QStringList &lines, const QString &title, const TimeStatistics &time,
                 const QString &decimalSeparator) {
    const QString none = QStringLiteral("-");
    const auto value = [&](double ms) {
        // With n 0 the struct still holds its 0.0 defaults, which would read as measured times;
        // the dash replaces mean, median, minimum and maximum alike.
        return time.n > 0 ? formatRoundedTime(ms, decimalSeparator) : none;
    };
    // Tested by itself, since a single time has a mean but no deviation: n 1 shows a dash here and
    // figures everywhere else.
    const QString sd = time.standardDeviation
                           ? formatRoundedTime(*time.standardDeviation, decimalSeparator)
                           : none;
    lines << title + QStringLiteral(" (ms)")
          << QStringLiteral(u"n %1 \u00B7 mean %2 \u00B7 median %3")
                 .arg(QString::number(time.n), value(time.mean), value(time.median))
          << QStringLiteral(u"SD %1 \u00B7 min %2 \u00B7 max %3")
                 .arg(sd, value(time.minimum), value(time.maximum));
}

} // namespace

// Taken by value because the median needs sorted values: the sort works on this copy, and
// summarizeSeries() moves its vectors in to spare another.
TimeStatistics timeStatistics(std::vector<double> values) {
    TimeStatistics result;
    result.n = static_cast<int>(values.size());
    // Returns before the division by the size and before front() and back(), which need at least
    // one value.
    if (values.empty())
        return result;

    // Sums in extended precision, and the deviations from the mean in a second pass: no
    // cancellation, and equal times (sums exact to thousands of rows) give exactly 0.
    long double sum = 0.0L;
    for (const double value : values)
        sum += value;
    const long double mean = sum / static_cast<long double>(values.size());
    result.mean = static_cast<double>(mean);

    std::sort(values.begin(), values.end());
    // The index of the middle value, or of the upper one of two: 250, 300, 301, 400 gives 2, so
    // the values at 1 and 2 make 300.5.
    const std::size_t middle = values.size() / 2;
    result.median = values.size() % 2 == 1
                        ? values[middle]
                        : static_cast<double>((static_cast<long double>(values[middle - 1]) +
                                               static_cast<long double>(values[middle])) /
                                              2.0L);
    result.minimum = values.front();
    result.maximum = values.back();

    // One value would mean dividing by 0 below, so its deviation stays unset. For 100, 200, 300
    // the squares add up to 20000, and the root of 20000 / 2 is 100.
    if (values.size() > 1) {
        long double squares = 0.0L;
        for (const double value : values) {
            const long double deviation = value - mean;
            squares += deviation * deviation;
        }
        result.standardDeviation =
            static_cast<double>(std::sqrt(squares / static_cast<long double>(values.size() - 1)));
    }
    return result;
}

SeriesSummary summarizeSeries(const QList<RecordedMeasurement> &rows) {
    std::vector<double> stimulus;
    std::vector<double> secondButton;
    stimulus.reserve(static_cast<std::size_t>(rows.size()));
    secondButton.reserve(static_cast<std::size_t>(rows.size()));
    SeriesSummary summary;
    // An anticipation is counted and still enters both statistics, so n is the number of rows in
    // each.
    for (const RecordedMeasurement &row : rows) {
        stimulus.push_back(row.stimulusMs);
        secondButton.push_back(row.secondButtonMs);
        if (isAnticipation(row.stimulusMs))
            ++summary.anticipations;
    }
    summary.stimulus = timeStatistics(std::move(stimulus));
    summary.secondButton = timeStatistics(std::move(secondButton));
    summary.presentation = summarizePresentation(rows);
    return summary;
}

// Seven lines in a fixed order, three for each time and one for the anticipations, also for an
// empty series.
QStringList summaryLines(const SeriesSummary &summary, const QString &decimalSeparator) {
    QStringList lines;
    appendLines(lines, QStringLiteral("Stimulus"), summary.stimulus, decimalSeparator);
    appendLines(lines, QStringLiteral("2nd button"), summary.secondButton, decimalSeparator);
    lines << QStringLiteral("Anticipations (stimulus below %1 ms): %2")
                 .arg(formatTime(anticipationLimitMs, decimalSeparator))
                 .arg(summary.anticipations);
    return lines;
}
