// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/FileLock.h"

#include "storage/DatasetFolder.h"
#include "storage/WindowsFiles.h"

// The lock file is not shared for deletion: no one removes it while it is held.
qintptr FileLock::openLockFile(const QString &path, const FileAccess &, QString *why) {
    const HANDLE file = CreateFileW(windowsPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *why = systemErrorText(errnoFromWindows(GetLastError()));
        return -1;
    }
    // A link put there is opened itself, not followed, and refused.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        CloseHandle(file);
        *why = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                   ? linkRefused(path)
                   : QStringLiteral("not a regular file");
        return -1;
    }
    return reinterpret_cast<qintptr>(file);
}

// LockFileEx on the whole file (every byte there can be), which SMB carries to the server, so
// stations on other machines are refused too. Windows' locks belong to a handle; the process's
// mutex keeps a second thread from taking one beside the first's.
FileLock::Attempt FileLock::tryToLock(qintptr handle, QString *why) {
    OVERLAPPED whole{};
    if (LockFileEx(reinterpret_cast<HANDLE>(handle),
                   LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &whole))
        return Attempt::Granted;
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
        return Attempt::HeldElsewhere;
    *why = systemErrorText(errnoFromWindows(error));
    return Attempt::Failed;
}

// Given back at once: a lock left to the handle's closing goes when the system gets to it.
void FileLock::closeLockFile(qintptr handle) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    OVERLAPPED whole{};
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
}
