// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

// Another station's program holding a dataset's lock: a child process that takes the fcntl
// record lock on the whole lock file, as the program does, and keeps it until release() (or the
// end of the object). POSIX only: the child is forked.

#include <QFile>
#include <QString>

#ifdef Q_OS_UNIX
#include <cerrno>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

class LockHeldElsewhere {
public:
    explicit LockHeldElsewhere(const QString &lockPath) {
        const QByteArray path = QFile::encodeName(lockPath);
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_done) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only what is safe in a child of a process with threads.
            ::close(ready[0]);
            ::close(m_done[1]);
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            if (fd < 0 || ::fcntl(fd, F_SETLKW, &whole) != 0)
                ::_exit(1);
            const char held = 'h';
            if (::write(ready[1], &held, 1) != 1)
                ::_exit(1);
            char byte = 0;
            // Until the parent closes its end.
            while (::read(m_done[0], &byte, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_done[0]);
        m_done[0] = -1;
        char held = 0;
        while (m_pid > 0 && ::read(ready[0], &held, 1) < 0 && errno == EINTR) {
        }
        m_held = held == 'h';
        ::close(ready[0]);
    }
    ~LockHeldElsewhere() { release(); }
    LockHeldElsewhere(const LockHeldElsewhere &) = delete;
    LockHeldElsewhere &operator=(const LockHeldElsewhere &) = delete;

    bool isHeld() const { return m_held; }
    // The child gives the lock back and is gone when this returns.
    void release() {
        if (m_done[1] >= 0)
            ::close(m_done[1]);
        m_done[1] = -1;
        if (m_pid > 0) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        m_pid = -1;
        m_held = false;
    }

private:
    pid_t m_pid = -1;
    int m_done[2] = {-1, -1};
    bool m_held = false;
};
#endif
