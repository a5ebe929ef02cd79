// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/OpenFile.h"
#include "storage/OpenFileCalls.h"
#include "storage/WindowsFiles.h"

#include <cerrno>

#include <io.h>

// The descriptor is the C runtime's; every step goes to the Windows handle behind it, so no C
// runtime buffer or shared file position stands between a row and the disk.

qint64 OpenFileCalls::writeAt(int fd, const char *data, qint64 size, qint64 offset) {
    const HANDLE file = handleOf(fd);
    if (file == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // The offset travels with the call, as with pwrite.
    OVERLAPPED at{};
    at.Offset = DWORD(quint64(offset) & 0xffffffffU);
    at.OffsetHigh = DWORD(quint64(offset) >> 32);
    DWORD written = 0;
    if (!WriteFile(file, data, DWORD(qMin<qint64>(size, 1 << 30)), &written, &at))
        return failWithLastError();
    return qint64(written);
}

int OpenFileCalls::truncate(int fd, qint64 size) {
    const HANDLE file = handleOf(fd);
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = size;
    if (file == INVALID_HANDLE_VALUE ||
        !SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end))
        return failWithLastError();
    return 0;
}

int OpenFileCalls::sync(int fd) {
    const HANDLE file = handleOf(fd);
    if (file == INVALID_HANDLE_VALUE || !FlushFileBuffers(file))
        return failWithLastError();
    return 0;
}

int OpenFileCalls::close(int fd) {
    return _close(fd); // closes the handle too
}

// The file is opened with FILE_SHARE_DELETE, as POSIX files are: it can be deleted or renamed,
// and its folder with it, while it is written. A deleted file may keep its name until its last
// handle closes (delete pending): that counts as gone.
bool isOpenFileAt(int fd, const QString &path) {
    const HANDLE open = handleOf(fd);
    FileIdentity written;
    if (open == INVALID_HANDLE_VALUE || !identifyFile(open, &written))
        return false;
    FILE_STANDARD_INFO standard{};
    if (GetFileInformationByHandleEx(open, FileStandardInfo, &standard, sizeof standard) &&
        standard.DeletePending)
        return false;
    FileIdentity there;
    return identifyPath(path, &there) && there == written;
}
