// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/SeriesRecorder.h"

#include "experiment/TimeText.h"
#include "storage/SafeFile.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Plain ASCII, "." as the decimal point whatever the locale: R, pandas and spreadsheets read it.
QByteArray csvHeader() {
    return QByteArrayLiteral("number,stimulus_ms,second_button_ms\n");
}

QByteArray csvRow(int number, double stimulusMs, double secondButtonMs) {
    const QString point = QStringLiteral(".");
    return QByteArray::number(number) + ',' + formatTime(stimulusMs, point).toUtf8() + ',' +
           formatTime(secondButtonMs, point).toUtf8() + '\n';
}

// 2026-12-15_14-03-07+0100: the offset keeps names apart when the clock is set back an hour.
QString fileBaseName(const QDateTime &start) {
    const int offsetMinutes = start.offsetFromUtc() / 60;
    const int minutes = qAbs(offsetMinutes);
    return start.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
           (offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// The recorder works on a file descriptor of its own rather than a QFile: it needs to sync the
// very descriptor it wrote through, to know how many bytes each write really took, and to cut a
// row the disk took only part of.
#ifdef Q_OS_WIN
int openNewFile(const QString &path) {
    const QString native = QDir::toNativeSeparators(path);
    int fd = -1;
    const errno_t error = _wsopen_s(&fd, reinterpret_cast<const wchar_t *>(native.utf16()),
                                    _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                    _SH_DENYNO, _S_IREAD | _S_IWRITE);
    if (error != 0) {
        errno = error;
        return -1;
    }
    return fd;
}

qint64 writeAt(int fd, const char *data, qint64 size, qint64 offset) {
    if (_lseeki64(fd, offset, SEEK_SET) < 0)
        return -1;
    return _write(fd, data, static_cast<unsigned>(qMin<qint64>(size, 1 << 30)));
}

int truncateFile(int fd, qint64 size) {
    const errno_t error = _chsize_s(fd, size);
    errno = error;
    return error == 0 ? 0 : -1;
}

// _commit is FlushFileBuffers on the descriptor's handle.
int syncFile(int fd) {
    return _commit(fd);
}
int closeDescriptor(int fd) {
    return _close(fd);
}
int removeFile(const QString &path) {
    return QFile::remove(path) ? 0 : -1;
}
#else
int openNewFile(const QString &path) {
    // O_EXCL: a file that exists, made by anyone at any moment, is never opened.
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  0600);
}

qint64 writeAt(int fd, const char *data, qint64 size, qint64 offset) {
    for (;;) {
        const ssize_t written = ::pwrite(fd, data, static_cast<size_t>(size), offset);
        if (written >= 0 || errno != EINTR)
            return written;
    }
}

int truncateFile(int fd, qint64 size) {
    for (;;) {
        const int result = ::ftruncate(fd, size);
        if (result == 0 || errno != EINTR)
            return result;
    }
}

int syncFile(int fd) {
    return ::fsync(fd);
}
int closeDescriptor(int fd) {
    return ::close(fd);
}
int removeFile(const QString &path) {
    return ::unlink(QFile::encodeName(path).constData());
}
#endif

} // namespace

SeriesRecorder::SeriesRecorder(QString folder, std::function<QDateTime()> clock)
    : m_folder(std::move(folder)), m_clock(std::move(clock)) {}

SeriesRecorder::~SeriesRecorder() {
    startNewSeries();
}

bool SeriesRecorder::append(int number, double stimulusMs, double secondButtonMs) {
    if (!m_seriesStarted) {
        m_seriesStarted = true;
        m_seriesStart = m_clock();
        m_series = csvHeader();
        m_abandonedFile.clear();
    }
    m_series += csvRow(number, stimulusMs, secondButtonMs);
    return writePending();
}

void SeriesRecorder::startNewSeries() {
    // A last try for rows a failure held back; if it fails too, lastError() keeps saying so.
    if (!allRowsSaved())
        writePending();
    closeFile();
    m_seriesStarted = false;
    m_series.clear();
}

bool SeriesRecorder::writePending() {
    // Once more after a failed sync, into a fresh file, so the rows are safe before append
    // returns; not more, so a disk that fails every sync does not get a file per try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_fd < 0 && !createFile())
            return false;
        const bool written = writeRest();
        // After a short write too: the whole rows that went in are made safe.
        if (!syncWritten()) {
            abandonFile();
            continue;
        }
        if (!written)
            return false;
        m_lastError.clear();
        return true;
    }
    return false;
}

