// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/FileLock.h"

#include "storage/DatasetFolder.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// For writing (F_WRLCK needs that). O_NONBLOCK: a FIFO put there does not make the open wait for
// a reader. O_NOFOLLOW: a link put there by anyone who may write a shared study folder is not
// followed to a file of whoever records next.
qintptr FileLock::openLockFile(const QString &path, const FileAccess &access, QString *why) {
    int fd = createNewFile(path, access);
    if (fd < 0 && errno == EEXIST)
        fd = ::open(QFile::encodeName(path).constData(),
                    O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *why = errno == ELOOP ? linkRefused(path) : systemErrorText(errno);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        *why = QStringLiteral("not a regular file");
        return -1;
    }
    return fd;
}

FileLock::Attempt FileLock::tryToLock(qintptr handle, QString *why) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET; // l_start 0, l_len 0: the whole file, however long
    int locked = -1;
    do
        locked = ::fcntl(int(handle), F_SETLK, &whole);
    while (locked != 0 && errno == EINTR);
    if (locked == 0)
        return Attempt::Granted;
    if (errno == EACCES || errno == EAGAIN)
        return Attempt::HeldElsewhere;
    *why = systemErrorText(errno);
    return Attempt::Failed;
}

// Closing the descriptor gives the record lock back.
void FileLock::closeLockFile(qintptr handle) {
    ::close(int(handle));
}
