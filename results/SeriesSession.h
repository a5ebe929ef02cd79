// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "core/Outcome.h"
#include "results/DiskQuestion.h"
#include "results/FileLine.h"
#include "results/Series.h"
#include "results/SeriesWriter.h"
#include "results/TimingSummary.h"

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

// The series being measured and everything that keeps it: its measurements (Series), the labels
// and results folder it is filed under, how it is measured, and the writer that puts it on disk
// from a thread of its own. No widget: the Data page shows state() and the series; whether the
// series may be dropped (a new measurement, closing the window) and the wait for the disk before
// are decided here, and the Data page asks the user what the session tells it to.
//
//   record(row)  -> the writer (when saving) -> the Series (the table, summary and plot follow);
//                saving switched on during a series hands the writer the rows before first
//   complete()   the trial engine recorded the series' last measurement: the series ends here,
//                and only here, with the number of measurements then in force
//   startNew()   the series before ends as it stands, and the next row starts a new file
//
// The labels and the results folder count at a series' first row: a change during a series
// applies to the next one, so a series is never split across folders or participants.
//
// What the disk is asked besides the rows (can the folder be written, do the next labels clash
// with the dataset's) is asked on threads of the session's own, one per kind, and the answers
// come back as signals: the window answers input at once whatever the disk or the share does.
// They are not the writer's, so that a question never holds up a row, nor a stalled row the
// answer about another folder.
class SeriesSession : public QObject {
    Q_OBJECT

public:
    // methods tells how the series is measured: asked at its first row (its sidecar and summary
    // say so) and at its end (the number of measurements in force, the lowest priority held).
    SeriesSession(QString resultsFolder, std::function<SeriesMethods()> methods,
                  QObject *parent = nullptr);

    const Series &series() const { return m_series; }

    // A measurement the trial engine recorded.
    void record(const RecordedMeasurement &measurement);
    // The trial engine recorded the last measurement it wanted.
    void complete();
    // The series is emptied; the next one started at start (the zero of its onsets).
    void startNew(const QDateTime &start);
    // The window closes: the series ends as it stands and rows are no longer expected. True when
    // its last word is to be waited for (waitForDisk): not when the user has given up on the disk
    // already. A wait that fails from now on leaves what is pending to the writer's thread.
    bool close();

    // Each measurement saved to the results folder as it is recorded, or not. Switched on during
    // a series, it saves the rows recorded so far first.
    void setAutoSave(bool autoSave);
    // Participant and session of the next series (BIDS labels, or empty). They are checked
    // against the dataset at once, as they are whenever the folder changes.
    void setNextLabels(const SeriesLabels &labels);
    SeriesLabels nextLabels() const { return m_nextLabels; }
    // The folder the next series goes to. A problem found before for another folder is
    // forgotten.
    void setResultsFolder(const QString &folder);
    QString resultsFolder() const { return m_resultsFolder; }
    // The folder set may not be used at all (the settings name it in a way that does not say
    // which folder is meant): nothing is made or written there, and rows are told unsaved, with
    // why, until another folder is set.
    void refuseResultsFolder(const QString &why);
    // Whether the folder set may be used, and why not.
    const Outcome &resultsFolderUse() const { return m_folderUse; }
    // Tries, on a thread of its own, whether a results file can be created there now
    // (tryResultsFolder): resultsFolderChecked() answers. The state says why not until a row is
    // saved there or another folder is set.
    void checkResultsFolder();
    // A label of the dataset that differs from one of the next labels only by case, as last
    // found: nothing until the check of these labels in this folder has answered.
    std::optional<LabelCaseClash> nextLabelsCaseClash() const { return m_labelClash; }

    // The priority the measurements run at changed: the series keeps the lowest held, and its
    // summary changes.
    void schedulingLevelChanged();
    // The lowest priority held while this series was measured; empty before its first row.
    QString schedulingLevel() const;
    // The series' timing evidence so far; nothing timed before its first row.
    TimingSummary timing() const;

    // All the Data page's file line tells of.
    FileLineFacts state() const;
    // The writer's last word.
    RecorderStatus recorderStatus() const { return m_status; }
    // The series' first rows, as many as are safe on disk; the others only in the table.
    int rowsOnDisk() const;

    // Rows already synced are checked to be still in their file.
    void checkFileIsThere();
    // Steps handed to the writer and not yet finished.
    int pending() const { return m_writer.pending(); }
    // Until every row handed over is written (or timeout); true when none is left.
    bool finishWriting(std::chrono::milliseconds timeout);

    // Dropping the series as it stands: emptied for a new measurement, or lost with the window.
    enum class Dropping { NewMeasurement, Closing };
    // Before the series is dropped, every row handed over is waited for: up to timeout, then
    // again each time the page that tells the user of the wait asks, until the disk is done or
    // the user stops waiting. False when the disk has not answered: the disk is given up on.
    bool waitForDisk(std::chrono::milliseconds timeout);
    // What the user is told while the rows wait for the disk.
    QString waitingText() const;
    // Whether the series may be dropped once the disk has been waited for: nothing when every
    // row is safe on disk (or none was recorded), else what to ask the user before the rows go.
    // With saving on, every row counts: some may have been recorded while it was off, and the
    // series ended before it came on again.
    std::optional<QString> unsavedQuestion(Dropping dropping) const;

Q_SIGNALS:
    // state() changed: the writer finished a step, or a setting the file line tells of changed.
    void stateChanged();
    // What the series' summary tells besides its measurements changed (the priority held).
    void summaryChanged();
    // The results folder, still the one set, was tried: problem says why it cannot be written,
    // empty when it can.
    void resultsFolderChecked(const QString &folder, const QString &problem);
    // The next labels, still the ones set, were checked against the dataset of the folder still
    // set: nextLabelsCaseClash() has the answer.
    void nextLabelsChecked();

private:
    void end(bool completed);
    PresentationSummary handedPresentation() const;
    // A row to the writer, after every row handed before it.
    void hand(const RecordedMeasurement &measurement);
    // The series' rows not yet handed to the writer (recorded while saving was off).
    void handOverRows();
    void checkNextLabels();
    void takeWriterStatus();

    Series m_series;
    QString m_resultsFolder;
    std::function<SeriesMethods()> m_methods;
    bool m_autoSave = true;
    SeriesLabels m_nextLabels;
    SeriesMethods m_seriesMethods; // asked at the series' first row
    bool m_ended = false;          // the writer has been told how this series ended
    bool m_diskGivenUp = false;    // the last wait for the disk ended with rows still pending
    bool m_closed = false;         // the window closes: nothing waits for the writer any more
    qsizetype m_handed = 0;        // the series' first rows, handed to the writer
    Outcome m_folderOutcome = Outcome::done(); // whether m_resultsFolder can be written, when tried
    Outcome m_folderUse = Outcome::done();     // whether m_resultsFolder may be used at all
    SeriesWriter m_writer;
    RecorderStatus m_status; // what the writer said last
    int m_writerSeries = 0;  // the writer's count of this series (RecorderStatus::series)
    std::optional<LabelCaseClash> m_labelClash; // of m_nextLabels in m_resultsFolder, when known
    // Last: they go before the rest, so no answer comes while the session is half gone.
    DiskQuestion m_folderQuestion{this};
    DiskQuestion m_labelQuestion{this};
};
