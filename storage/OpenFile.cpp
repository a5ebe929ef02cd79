// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/OpenFile.h"

#include "storage/OpenFileCalls.h"
#include "storage/SafeFile.h"

#include <QDir>

#include <cerrno>

namespace {

// Turns the errno failures of the per-system OpenFileCalls into outcomes worded for the user.
// errno is handed over by value, so it is read before the string building here can change it.
Outcome failedTo(const char *step, const QString &path, int error) {
    return Outcome::failed(
        QStringLiteral("cannot %1 %2: %3")
            .arg(QLatin1String(step), QDir::toNativeSeparators(path), systemErrorText(error)));
}

} // namespace

Result<qint64> writeOpenFileAt(int fd, const QString &path, const char *data, qint64 size,
                               qint64 offset) {
    const qint64 written = OpenFileCalls::writeAt(fd, data, size, offset);
    // Taking nothing sets no errno, so 0 is reported as ENOSPC; size must therefore be above 0. A
    // short write is a success: 40 of 100 bytes returns 40 and leaves the other 60 to the caller.
    if (written <= 0)
        return failedTo("write", path, written < 0 ? errno : ENOSPC);
    return written;
}

Outcome truncateOpenFile(int fd, qint64 size) {
    if (OpenFileCalls::truncate(fd, size) != 0)
        return Outcome::failed(systemErrorText(errno));
    return Outcome::done();
}

Outcome syncOpenFile(int fd, const QString &path) {
    if (OpenFileCalls::sync(fd) != 0)
        return failedTo("sync", path, errno);
    return Outcome::done();
}

QString fileWentAway(const QString &path) {
    return QStringLiteral("%1 went away (its folder was removed or its disk or share is gone)")
        .arg(QDir::toNativeSeparators(path));
}

Outcome closeOpenFile(int fd, const QString &path) {
    if (OpenFileCalls::close(fd) != 0)
        return failedTo("close", path, errno);
    return Outcome::done();
}
