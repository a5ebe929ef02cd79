// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/FileLock.h"

#include "storage/DatasetFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One holder per process at a time: the system would grant a second thread the lock its process
// already holds, and a descriptor of the lock file closed by any thread gives the lock up.
std::mutex &processLock() {
    static std::mutex lock;
    return lock;
}

// The lock file for writing (F_WRLCK needs that), or -1 and *why. O_NONBLOCK: a FIFO put there
// does not make the open wait for a reader. O_NOFOLLOW: a link put there by anyone who may write
// a shared study folder is not followed to a file of whoever records next.
int openLockFile(const QString &path, const FileAccess &access, QString *why) {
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

} // namespace

FileLock::FileLock(const QString &lockPath, const FileAccess &access) : m_threads(processLock()) {
    const auto failed = [&](const QString &why) {
        m_error = QStringLiteral("cannot lock %1: %2").arg(QDir::toNativeSeparators(lockPath), why);
        m_threads.unlock();
    };
    QString why;
    const int fd = openLockFile(lockPath, access, &why);
    if (fd < 0) {
        failed(why);
        return;
    }
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET; // l_start 0, l_len 0: the whole file, however long
    int locked = -1;
    do
        locked = ::fcntl(fd, F_SETLKW, &whole);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int lockError = errno;
        ::close(fd);
        failed(systemErrorText(lockError));
        return;
    }
    m_handle = fd;
}

FileLock::~FileLock() {
    // Closing the descriptor gives the record lock back.
    if (m_handle != -1)
        ::close(int(m_handle));
}
