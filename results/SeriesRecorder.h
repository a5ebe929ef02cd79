// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/RecordedMeasurement.h"
#include "results/BidsDataset.h"
#include "results/SeriesSidecar.h"
#include "storage/DatasetFolder.h"
#include "storage/SafeFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

// What the recorder needs to know of a series when its first row is recorded.
struct SeriesSetup {
    SeriesLabels labels;
    SeriesMethods methods;
    QDateTime start; // the series began (window opened, "Start new measurement"): onsets count
                     // from here
    // Whether the folder may be used at all: when refused, nothing is made or written there, and
    // every row is told unsaved with its reason.
    Outcome folderUse = Outcome::done();
};

// How a series ended, as the window knows it then.
struct SeriesEnd {
    QDateTime time;
    bool completed = false;       // the trial engine recorded the last measurement it wanted
    int numberOfMeasurements = 0; // in force at the end; the options may change it meanwhile
    QString schedulingLevel;      // the lowest the input thread held while measuring
    TimingSummary timing;         // over the whole series
    int trialsNotSaved = 0;       // the series' last ones, recorded with saving switched off
    // What the rows handed to the recorder tell of their frames.
    PresentationSummary presentation = {};
};

// Puts every measurement on disk the moment it is appended, so a crash, a killed process or a power
// cut loses no row append has returned for. It runs on the writer's thread (SeriesWriter.h): a
// row the table shows may still be on its way, and the table tells those apart (savedRows()).
//
// Each series goes into the dataset in folder (see BidsDataset.h): its own TSV (ResultsFormat.h),
// named by its participant, session and the next free run, beside its JSON sidecar. Both are
// made at the series' first row, so a series without rows leaves no file; the TSV has its header
// from the moment it has its name, so a crash never leaves an empty one, and the sidecar comes
// after it. The dataset's shared files are made or completed once that row is saved: they need
// the dataset's lock, which the series' own files do not. A run whose TSV or sidecar
// exists is never taken: nothing is appended to or overwritten. Inside the dataset no link is
// followed (DatasetFolder.h): a link in the place of the series' folders or files is refused and
// said, and a sidecar swapped for one during the series has the series written anew, as a file
// that went away. Each row is written and synced to disk before append returns. The sidecar is
// replaced atomically at the first row and when the series ends (its last measurement, "Start new
// measurement", closing): a series cut short by a crash keeps the first one, which says it was not
// completed. Folders it creates are the user's alone (0700), and so are its files (0600): they
// hold subjects' data; in a study folder a lab shares with a group, they take the group's access
// from its root. A participant or session label that differs only by case from one in the dataset
// is refused.
//
// A failure never stops the series: append says why, and the rows stay with the recorder until
// they are safe. What it promises on every fault:
// - A short write (a full disk) is cut back to the end of the last whole row before append
//   returns, so the file never ends in a broken row that would read as a real time. The rows not
//   in the file are written with the next append (or when the series ends), right after the last
//   whole one: the file holds the series' rows in order, never a row twice.
// - A failed sync is final for that file: the kernel reports it once and may have dropped what
//   was not yet on disk, so a later sync that "works" proves nothing. The file is given up where
//   it stands (closed, never deleted: abandonedFile() names it, and its sidecar says so) and the
//   whole series, header and every row so far, is written and synced to a fresh run at once.
//   Should that fail too, each later append tries again.
// - The sidecar and the dataset's shared files are not rows: when they cannot be written the
//   rows still are, and datasetOutcome() says what is missing. They are tried again when rows
//   are saved again after a failure, and when the series ends; while another station holds the
//   dataset's lock, with every row too.
class SeriesRecorder {
public:
    // describeSeries is asked at each series' first row; clock gives the series' end time;
    // lockWait is how long participants.tsv waits for the dataset's lock each time it is tried
    // (its stillWaiting is asked with datasetOutcome() saying that it waits).
    SeriesRecorder(QString folder, std::function<SeriesSetup()> describeSeries,
                   std::function<QDateTime()> clock = &QDateTime::currentDateTime,
                   LockWait lockWait = {});
    ~SeriesRecorder();

    SeriesRecorder(const SeriesRecorder &) = delete;
    SeriesRecorder &operator=(const SeriesRecorder &) = delete;

    // Writes and syncs the row (and any rows an earlier failure left unwritten). The folders are
    // created with their parents at the series' first row. Done only when every row of the
    // series is on disk; else why not, as rowsOutcome() says it.
    Outcome append(const RecordedMeasurement &row);

