// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/RecordedMeasurement.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

// Puts every recorded measurement on disk the moment it is recorded, so a crash, a killed process
// or a power cut loses nothing already shown in the table.
//
// Each series goes to its own CSV file in folder, named by the time of the series' first row with
// its offset from UTC, so that after a clock change a name is neither repeated nor ambiguous
// (2026-12-15_14-03-07+0100.csv; -2, -3, ... before ".csv" when that name is taken: a file that
// exists is never appended to or overwritten). The file is created at the series' first row, so
// a series without rows leaves no file (a disk full from the start can leave an empty one). Header
// "number,stimulus_ms,second_button_ms", times with "." whatever the locale, UTF-8, LF line ends.
// Each row is written and synced to disk before append returns. Folders it creates are the user's
// alone (0700), and so are its files (0600): they hold subjects' data.
//
// A failure never stops the series: append returns false and says why, and the rows stay with the
// recorder until they are safe. What it promises on every fault:
// - A short write (a full disk) is cut back to the end of the last whole row before append
//   returns, so the file never ends in a broken row that would read as a real time. The rows not
//   in the file are written with the next append (or when the series ends), right after the last
//   whole one: the file holds the series' rows in order, never a row twice.
// - A failed sync is final for that file: the kernel reports it once and may have dropped what
//   was not yet on disk, so a later sync that "works" proves nothing. The file is given up where
//   it stands (closed, never deleted: abandonedFile() names it) and the whole series, header and
//   every row so far, is written and synced to a fresh file at once. Should that fail too, each
//   later append tries again.
class SeriesRecorder {
public:
    explicit SeriesRecorder(QString folder,
                            std::function<QDateTime()> clock = &QDateTime::currentDateTime);
    ~SeriesRecorder();

    SeriesRecorder(const SeriesRecorder &) = delete;
    SeriesRecorder &operator=(const SeriesRecorder &) = delete;

    // Writes and syncs the row (and any rows an earlier failure left unwritten). The folder is
    // created with its parents at the series' first row. True only when every row of the series
    // is on disk; else false, with lastError().
    bool append(int number, double stimulusMs, double secondButtonMs);

    // Ends the series: what is still unsaved gets one last try, the file is closed, and the next
    // append opens a new file. Rows that fail the last try are dropped; ask allRowsSaved() first.
    void startNewSeries();

    // The file being written; empty until the series' file has been created, and after a failed
    // sync until a fresh file has been created.
    QString filePath() const { return m_filePath; }
    // Empty when the last append (or the last try of startNewSeries) saved every row; else a short
    // reason why rows are not safe now ("cannot write ...: No space left on device").
    QString lastError() const { return m_lastError; }
    // The file given up after a failed sync in this series (or in the series just ended, until the
    // next one's first row); empty if none. It holds only part of the series and cannot be
    // trusted; filePath() has all of it once lastError() is empty.
    QString abandonedFile() const { return m_abandonedFile; }
    // Every row appended in this series is written and synced to a file still trusted. True
    // before the first row and after startNewSeries.
    bool allRowsSaved() const { return m_synced == m_series.size(); }
    // A row of the current series has been appended: its file belongs to folder().
    bool seriesStarted() const { return m_seriesStarted; }
    QString folder() const { return m_folder; }

private:
    bool writePending();
    bool writeRest();
    void cutToWholeRows();
    bool syncWritten();
    bool createFile();
    void abandonFile();
    void closeFile();

    QString m_folder;
    std::function<QDateTime()> m_clock;
    bool m_seriesStarted = false;
    QDateTime m_seriesStart; // read at the series' first row; names its file
    QString m_filePath;
    int m_fd = -1;
    // Header and every row of the series: a file given up is written anew from it.
    QByteArray m_series;
    qint64 m_written = 0; // bytes of m_series in the file, whole rows once append returns
    qint64 m_synced = 0;  // of those, the ones a sync has put on disk
    QString m_abandonedFile;
    QString m_lastError;
};

// The whole series as one CSV file in the format above, for "Save data...". The file is replaced
// atomically and synced: on failure an existing file is left as it was, and *error (if given)
// says why.
bool writeSeriesCsv(const QString &path, const QList<RecordedMeasurement> &rows, QString *error);
