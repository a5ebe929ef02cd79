#pragma once

#include "results/RecordedMeasurement.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

// Puts every recorded measurement on disk the moment it is recorded, so a crash, a killed process
// or a power cut loses nothing already shown in the table.
//
// Each series goes to its own CSV file in folder, named by the time of the series' first row
// (2026-12-15_14-03-07.csv; -2, -3, ... before ".csv" when that name is taken: a file that exists
// is never appended to or overwritten). The file is created at the series' first row, so there are
// no empty files. Header "number,stimulus_ms,second_button_ms", times with "." whatever the locale,
// UTF-8, LF line ends. Each row is written and synced to disk before append returns.
//
// A failure never stops the series: append returns false and says why, and keeps the bytes it
// could not write. The next append writes them first, into the same file, continuing exactly where
// the disk stopped, so the file always holds the series' rows in order, never a row twice and
// never a broken line between two good ones. Nothing already in the file is rewritten.
class SeriesRecorder {
public:
    explicit SeriesRecorder(QString folder,
                            std::function<QDateTime()> clock = &QDateTime::currentDateTime);
    ~SeriesRecorder();

    SeriesRecorder(const SeriesRecorder &) = delete;
    SeriesRecorder &operator=(const SeriesRecorder &) = delete;

    // Writes and syncs the row (and any rows an earlier failure left unwritten). The folder is
    // created with its parents at the series' first row. False on failure, with lastError().
    bool append(int number, double stimulusMs, double secondButtonMs);

    // Ends the series: what is still unwritten gets one last try, the file is closed, and the
    // next append opens a new file.
    void startNewSeries();

    // The file being written; empty until the series' file has been created.
    QString filePath() const { return m_filePath; }
    // Empty after a successful append; else a short reason ("cannot create folder ...: ...").
    QString lastError() const { return m_lastError; }

private:
    bool writePending();
    bool createFile();
    void closeFile();

    QString m_folder;
    std::function<QDateTime()> m_clock;
    bool m_seriesStarted = false;
    QDateTime m_seriesStart; // read at the series' first row; names its file
    QString m_filePath;
    int m_fd = -1;
    QByteArray m_pending;    // bytes of the series not yet on disk, in file order
    bool m_unsynced = false; // written, but a sync failed
    QString m_lastError;
};

// The whole series as one CSV file in the format above, for "Save data...". The file is replaced
// atomically: on failure an existing file is left as it was, and *error (if given) says why.
bool writeSeriesCsv(const QString &path, const QList<RecordedMeasurement> &rows, QString *error);
