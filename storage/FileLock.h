// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "core/Outcome.h"
#include "storage/SafeFile.h"

#include <QString>

#include <chrono>
#include <functional>
#include <mutex>

// An exclusive lock that every program changing a shared folder's files takes first, so that
// stations writing one study folder at the same time change them one after the other.
//
// It is advisory: it holds against programs that take the same lock, nothing else. The lock lives
// on a lock file, which stays in place (removing it while another waits would give two holders).
// On POSIX systems it is an fcntl record lock (F_WRLCK), which NFS carries to the other machines
// through its lock manager and SMB mounts with POSIX locks; flock may stay on one machine there.
// The system's record locks belong to the process, not to one descriptor, so the lock is also
// held against the process's own other threads. On Windows it is LockFileEx on the whole file,
// which SMB carries to the server too. Each system's calls are in a file of their own
// (FileLockPosix.cpp, FileLockWindows.cpp).
//
// A station that holds the lock and hangs (a share gone, a program stopped in a debugger) must not
// stop the others for ever: the lock is waited for with a bound, tried again every few tens of
// milliseconds, and the caller decides what to do without it.
class FileLock {
public:
    // Opens lockPath (made with access when missing) and takes the lock: at once when no one else
    // holds it, else as soon as it is given back within patience. stillWaiting, when given, is
    // asked at each refusal, the first included (so it can tell that the lock is waited for);
    // false stops waiting at once.
    FileLock(const QString &lockPath, const FileAccess &access, std::chrono::milliseconds patience,
             const std::function<bool()> &stillWaiting = {});
    // Gives the lock back.
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Done while the lock is held; else why not: "cannot lock <path>: <the system's words>".
    const Outcome &outcome() const { return m_outcome; }
    // Not held because someone else held it all the time it was waited for.
    bool heldElsewhere() const { return m_heldElsewhere; }

private:
    // Each system's calls: the lock file opened for locking (-1 and *why when it cannot be), the
    // whole file locked without waiting, and the file closed, which gives the lock back.
    enum class Attempt { Granted, HeldElsewhere, Failed };
    static qintptr openLockFile(const QString &path, const FileAccess &access, QString *why);
    static Attempt tryToLock(qintptr handle, QString *why);
    static void closeLockFile(qintptr handle);

    std::unique_lock<std::mutex> m_threads;
    qintptr m_handle = -1;
    bool m_heldElsewhere = false;
    Outcome m_outcome = Outcome::done();
};
