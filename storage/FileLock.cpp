// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/FileLock.h"

#include <QDir>

#include <algorithm>
#include <thread>

namespace {

// One holder per process at a time: the system would grant a second thread the lock its process
// already holds (POSIX), and a descriptor of the lock file closed by any thread gives the lock up.
std::mutex &processLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

FileLock::FileLock(const QString &lockPath, const FileAccess &access,
                   std::chrono::milliseconds patience, const std::function<bool()> &stillWaiting)
    : m_threads(processLock(), std::defer_lock) {
    using namespace std::chrono_literals;
    const auto failed = [&](const QString &why) {
        m_outcome = Outcome::failed(
            QStringLiteral("cannot lock %1: %2").arg(QDir::toNativeSeparators(lockPath), why));
    };
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Soon after a short change, not too often on a share while a station keeps it.
    std::chrono::milliseconds pause = 2ms;
    for (;;) {
        // The file is opened only while no other thread of the process holds the lock.
        if (m_threads.try_lock()) {
            QString why;
            const qintptr handle = openLockFile(lockPath, access, &why);
            const Attempt attempt = handle == -1 ? Attempt::Failed : tryToLock(handle, &why);
            if (attempt == Attempt::Granted) {
                m_handle = handle;
                return;
            }
            if (handle != -1)
                closeLockFile(handle);
            m_threads.unlock();
            if (attempt == Attempt::Failed) {
                failed(why);
                return;
            }
        }
        if ((stillWaiting && !stillWaiting()) || std::chrono::steady_clock::now() >= deadline) {
            m_heldElsewhere = true;
            failed(QStringLiteral("another station or program holds it"));
            return;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

FileLock::~FileLock() {
    if (m_handle != -1)
        closeLockFile(m_handle);
}
