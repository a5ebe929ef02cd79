// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/SyncTiming.h"

#include "storage/OpenFile.h"
#include "storage/SafeFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <chrono>

namespace {

// Tries before giving up on finding a free name: another file at a random 64-bit name is
// already unlikely once.
constexpr int nameTries = 8;

// A row as a series' TSV has them: fields of digits between tabs, a line feed at its end.
QByteArray scratchRow(int bytes) {
    QByteArray row(qMax(bytes, 1), '0');
    for (qsizetype i = 4; i < row.size() - 1; i += 5)
        row[i] = '\t';
    row[row.size() - 1] = '\n';
    return row;
}

// The whole row at offset, as the writer does: a short write goes on with the rest.
Outcome writeWhole(int fd, const QString &path, const QByteArray &row, qint64 offset) {
    qint64 done = 0;
    while (done < row.size()) {
        const Result<qint64> written =
            writeOpenFileAt(fd, path, row.constData() + done, row.size() - done, offset + done);
        if (!written.ok())
            return written.outcome();
        done += written.value();
    }
    return Outcome::done();
}

} // namespace

SyncTimes timeRowSyncs(const QString &folder, int rows, int rowBytes) {
    SyncTimes times;
    const QDir dir(folder);
    QString path;
    int fd = -1;
    for (int attempt = 0; attempt < nameTries && fd < 0; ++attempt) {
        path = dir.filePath(
            QStringLiteral(".quillon-sync-check-%1")
                .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')));
        fd = createNewFile(path, FileAccess{});
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        times.outcome =
            Outcome::failed(QStringLiteral("cannot make a scratch file in %1: %2")
                                .arg(QDir::toNativeSeparators(folder), systemErrorText(errno)));
        return times;
    }
    const QByteArray row = scratchRow(rowBytes);
    times.ms.reserve(static_cast<size_t>(qMax(rows, 0)));
    for (int i = 0; i < rows; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (Outcome written = writeWhole(fd, path, row, qint64(i) * row.size()); !written.ok()) {
            times.outcome = std::move(written);
            break;
        }
        if (Outcome synced = syncOpenFile(fd, path); !synced.ok()) {
            times.outcome = std::move(synced);
            break;
        }
        if (!isOpenFileAt(fd, path)) {
            times.outcome = Outcome::failed(fileWentAway(path));
            break;
        }
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        times.ms.push_back(took.count());
    }
    Outcome closed = closeOpenFile(fd, path);
    // A file that went away has nothing left to remove.
    const bool removed = QFile::remove(path) || !QFile::exists(path);
    if (times.outcome.ok())
        times.outcome = std::move(closed);
    if (!removed)
        times.outcome = Outcome::all(
            {times.outcome, Outcome::failed(QStringLiteral("cannot remove the scratch file %1")
                                                .arg(QDir::toNativeSeparators(path)))});
    return times;
}