bool SeriesRecorder::writeRest() {
    while (m_written < m_series.size()) {
        const qint64 written =
            writeAt(m_fd, m_series.constData() + m_written, m_series.size() - m_written, m_written);
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            m_lastError = QStringLiteral("cannot write %1: %2")
                              .arg(QDir::toNativeSeparators(m_filePath), systemErrorText(error));
            cutToWholeRows();
            return false;
        }
        m_written += written;
    }
    return true;
}

// A row the disk took only part of ("222,1") would read as a real time: it goes, and is written
// whole with the rest later.
void SeriesRecorder::cutToWholeRows() {
    const qint64 whole = QByteArrayView(m_series).first(m_written).lastIndexOf('\n') + 1;
    if (whole == m_written)
        return;
    if (truncateFile(m_fd, whole) != 0) {
        // The part stays; the next write goes on right after it and makes the row whole.
        m_lastError +=
            QStringLiteral(" (its last row is cut short: %1)").arg(systemErrorText(errno));
        return;
    }
    m_written = whole;
}

bool SeriesRecorder::syncWritten() {
    if (m_synced == m_written)
        return true;
    if (syncFile(m_fd) != 0) {
        m_lastError = QStringLiteral("cannot sync %1: %2")
                          .arg(QDir::toNativeSeparators(m_filePath), systemErrorText(errno));
        return false;
    }
    m_synced = m_written;
    return true;
}

bool SeriesRecorder::createFile() {
    if (m_folder.isEmpty()) {
        m_lastError = QStringLiteral("no results folder");
        return false;
    }
    if (!createPrivateFolders(m_folder, &m_lastError))
        return false;
    const QString base = QDir(m_folder).filePath(fileBaseName(m_seriesStart));
    // Enough for a series a second for a quarter of an hour; past that something else is wrong.
    constexpr int maxSuffix = 999;
    for (int suffix = 1; suffix <= maxSuffix; ++suffix) {
        const QString path = suffix == 1 ? base + QStringLiteral(".csv")
                                         : base + QStringLiteral("-%1.csv").arg(suffix);
        const int fd = openNewFile(path);
        const int error = errno;
        if (fd >= 0) {
            // A new file's name lives in its folder: until that is synced a power cut can lose
            // the whole file. The file is still empty and ours alone; it goes, and the next
            // append tries again.
            if (!syncFolder(m_folder)) {
                m_lastError = QStringLiteral("cannot sync folder %1: %2")
                                  .arg(QDir::toNativeSeparators(m_folder), systemErrorText(errno));
                closeDescriptor(fd);
                removeFile(path);
                return false;
            }
            m_fd = fd;
            m_filePath = path;
            m_written = 0;
            m_synced = 0;
            return true;
        }
        // Windows says "access denied", not "exists", for a folder of that name.
        if (error != EEXIST && !QFileInfo::exists(path)) {
            m_lastError = QStringLiteral("cannot create file %1: %2")
                              .arg(QDir::toNativeSeparators(path), systemErrorText(error));
            return false;
        }
    }
    m_lastError = QStringLiteral("cannot create file %1.csv: %2 names are taken")
                      .arg(QDir::toNativeSeparators(base))
                      .arg(maxSuffix);
    return false;
}

// The user's data stays where it is; the series is written anew from memory.
void SeriesRecorder::abandonFile() {
    m_abandonedFile = m_filePath;
    closeFile();
}

void SeriesRecorder::closeFile() {
    if (m_fd >= 0)
        closeDescriptor(m_fd);
    m_fd = -1;
    m_filePath.clear();
    m_written = 0;
    m_synced = 0;
}

bool writeSeriesCsv(const QString &path, const QList<RecordedMeasurement> &rows, QString *error) {
    QByteArray bytes = csvHeader();
    for (const RecordedMeasurement &row : rows)
        bytes += csvRow(row.number, row.stimulusMs, row.secondButtonMs);
    // Not QSaveFile: its commit() does not say when the final sync fails.
    return replaceFileAtomically(path, bytes, error);
}