    // The series is over: its sidecar gets its last word (end time, completion, the number of
    // measurements in force and the lowest priority held). Rows are no longer expected.
    void endSeries(const SeriesEnd &end);
    // Rows synced into a file that has lost its name since (the stick pulled after the last
    // row) are not safe: they are written anew, and rows a failure held back get another try.
    // Asked before the series' rows may be dropped; endSeries and startNewSeries do it too.
    void checkFileIsThere();
    // Leaves the series (ended as not completed unless endSeries came first): what is still
    // unsaved gets one last try, the file is closed, and the next append opens a new file. Rows
    // that fail the last try are dropped; ask allRowsSaved() first.
    void startNewSeries();

    // The file being written; empty until the series' file has been created, and after a failed
    // sync until a fresh file has been created.
    QString filePath() const { return m_filePath; }
    // Done when the last append (or the last try of startNewSeries) saved every row; else a short
    // reason why rows are not safe now ("cannot write ...: No space left on device").
    const Outcome &rowsOutcome() const { return m_rowsOutcome; }
    // The file given up after a failed sync in this series (or in the series just ended, until the
    // next one's first row); empty if none. It holds only part of the series and cannot be
    // trusted; filePath() has all of it once rowsOutcome() is done.
    QString abandonedFile() const { return m_abandonedFile; }
    // The file given up went away from its path rather than failing a sync.
    bool abandonedFileVanished() const { return m_abandonedVanished; }
    // Every row appended in this series is written and synced to a file still trusted. True
    // before the first row and after startNewSeries.
    bool allRowsSaved() const { return m_synced == m_series.size(); }
    // The series' first rows, as many as are written and synced to a file still trusted.
    int savedRows() const;
    // A row of the current series has been appended: its file belongs to folder().
    bool seriesStarted() const { return m_seriesStarted; }
    QString folder() const { return m_folder; }
    // The labels the current series is filed under (those of the last one between series).
    SeriesLabels labels() const { return m_setup.labels; }
    // Done when the sidecar and the dataset's shared files of this series are written; else
    // what is missing and why. The rows' own safety is rowsOutcome()'s.
    Outcome datasetOutcome() const;

private:
    void writePending();
    Outcome writeRest();
    Outcome cutToWholeRows();
    Outcome syncWritten();
    Outcome fileStillAtPath();
    Outcome createFile();
    Outcome createRun(const DatasetFolder &folder, const QString &relative);
    Outcome writeSidecar(const QString &sidecar, QString note);
    DatasetFolder runFolder(const QString &relative) const;
    void prepareSharedFiles();
    void writeDatasetFilesAgain();
    void updateSidecar();
    void updateSidecarOrWriteAnew();
    void noteAbandonedRun();
    void finishSeries();
    void beginSeries();
    void abandonFile(bool vanished);
    void closeFile();

    QString m_folder;
    std::function<SeriesSetup()> m_describeSeries;
    std::function<QDateTime()> m_clock;
    LockWait m_lockWait;
    bool m_seriesStarted = false;
    SeriesSetup m_setup; // asked at the series' first row
    int m_rows = 0;
    SeriesEnd m_end; // its time is set when the series ends
    bool m_finalSidecarWritten = false;
    QString m_filePath;
    QString m_runFolder; // the file's folder, from the dataset's root
    QString m_fileName;
    QString m_sidecar; // from the dataset's root, as m_abandonedSidecar

    int m_fd = -1;
    FileAccess m_access; // of what is made in the dataset, from its root
    // Header and every row of the series: a file given up is written anew from it.
    QByteArray m_series;
    qint64 m_written = 0; // bytes of m_series in the file, whole rows once append returns
    qint64 m_synced = 0;  // of those, the ones a sync has put on disk
    QString m_abandonedFile;
    bool m_abandonedVanished = false;
    Outcome m_rowsOutcome = Outcome::done();
    bool m_sharedFilesDue = false; // a file was made since they were last tried
    bool m_sharedFilesWaitForLock = false;
    Outcome m_sharedFilesOutcome = Outcome::done();
    Outcome m_sidecarOutcome = Outcome::done();
    QString m_abandonedSidecar; // the sidecar of abandonedFile() while it lacks its note
    Outcome m_abandonedNoteOutcome = Outcome::done();
};
