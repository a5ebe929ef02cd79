// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "storage/SafeFile.h"

#include <QString>

#include <mutex>

// An exclusive lock that every program changing a shared folder's files takes first, so that
// stations writing one study folder at the same time change them one after the other.
//
// It is advisory: it holds against programs that take the same lock, nothing else. The lock lives
// on a lock file, which stays in place (removing it while another waits would give two holders).
// On POSIX systems it is an fcntl record lock (F_WRLCK, waited for with F_SETLKW), which NFS
// carries to the other machines through its lock manager and SMB mounts with POSIX locks; flock
// may stay on one machine there. The system's record locks belong to the process, not to one
// descriptor, so the lock is also held against the process's own other threads. On Windows it is
// LockFileEx on the whole file, which SMB carries to the server too. Each system's calls are in a
// file of their own (FileLockPosix.cpp, FileLockWindows.cpp).
class FileLock {
public:
    // Opens lockPath (made with access when missing) and waits, as long as it takes, until no one
    // else holds the lock.
    FileLock(const QString &lockPath, const FileAccess &access);
    // Gives the lock back.
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool isHeld() const { return m_handle != -1; }
    // Why the lock is not held: "cannot lock <path>: <the system's words>".
    QString error() const { return m_error; }

private:
    std::unique_lock<std::mutex> m_threads;
    qintptr m_handle = -1;
    QString m_error;
};
