// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/TimingSummary.h"

#include "experiment/TimeText.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <set>
#include <vector>

// Reduces the timing evidence of a series to median, p95 and maximum, holds these against fixed
// limits and words the outcome. Control runs one way: summarizeTiming turns a record into lists of
// milliseconds, timingSpread condenses each list, and a figure beyond its limit becomes a sentence
// in doubts. timingVerdict and timingLines look only at that summary, so a single doubt decides
// both the verdict and the last lines of the text. No state is kept between calls, and an empty
// list yields n = 0, which the later steps test before they use a figure.
TimingSpread timingSpread(std::vector<double> values) {
    TimingSpread result;
    result.n = static_cast<int>(values.size());
    if (values.empty())
        return result;
    // Selection, not a sort: the Data page asks at every row, and an hour armed is 180000 ticks.
    const auto at = [&values](std::size_t k) {
        // Each call reorders values: the k-th smallest lands at k, with nothing larger before it.
        // A new selection undoes that partition, so the median's must stay the last.
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k),
                         values.end());
        return values[k];
    };
    const std::size_t n = values.size();
    result.maximum = *std::max_element(values.begin(), values.end());
    // The smallest value at least 95 % of them do not exceed.
    const std::size_t rank = (95 * n + 99) / 100;
    // The rank counts from 1 and is rounded up: 20 values give 1999 / 100 = 19, hence index 18,
    // and 21 values give 2094 / 100 = 20, hence index 19.
    result.p95 = at(std::max<std::size_t>(rank, 1) - 1);
    // For 1, 2, 3, 10 this is index 2, the 3; the largest value below it is 2, and the median
    // becomes 2.5.
    const double upper = at(n / 2);
    // After that selection the values below n / 2 are the lower half: its largest is the other
    // middle one.
    result.median = n % 2 == 1
                        ? upper
                        : (*std::max_element(values.begin(),
                                             values.begin() + static_cast<std::ptrdiff_t>(n / 2)) +
                           upper) /
                              2.0;
    return result;
}

namespace {

QString ms(double value, const QString &separator = QStringLiteral(".")) {
    return formatRoundedTime(value, separator);
}

// "7", "7–9", "3, 7–9, 12": trials in ranges.
QString trialRanges(const std::set<int> &trials) {
    QStringList parts;
    // The inner loop moves the iterator past a whole run, so the header has no increment. It
    // relies on the set being sorted and free of duplicates.
    for (auto it = trials.begin(); it != trials.end();) {
        const int first = *it;
        int last = first;
        while (++it != trials.end() && *it == last + 1)
            last = *it;
        parts << (first == last ? QString::number(first)
                                : QStringLiteral(u"%1\u2013%2").arg(first).arg(last));
    }
    return parts.join(QStringLiteral(", "));
}

QString trialsText(const std::set<int> &trials) {
    return (trials.size() == 1 ? QStringLiteral("trial ") : QStringLiteral("trials ")) +
           trialRanges(trials);
}

} // namespace

TimingSummary summarizeTiming(const TimingRecord &record) {
    TimingSummary summary;
    std::vector<double> lateness;
    lateness.reserve(record.ticks.size());
    std::set<int> lateTrials;
    for (const TimingRecord::Tick &tick : record.ticks) {
        // Nanoseconds to milliseconds: 10500000 becomes 10.5, which is beyond the limit of 10;
        // exactly 10 is still within it.
        const double tickMs = static_cast<double>(tick.latenessNs) / 1e6;
        lateness.push_back(tickMs);
        if (tickMs > soundTickLatenessMaxMs)
            lateTrials.insert(tick.trial);
    }
    std::vector<double> paints;
    std::set<int> slowPaints;
    for (const TimingRecord::Paint &paint : record.paints) {
        // A NaN has no place in an ordering, so it would upset the selection in timingSpread; it
        // must not count towards n either.
        if (std::isnan(paint.ms))
            continue;
        paints.push_back(paint.ms);
        if (paint.ms > soundPaintMaxMs)
            slowPaints.insert(paint.trial);
    }
    summary.timerLatenessMs = timingSpread(std::move(lateness));
    summary.paintMs = timingSpread(std::move(paints));

    const TimingSpread &ticks = summary.timerLatenessMs;
    // The same comparison filled lateTrials, so the set names at least one trial whenever this
    // sentence is written.
    if (ticks.n > 0 && ticks.maximum > soundTickLatenessMaxMs)
        summary.doubts << QStringLiteral("ticks up to %1 ms late: the computer was busy during %2")
                              .arg(ms(ticks.maximum), trialsText(lateTrials));
    // Independent of the maximum: of 200 ticks the 190th smallest is taken, so ten late ones leave
    // p95 untouched and an eleventh moves it.
    if (ticks.n > 0 && ticks.p95 > soundTickLatenessP95Ms)
        summary.doubts << QStringLiteral("one tick in twenty %1 ms late or more: the timer is "
                                         "coarse or the computer was busy throughout")
                              .arg(ms(ticks.p95));
    const TimingSpread &paint = summary.paintMs;
    if (paint.n > 0 && paint.maximum > soundPaintMaxMs)
        summary.doubts << QStringLiteral("the circle took up to %1 ms to paint: the display was "
                                         "slow during %2")
                              .arg(ms(paint.maximum), trialsText(slowPaints));
    if (paint.n > 0 && paint.p95 > soundPaintP95Ms)
        summary.doubts << QStringLiteral("one paint in twenty took %1 ms or more: the display "
                                         "adds that to the reaction times")
                              .arg(ms(paint.p95));
    return summary;
}

QString timingVerdict(const TimingSummary &summary) {
    // Doubts come first; "n/a" needs both spreads empty, since one timed kind is enough for
    // judged().
    if (!summary.doubts.isEmpty())
        return QStringLiteral("doubtful");
    return summary.judged() ? QStringLiteral("sound") : QStringLiteral("n/a");
}

QStringList timingLines(const TimingSummary &summary, const QString &decimalSeparator) {
    const auto line = [&](const QString &title, const TimingSpread &spread) {
        const auto value = [&](double v) {
            // Without values the figures are still 0, which would read as a measured time.
            return spread.n > 0 ? ms(v, decimalSeparator) : QStringLiteral("-");
        };
        return QStringLiteral(u"%1 (ms): median %2 \u00B7 p95 %3 \u00B7 max %4")
            .arg(title, value(spread.median), value(spread.p95), value(spread.maximum));
    };
    QStringList lines{line(QStringLiteral("Timer lateness"), summary.timerLatenessMs),
                      line(QStringLiteral("Paint"), summary.paintMs)};
    if (summary.doubts.isEmpty()) {
        lines << QStringLiteral("Timing: %1").arg(timingVerdict(summary));
    } else {
        lines << QStringLiteral("Timing doubtful:");
        for (const QString &doubt : summary.doubts)
            lines << QStringLiteral(u"\u2022 ") + doubt;
    }
    return lines;
}
