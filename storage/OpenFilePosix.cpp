// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/OpenFile.h"
#include "storage/OpenFileCalls.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

qint64 OpenFileCalls::writeAt(int fd, const char *data, qint64 size, qint64 offset) {
    for (;;) {
        const ssize_t written = ::pwrite(fd, data, static_cast<size_t>(size), offset);
        if (written >= 0 || errno != EINTR)
            return written;
    }
}

int OpenFileCalls::truncate(int fd, qint64 size) {
    for (;;) {
        const int result = ::ftruncate(fd, size);
        if (result == 0 || errno != EINTR)
            return result;
    }
}

int OpenFileCalls::sync(int fd) {
    return ::fsync(fd);
}
int OpenFileCalls::close(int fd) {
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
