// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/PresentationSummary.h"

#include "experiment/TimeText.h"

#include <cmath>
#include <vector>

// Works out from a series' recorded rows when the display showed the circles, and puts the result
// into words. summarizePresentation goes through the rows twice: the first pass counts outcomes
// and collects delays and frame intervals, the second judges lateness, which needs the median
// interval from the first. The text functions read only the finished summary, and
// presentationLines takes its closing words from presentationVerdict. The wording of
// lateFrameDefinition has to match the test in the second pass.
PresentationSummary summarizePresentation(const QList<RecordedMeasurement> &rows) {
    PresentationSummary summary;
    summary.trials = static_cast<int>(rows.size());
    std::vector<double> delays;
    std::vector<double> intervals;
    // The last shown row, not simply the row before: rows without a shown frame are skipped by the
    // continues below and do not break a pair.
    const RecordedMeasurement *previous = nullptr;
    for (const RecordedMeasurement &row : rows) {
        switch (row.frameOutcome) {
        case FrameOutcome::shown:
            break;
        case FrameOutcome::discarded:
            ++summary.discarded;
            continue;
        case FrameOutcome::otherClock:
            ++summary.otherClock;
            continue;
        case FrameOutcome::notTold:
            ++summary.notTold;
            continue;
        }
        ++summary.shown;
        delays.push_back(row.presentationDelayMs);
        // A count that went back is another display's, or one that started again.
        if (previous && row.presentedFrame > previous->presentedFrame) {
            // Onsets are in seconds and delays in milliseconds, so the onset is converted before
            // they are added.
            const auto presented = [](const RecordedMeasurement &shown) {
                return shown.onsetSeconds * 1000.0 + shown.presentationDelayMs;
            };
            // Dividing by the frames between gives one frame's length however long the trials
            // took: frames 100 and 220 shown 2000 ms apart give 2000 / 120, about 16.667 ms. The
            // condition above keeps the divisor above zero.
            intervals.push_back((presented(row) - presented(*previous)) /
                                static_cast<double>(row.presentedFrame - previous->presentedFrame));
        }
        previous = &row;
    }
    summary.delayMs = timingSpread(std::move(delays));
    if (!intervals.empty())
        summary.frameIntervalMs =
            static_cast<double>(roundTo(timingSpread(std::move(intervals)).median, -3));
    // Without an interval no trial can be judged, so judged and late both stay 0.
    if (!summary.frameIntervalMs)
        return summary;
    for (const RecordedMeasurement &row : rows) {
        if (row.frameOutcome != FrameOutcome::shown || std::isnan(row.paintMs))
            continue;
        ++summary.judged;
        // Strictly above: with paint_ms 2 and an interval of 16.667, a delay of 18.667 is not late
        // but 18.7 is.
        if (row.presentationDelayMs > row.paintMs + *summary.frameIntervalMs)
            ++summary.late;
    }
    return summary;
}

QString presentationVerdict(const PresentationSummary &summary) {
    if (summary.trials == 0)
        return QStringLiteral("n/a");
    // A discarded frame or one on another clock still means that the system answered, so this
    // sentence is only for series where neither occurred and no frame was shown.
    if (summary.shown == 0 && summary.discarded == 0 && summary.otherClock == 0)
        return QStringLiteral("the display system does not report when frames are shown: visual "
                              "times include up to one frame");
    if (summary.shown == summary.trials)
        return QStringLiteral("the display system reported the frame of every trial");
    // Only the reasons that occurred are listed: 8 shown of 10, with one discarded and one not
    // told, gives "(1 discarded, 1 not reported)".
    QStringList missing;
    if (summary.discarded > 0)
        missing << QStringLiteral("%1 discarded").arg(summary.discarded);
    if (summary.otherClock > 0)
        missing << QStringLiteral("%1 on another clock").arg(summary.otherClock);
    if (summary.notTold > 0)
        missing << QStringLiteral("%1 not reported").arg(summary.notTold);
    return QStringLiteral("the display system reported the frames of %1 of %2 trials (%3): the "
                          "others' visual times include up to one frame")
        .arg(summary.shown)
        .arg(summary.trials)
        .arg(missing.join(QStringLiteral(", ")));
}

QString lateFrameDefinition() {
    return QStringLiteral("presentation_delay_ms above paint_ms plus FrameIntervalMs: the display "
                          "showed at least one frame after the circle's paint was handed to it "
                          "without the circle; trials without paint_ms are not judged");
}

QStringList presentationLines(const PresentationSummary &summary, const QString &decimalSeparator) {
    if (summary.trials == 0)
        return {};
    QStringList lines;
    if (summary.shown > 0) {
        const TimingSpread &delay = summary.delayMs;
        lines << QStringLiteral(u"Presentation delay (ms): median %1 \u00B7 p95 %2 \u00B7 max %3")
                     .arg(formatRoundedTime(delay.median, decimalSeparator),
                          formatRoundedTime(delay.p95, decimalSeparator),
                          formatRoundedTime(delay.maximum, decimalSeparator));
        // Shown frames do not guarantee an interval: a single one has no partner, and a frame
        // count that never rises gives no pair either. Both figures are then "-".
        const std::optional<double> &interval = summary.frameIntervalMs;
        lines << QStringLiteral(u"Frame interval %1 ms \u00B7 late %2")
                     .arg(interval ? formatRoundedTime(*interval, decimalSeparator)
                                   : QStringLiteral("-"),
                          interval
                              ? QStringLiteral("%1 of %2").arg(summary.late).arg(summary.judged)
                              : QStringLiteral("-"));
    }
    if (summary.shown < summary.trials) {
        // In two lines, at its colon: the page is narrow.
        QString verdict = presentationVerdict(summary);
        verdict[0] = verdict[0].toUpper();
        // Both verdicts that can arrive here contain ": ". The first line keeps the colon and the
        // second starts after the space; a rewording without a colon would lose the verdict's
        // first character.
        const qsizetype colon = verdict.indexOf(QStringLiteral(": "));
        lines << verdict.left(colon + 1) << verdict.mid(colon + 2);
    }
    return lines;
}
