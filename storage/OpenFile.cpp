// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/OpenFile.h"

#include <QFile>

#include <cerrno>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
qint64 writeOpenFileAt(int fd, const char *data, qint64 size, qint64 offset) {
    if (_lseeki64(fd, offset, SEEK_SET) < 0)
        return -1;
    return _write(fd, data, static_cast<unsigned>(qMin<qint64>(size, 1 << 30)));
}

int truncateOpenFile(int fd, qint64 size) {
    const errno_t error = _chsize_s(fd, size);
    errno = error;
    return error == 0 ? 0 : -1;
}

// _commit is FlushFileBuffers on the descriptor's handle.
int syncOpenFile(int fd) {
    return _commit(fd);
}
int closeOpenFile(int fd) {
    return _close(fd);
}
// A file open for writing here cannot be deleted or its folder removed; a drive that goes away
// fails the writes and syncs instead.
bool isOpenFileAt(int, const QString &) {
    return true;
}
#else
qint64 writeOpenFileAt(int fd, const char *data, qint64 size, qint64 offset) {
    for (;;) {
        const ssize_t written = ::pwrite(fd, data, static_cast<size_t>(size), offset);
        if (written >= 0 || errno != EINTR)
            return written;
    }
}

int truncateOpenFile(int fd, qint64 size) {
    for (;;) {
        const int result = ::ftruncate(fd, size);
        if (result == 0 || errno != EINTR)
            return result;
    }
}

int syncOpenFile(int fd) {
    return ::fsync(fd);
}
int closeOpenFile(int fd) {
    return ::close(fd);
}
// The descriptor still writes into the file its path names: not unlinked (its folder removed
// with it), not replaced, its share still there.
bool isOpenFileAt(int fd, const QString &path) {
    struct stat open {};
    struct stat named {};
    if (::fstat(fd, &open) != 0 || open.st_nlink == 0)
        return false;
    if (::stat(QFile::encodeName(path).constData(), &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}
#endif
