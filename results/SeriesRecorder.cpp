#include "results/SeriesRecorder.h"

#include "experiment/TimeText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <filesystem>
#include <system_error>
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

QString systemReason(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

// The recorder works on a file descriptor of its own rather than a QFile: it needs to sync the
// very descriptor it wrote through, and to know how many bytes each write really took.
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

qint64 writeSome(int fd, const char *data, qint64 size) {
    return _write(fd, data, static_cast<unsigned>(qMin<qint64>(size, 1 << 30)));
}

// _commit is FlushFileBuffers on the descriptor's handle.
int syncFile(int fd) {
    return _commit(fd);
}
int closeDescriptor(int fd) {
    return _close(fd);
}
// NTFS journals directory entries; there is no folder to sync.
void syncFolder(const QString &) {}
#else
int openNewFile(const QString &path) {
    // O_EXCL: a file that exists, made by anyone at any moment, is never opened.
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  0666);
}

qint64 writeSome(int fd, const char *data, qint64 size) {
    for (;;) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written >= 0 || errno != EINTR)
            return written;
    }
}

int syncFile(int fd) {
    return ::fsync(fd);
}
int closeDescriptor(int fd) {
    return ::close(fd);
}

// A new file's name lives in its folder: sync that too, or a power cut can lose the whole file.
void syncFolder(const QString &folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
#endif

// QDir::mkpath says only whether it worked; the user needs to read why not.
bool createFolder(const QString &folder, QString *error) {
    if (folder.isEmpty()) {
        *error = QStringLiteral("no results folder");
        return false;
    }
    std::error_code code;
    std::filesystem::create_directories(std::filesystem::path(folder.toStdU16String()), code);
    if (code && !QFileInfo(folder).isDir()) {
        *error = QStringLiteral("cannot create folder %1: %2")
                     .arg(QDir::toNativeSeparators(folder), QString::fromStdString(code.message()));
        return false;
    }
    return true;
}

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
        m_pending = csvHeader();
    }
    m_pending += csvRow(number, stimulusMs, secondButtonMs);
    return writePending();
}

void SeriesRecorder::startNewSeries() {
    // A last try for rows a failure held back; if it fails too, lastError() keeps saying so.
    if (!m_pending.isEmpty() || m_unsynced)
        writePending();
    closeFile();
    m_seriesStarted = false;
    m_pending.clear();
}

bool SeriesRecorder::writePending() {
    if (m_fd < 0 && !createFile())
        return false;
    while (!m_pending.isEmpty()) {
        const qint64 written = writeSome(m_fd, m_pending.constData(), m_pending.size());
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            m_lastError = QStringLiteral("cannot write %1: %2")
                              .arg(QDir::toNativeSeparators(m_filePath), systemReason(error));
            return false;
        }
        // What the disk took stays there; the rest goes next time, right after it.
        m_pending.remove(0, written);
        m_unsynced = true;
    }
    if (m_unsynced) {
        if (syncFile(m_fd) != 0) {
            m_lastError = QStringLiteral("cannot sync %1: %2")
                              .arg(QDir::toNativeSeparators(m_filePath), systemReason(errno));
            return false;
        }
        m_unsynced = false;
    }
    m_lastError.clear();
    return true;
}

bool SeriesRecorder::createFile() {
    if (!createFolder(m_folder, &m_lastError))
        return false;
    const QString base =
        QDir(m_folder).filePath(m_seriesStart.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
    // Enough for a series a second for a quarter of an hour; past that something else is wrong.
    constexpr int maxSuffix = 999;
    for (int suffix = 1; suffix <= maxSuffix; ++suffix) {
        const QString path = suffix == 1 ? base + QStringLiteral(".csv")
                                         : base + QStringLiteral("-%1.csv").arg(suffix);
        const int fd = openNewFile(path);
        const int error = errno;
        if (fd >= 0) {
            m_fd = fd;
            m_filePath = path;
            syncFolder(m_folder);
            return true;
        }
        // Windows says "access denied", not "exists", for a folder of that name.
        if (error != EEXIST && !QFileInfo::exists(path)) {
            m_lastError = QStringLiteral("cannot create file %1: %2")
                              .arg(QDir::toNativeSeparators(path), systemReason(error));
            return false;
        }
    }
    m_lastError = QStringLiteral("cannot create file %1.csv: %2 names are taken")
                      .arg(QDir::toNativeSeparators(base))
                      .arg(maxSuffix);
    return false;
}

void SeriesRecorder::closeFile() {
    if (m_fd >= 0)
        closeDescriptor(m_fd);
    m_fd = -1;
    m_filePath.clear();
    m_unsynced = false;
}

bool writeSeriesCsv(const QString &path, const QList<RecordedMeasurement> &rows, QString *error) {
    QByteArray bytes = csvHeader();
    for (const RecordedMeasurement &row : rows)
        bytes += csvRow(row.number, row.stimulusMs, row.secondButtonMs);

    QSaveFile file(path);
    const auto fail = [&](const QString &reason) {
        if (error)
            *error =
                QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason);
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // commit() does not notice when the last flush writes only part of the bytes (a full disk):
    // check the count and flush first, or a cut-off file would replace the old one.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
