// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/ResultsFormat.h"

#include "experiment/TimeText.h"
#include "storage/SafeFile.h"

#include <cmath>
#include <iterator>

namespace {

// The TSV's columns, in the file's order; resultsRow writes the values in the same order.
constexpr ResultsColumn tsvColumns[] = {
    {"trial_number", "Trial number", "The trial's row in the results table, counting from 1.", ""},
    {"drawn_delay_ms", "Drawn delay",
     "The random delay drawn when the left button was pressed, between the delay bounds.", "ms"},
    {"foreperiod_ms", "Foreperiod",
     "What the participant really waited: from the left button pressed (the start of the delay) "
     "to the circle shown, on the same clock as the reaction times. At least the drawn delay; the "
     "timer period and the program's own work make it longer.",
     "ms"},
    {"stimulus_ms", "Visual reaction time", "From the circle shown to the left button released.",
     "ms"},
    {"second_button_ms", "Second-button time",
     "From the left button released to the right button pressed.", "ms"},
    {"premature_releases", "Premature releases",
     "Trials since the previous recorded trial of the series (or since its start) that the "
     "participant ended by releasing the left button before the circle was shown.",
     ""},
    {"anticipation", "Anticipation",
     "true when the visual reaction time is below 100 ms: too fast to be a reaction to the "
     "circle. Such trials are kept as measured.",
     ""},
    {"onset", "Stimulus onset",
     "When the circle was shown, from the start of the series (the window opened or \"Start new "
     "measurement\" was clicked).",
     "s"},
    {"onset_lateness_ms", "Onset lateness",
     "How late the tick of the 20 ms timer that showed the circle came: the delay as the program "
     "timed it at that tick, minus the drawn delay. Up to one timer period is the timer's "
     "granularity; more means the tick itself came late.",
     "ms"},
    {"paint_ms", "Stimulus paint time",
     "From the tick that showed the circle to the circle painted and handed to the display, on "
     "the clock of the reaction times; the screen's own latency comes on top. n/a when the left "
     "button was released before the paint was done.",
     "ms"},
    {"presentation_delay_ms", "Presentation delay",
     "From the circle's onset (the start of the visual reaction time) to the first frame the "
     "display showed it in, as the display system reported that frame, on the clock of the "
     "reaction times. n/a where the display system does not report when it shows a frame (the "
     "sidecar's TimingEvidence says why), where it discarded the frame, or where it did not tell "
     "within a second of the right button's press: never an estimate from the refresh rate.",
     "ms"},
    {"stimulus_presented_ms", "Visual reaction time from the presented frame",
     "From the first frame that showed the circle to the left button released: stimulus_ms "
     "minus presentation_delay_ms, from the unrounded times. Below 0 when the button came up "
     "before that frame. n/a where presentation_delay_ms is.",
     "ms"},
    {"presentation_frame", "Presented frame",
     "The display's count of the frame that first showed the circle, as the display system "
     "reported it with that frame: frames shown one after the other differ by 1, so that the "
     "time between two trials' frames over the frames between them is the frame interval. n/a "
     "where presentation_delay_ms is.",
     ""},
};

// Gives the text of a time in milliseconds for both formats. NaN and infinity, which stand for no
// usable time, become "n/a" so that the cell is never empty.
QByteArray time(double milliseconds) {
    if (!std::isfinite(milliseconds))
        return QByteArrayLiteral("n/a");
    // The point is fixed, whatever separator the user sees elsewhere: a decimal comma would split
    // a CSV field in two.
    return formatTime(milliseconds, QStringLiteral(".")).toUtf8();
}

QByteArray seconds(double value) {
    // The same rule as in time, for the one column given in seconds. It has its own function
    // because its decimals are fixed at six: 12.5 is written as 12.500000.
    if (!std::isfinite(value))
        return QByteArrayLiteral("n/a");
    // Microseconds: the clock's reaction times are rounded to 0.001 ms.
    return QByteArray::number(value, 'f', 6);
}

// A time that was not measured cannot tell whether the trial was an anticipation.
QByteArray anticipation(const RecordedMeasurement &row) {
    // Checked before isAnticipation is asked, so the column has three possible values: n/a, true
    // and false.
    if (!std::isfinite(row.stimulusMs))
        return QByteArrayLiteral("n/a");
    return row.isAnticipation() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

} // namespace

// The span points into a constant array that lasts as long as the program, so callers may keep it.
std::span<const ResultsColumn> resultsColumns() {
    return tsvColumns;
}

// The CSV names are written out here and have to stay in step with the three fields resultsRow
// writes for that format. The TSV names come from tsvColumns, so a column added there appears in
// the header by itself.
QByteArray resultsHeader(ResultsFormat format) {
    if (format == ResultsFormat::Csv)
        return QByteArrayLiteral("number,stimulus_ms,second_button_ms\n");
    QByteArrayList names;
    for (const ResultsColumn &column : tsvColumns)
        names << column.name;
    return names.join('\t') + '\n';
}

// Gives one complete line, its line feed included, so that rows can be appended straight after the
// header or each other. Fields are not quoted: they are numbers, "true", "false" or "n/a", none of
// which holds a comma or a tab.
QByteArray resultsRow(ResultsFormat format, const RecordedMeasurement &row) {
    // CSV has just the number and the two reaction times. A row numbered 3 with neither time
    // measured is "3,n/a,n/a".
    if (format == ResultsFormat::Csv)
        return QByteArray::number(row.number) + ',' + time(row.stimulusMs) + ',' +
               time(row.secondButtonMs) + '\n';
    // Each value stands at the position of its column in tsvColumns. A new column needs an entry
    // in both lists, at the same place. The presented frame depends on frameOutcome because a
    // plain count, unlike a time, has no NaN to mark it as missing.
    const QByteArray values[] = {
        QByteArray::number(row.number),
        QByteArray::number(row.drawnDelayMs),
        time(row.foreperiodMs),
        time(row.stimulusMs),
        time(row.secondButtonMs),
        QByteArray::number(row.prematureReleases),
        anticipation(row),
        seconds(row.onsetSeconds),
        time(row.onsetLatenessMs),
        time(row.paintMs),
        time(row.presentationDelayMs),
        time(row.stimulusPresentedMs),
        row.frameOutcome == FrameOutcome::shown ? QByteArray::number(row.presentedFrame)
                                                : QByteArrayLiteral("n/a"),
    };
    // Catches a column without a value, or the reverse, when compiling. It compares only the
    // counts: two values swapped still compile and would end up under each other's names.
    static_assert(std::size(values) == std::size(tsvColumns));
    return QByteArrayList(std::begin(values), std::end(values)).join('\t') + '\n';
}

// Goes by the end of the name alone, in any case: "run.TSV" is TSV, while "run.csv", "run.txt" and
// a name without an extension are all CSV.
ResultsFormat resultsFormatForFile(const QString &path) {
    return path.endsWith(QStringLiteral(".tsv"), Qt::CaseInsensitive) ? ResultsFormat::Tsv
                                                                      : ResultsFormat::Csv;
}

// Writes the whole series anew, not just its latest row. The contents are put together in memory
// first and handed over in one piece, and the outcome of the replacement goes back to the caller
// as it is.
Outcome writeSeriesFile(const QString &path, const QList<RecordedMeasurement> &rows) {
    // Chosen once, so that the header and every row share one format.
    const ResultsFormat format = resultsFormatForFile(path);
    // Starting from the header means that a series without rows still gives a file with its column
    // names.
    QByteArray bytes = resultsHeader(format);
    for (const RecordedMeasurement &row : rows)
        bytes += resultsRow(format, row);
    // Not QSaveFile: its commit() does not say when the final sync fails.
    return replaceFileAtomically(path, bytes);
}
