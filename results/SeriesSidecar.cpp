// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/SeriesSidecar.h"

#include "experiment/TimeText.h"
#include "results/BidsDataset.h"
#include "results/ResultsFormat.h"
#include "version.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QtGlobal>

namespace {

// ISO 8601 with the offset from UTC written out, +00:00 too (2026-12-16T09:30:05.123+01:00).
QJsonValue dateTime(const QDateTime &time) {
    // An invalid time gives the text "n/a" instead of dropping the key: progress.end is invalid
    // while the series runs, so EndTime then reads "n/a".
    if (!time.isValid())
        return QStringLiteral("n/a");
    // offsetFromUtc() counts seconds, positive east of UTC; the division keeps whole minutes.
    const int offsetMinutes = time.offsetFromUtc() / 60;
    // The sign is taken off before hours and minutes are split, as / and % of a negative number
    // would both carry it: -210 minutes gives 3 and 30, written -03:30.
    const int minutes = qAbs(offsetMinutes);
    // This format writes no offset, so it is appended by hand. The sign comes from the signed
    // value, with zero counted as plus, and both parts are padded to two digits: 60 becomes
    // +01:00.
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           (offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Median, p95 and maximum in ms rounded to 0.001 ms, with how many values they are of; "n/a" for
// each figure when there are none.
QJsonObject spread(const TimingSpread &spread, const QString &count) {
    // Returns a QJsonValue so that the same key can hold either a number or the text "n/a".
    const auto ms = [&](double value) -> QJsonValue {
        // With no values behind it a figure means nothing, and a number here would read as a
        // measurement.
        if (spread.n == 0)
            return QStringLiteral("n/a");
        return static_cast<double>(roundTo(value, -3));
    };
    // The caller names the key of the count, since the values may be ticks or trials. The count
    // stays a number even when the three figures are "n/a": it is then 0.
    return {
        {QStringLiteral("Median"), ms(spread.median)},
        {QStringLiteral("P95"), ms(spread.p95)},
        {QStringLiteral("Max"), ms(spread.maximum)},
        {count, spread.n},
    };
}

// How the frames' times were obtained, and what the rows tell of them: the frame interval, the
// delays, and how many frames were late, discarded or not reported.
QJsonObject framePresentation(const SeriesMethods &methods) {
    const PresentationSummary &frames = methods.presentation;
    const QJsonValue none = QStringLiteral("n/a");
    // Three keys depend on this: without a frame interval no frame can be called late, so
    // LateFrames and LateFramesJudged become "n/a" along with the interval. A 0 there would claim
    // that no frame was late.
    const std::optional<double> &interval = frames.frameIntervalMs;
    // The same text, framePresentation, is filed under Source when frames are reported and under
    // WhyNot when they are not; a reader finds one of the two keys, never both.
    QJsonObject object{
        {QStringLiteral("Reported"), methods.framesReported},
        {methods.framesReported ? QStringLiteral("Source") : QStringLiteral("WhyNot"),
         methods.framePresentation.isEmpty() ? QStringLiteral("n/a") : methods.framePresentation},
        {QStringLiteral("Trials"), frames.trials},
        {QStringLiteral("FramesShown"), frames.shown},
        {QStringLiteral("FramesDiscarded"), frames.discarded},
        {QStringLiteral("FramesOnAnotherClock"), frames.otherClock},
        {QStringLiteral("FramesNotReported"), frames.notTold},
        {QStringLiteral("FrameIntervalMs"), interval ? QJsonValue(*interval) : none},
        {QStringLiteral("PresentationDelayMs"), spread(frames.delayMs, QStringLiteral("Trials"))},
        {QStringLiteral("LateFrames"), interval ? QJsonValue(frames.late) : none},
        {QStringLiteral("LateFramesJudged"), interval ? QJsonValue(frames.judged) : none},
        {QStringLiteral("LateFrameMeans"), lateFrameDefinition()},
        {QStringLiteral("Verdict"), presentationVerdict(frames)},
    };
    // The flags go in only together with a named clock. With a clock but no flags, FrameFlags is
    // an empty array.
    if (methods.framesReported && !methods.frameClock.isEmpty()) {
        object.insert(QStringLiteral("Clock"), methods.frameClock);
        object.insert(QStringLiteral("FrameFlags"), QJsonArray::fromStringList(methods.frameFlags));
    }
    return object;
}

// Two verdicts end up in the result: the one inside FramePresentation judges the frames, the one
// here the timing summary, whose doubts are listed as its Reasons.
QJsonObject timing(const SeriesMethods &methods) {
    const TimingSummary &summary = methods.timing;
    return {
        {QStringLiteral("FramePresentation"), framePresentation(methods)},
        {QStringLiteral("TimerLatenessMs"),
         spread(summary.timerLatenessMs, QStringLiteral("Ticks"))},
        {QStringLiteral("PaintMs"), spread(summary.paintMs, QStringLiteral("Trials"))},
        {QStringLiteral("Verdict"), timingVerdict(summary)},
        {QStringLiteral("Reasons"), QJsonArray::fromStringList(summary.doubts)},
    };
}

// Entries are built from resultsColumns() and keyed by column name, so a column added there is
// described here without a change. Only anticipation gets something extra, its levels.
QJsonObject columnDescriptions() {
    QJsonObject columns;
    for (const ResultsColumn &column : resultsColumns()) {
        QJsonObject description{
            {QStringLiteral("LongName"), QString::fromUtf8(column.longName)},
            {QStringLiteral("Description"), QString::fromUtf8(column.description)},
        };
        // An empty string means the column has no unit, and the key is left out. The pointer is
        // read here, so it must not be null.
        if (*column.units != '\0')
            description.insert(QStringLiteral("Units"), QString::fromUtf8(column.units));
        columns.insert(QString::fromUtf8(column.name), description);
    }
    // value() returns a copy, so the entry must be inserted again below to replace the one without
    // levels. If no column had this name, an entry holding only Levels would be added.
    QJsonObject anticipation = columns.value(QStringLiteral("anticipation")).toObject();
    anticipation.insert(QStringLiteral("Levels"),
                        QJsonObject{
                            {QStringLiteral("true"), QStringLiteral("visual reaction time below "
                                                                    "100 ms")},
                            {QStringLiteral("false"), QStringLiteral("visual reaction time of "
                                                                     "100 ms or more")},
                        });
    columns.insert(QStringLiteral("anticipation"), anticipation);
    return columns;
}

} // namespace

// Builds the whole document anew on each call and returns it without writing a file. The settings
// come from methods, how far the series has got from progress.
QByteArray seriesSidecar(const SeriesMethods &methods, const SeriesProgress &progress) {
    // Width and height are logical pixels; the ratio turns them into device pixels: 1280 at 1.5 is
    // 1920.
    QJsonObject screen{
        {QStringLiteral("WidthPx"), methods.screenSizePx.width()},
        {QStringLiteral("HeightPx"), methods.screenSizePx.height()},
        {QStringLiteral("DevicePixelRatio"), methods.devicePixelRatio},
        {QStringLiteral("RefreshRateHz"), methods.refreshRateHz},
    };
    if (!methods.displayServer.isEmpty())
        screen.insert(QStringLiteral("DisplayServer"), methods.displayServer);
    // QSizeF counts as empty when either side is zero or less, so both millimetre keys are written
    // or neither.
    if (!methods.physicalSizeMm.isEmpty()) {
        screen.insert(QStringLiteral("WidthMm"), methods.physicalSizeMm.width());
        screen.insert(QStringLiteral("HeightMm"), methods.physicalSizeMm.height());
    }
    // QJsonObject keeps its keys sorted, so the order of this list does not show in the output.
    QJsonObject sidecar{
        {QStringLiteral("TaskName"), bidsTaskName()},
        {QStringLiteral("TaskDescription"),
         QStringLiteral("Simple visual reaction time with the mouse: the participant holds the "
                        "left button; after a random delay a circle is shown; the participant "
                        "releases the left button and presses the right one as fast as "
                        "possible.")},
        {QStringLiteral("Instructions"), methods.instructions.isEmpty()
                                             ? QStringLiteral("n/a (instructions not shown)")
                                             : methods.instructions},
        {QStringLiteral("DelayMinimumMs"), methods.minimumDelayMs},
        {QStringLiteral("DelayMaximumMs"), methods.maximumDelayMs},
        {QStringLiteral("StimulusColour"), methods.stimulusColour},
        {QStringLiteral("StimulusWidthPx"), methods.stimulusSizePx.width()},
        {QStringLiteral("StimulusHeightPx"), methods.stimulusSizePx.height()},
        {QStringLiteral("FixationPoint"), methods.fixationPoint},
        {QStringLiteral("VirtualMouseButtons"), methods.virtualButtons},
        {QStringLiteral("TimerPeriodMs"), methods.timerPeriodMs},
        {QStringLiteral("SchedulingLevel"),
         methods.schedulingLevel.isEmpty() ? QStringLiteral("n/a") : methods.schedulingLevel},
        {QStringLiteral("Screen"), screen},
        {QStringLiteral("TimingEvidence"), timing(methods)},
        {QStringLiteral("SoftwareName"), QStringLiteral("Quillon")},
        {QStringLiteral("SoftwareVersion"), QStringLiteral(QUILLON_PRODUCT_VERSION)},
        {QStringLiteral("QtVersion"), QString::fromLatin1(qVersion())},
        {QStringLiteral("OperatingSystem"),
         QStringLiteral("%1 (kernel %2 %3)")
             .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(),
                  QSysInfo::kernelVersion())},
        {QStringLiteral("StartTime"), dateTime(progress.start)},
        {QStringLiteral("EndTime"), dateTime(progress.end)},
        {QStringLiteral("RecordedTrials"), progress.recordedTrials},
        {QStringLiteral("Completed"), progress.completed},
    };
    // The options may change the number while a series runs; the series follows the new one.
    sidecar.insert(QStringLiteral("NumberOfMeasurements"), progress.numberOfMeasurements);
    // The starting number is written only when it differs: begun with 20 and changed to 30, the
    // sidecar says 30 and, at the start, 20.
    if (progress.numberOfMeasurements != methods.numberOfMeasurements)
        sidecar.insert(QStringLiteral("NumberOfMeasurementsAtStart"), methods.numberOfMeasurements);
    if (!progress.note.isEmpty())
        sidecar.insert(QStringLiteral("RecordingNote"), progress.note);
    // Held in a variable because begin() and end() must belong to the same object.
    const QJsonObject columns = columnDescriptions();
    // Columns share the top level with the settings above, and insert() replaces an existing key,
    // so a column must not be named like one of them.
    for (auto column = columns.begin(); column != columns.end(); ++column)
        sidecar.insert(column.key(), column.value());
    // toJson() gives UTF-8, so instructions in any script are kept as they are.
    return QJsonDocument(sidecar).toJson(QJsonDocument::Indented);
}
