// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/WindowsFiles.h"

#include <QDir>

#include <cerrno>

#include <io.h>

// Wraps the Win32 file calls that the Windows storage code builds on. Paths pass through
// windowsPath before each wide-character call, and a failure's reason stays in GetLastError()
// until errnoFromWindows turns it into errno. A handle from createNewHandle is the caller's to
// close, while identifyPath closes the one it opens.
std::wstring windowsPath(const QString &path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

HANDLE handleOf(int fd) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

// Several errors share one errno, so a caller that must tell them apart looks at the Windows code
// first, as creationErrno does with ERROR_PATH_NOT_FOUND.
int errnoFromWindows(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_CURRENT_DIRECTORY:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
        return EINVAL;
    default:
        return EIO;
    }
}

// Call it straight after the failed call: another Windows call in between may replace the error.
int failWithLastError() {
    errno = errnoFromWindows(GetLastError());
    return -1;
}

// CREATE_NEW fails with ERROR_FILE_EXISTS when the name is taken, which replaceFileAtomically
// relies on to try another.
HANDLE createNewHandle(const QString &path) {
    return CreateFileW(windowsPath(path).c_str(), GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool writeAll(HANDLE file, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        // WriteFile counts in 32 bits, so at most 1 GiB goes at once: 2.5 GiB takes at least three
        // writes.
        const DWORD chunk = DWORD(qMin<qsizetype>(bytes.size() - done, 1 << 30));
        if (!WriteFile(file, bytes.constData() + done, chunk, &written, nullptr))
            return false;
        // A write that succeeds with no progress would loop forever, and leaves no error for the
        // caller to read.
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        done += written;
    }
    return true;
}

// *identity is written only on success, so compare it only after true.
bool identifyFile(HANDLE file, FileIdentity *identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) || info.nNumberOfLinks == 0)
        return false;
    *identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder.
bool identifyPath(const QString &path, FileIdentity *identity) {
    // Attributes only, shared every way: it disturbs no one who has the file open.
    const HANDLE named = CreateFileW(windowsPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE)
        return false;
    const bool identified = identifyFile(named, identity);
    CloseHandle(named);
    return identified;
}
