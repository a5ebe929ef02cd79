// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/FileLock.h"

#include "storage/DatasetFolder.h"
#include "storage/WindowsFiles.h"

#include <QDir>

namespace {

// One holder per process at a time, as on POSIX systems. Windows' locks belong to a handle, so a
// second thread would wait on its own handle anyway; the mutex makes it wait without one.
std::mutex &processLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

// LockFileEx on the whole file (every byte there can be), which SMB carries to the server, so
// stations on other machines wait too. The lock file is not shared for deletion: no one removes
// it while it is held.
FileLock::FileLock(const QString &lockPath, const FileAccess &) : m_threads(processLock()) {
    const auto failed = [&](DWORD why) {
        m_error =
            QStringLiteral("cannot lock %1: %2")
                .arg(QDir::toNativeSeparators(lockPath), systemErrorText(errnoFromWindows(why)));
        m_threads.unlock();
    };
    const HANDLE file = CreateFileW(windowsPath(lockPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        failed(GetLastError());
        return;
    }
    // A link put there is opened itself, not followed, and refused.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(file);
        m_error = QStringLiteral("cannot lock %1: %2")
                      .arg(QDir::toNativeSeparators(lockPath),
                           (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                               ? linkRefused(lockPath)
                               : QStringLiteral("not a regular file"));
        m_threads.unlock();
        return;
    }
    // Waits until it is granted: the handle is not opened for overlapped use.
    OVERLAPPED whole{};
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        const DWORD why = GetLastError();
        CloseHandle(file);
        failed(why);
        return;
    }
    m_handle = reinterpret_cast<qintptr>(file);
}

FileLock::~FileLock() {
    if (m_handle == -1)
        return;
    // Given back at once: a lock left to the handle's closing goes when the system gets to it.
    const HANDLE file = reinterpret_cast<HANDLE>(m_handle);
    OVERLAPPED whole{};
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
}
