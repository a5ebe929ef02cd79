// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QString>

#include <windows.h>

#include <string>

// What the Windows forms of storage/ share: paths for the wide-character calls, and the errno
// value that stands for a Windows error where an interface reports errno.

std::wstring windowsPath(const QString &path);
// The Windows handle behind a C runtime descriptor, or INVALID_HANDLE_VALUE.
HANDLE handleOf(int fd);
// EEXIST for ERROR_FILE_EXISTS, ENOSPC for ERROR_DISK_FULL, and so on; EIO where none fits.
int errnoFromWindows(DWORD error);
// errno set from GetLastError(); returns -1, for the calls that report failure so.
int failWithLastError();

// The file a handle is open on: its volume and its number there.
struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FileIdentity &) const = default;
};

// A new file's handle, open for writing (FILE_SHARE_DELETE, as a POSIX file may be removed or
// renamed while open; not inherited by child processes), or INVALID_HANDLE_VALUE with
// GetLastError() set.
HANDLE createNewHandle(const QString &path);
// The whole of bytes, or false with GetLastError() set (ERROR_DISK_FULL when the disk took
// nothing).
bool writeAll(HANDLE file, const QByteArray &bytes);

// Of an open file; false when the system does not tell, or the file has no name left.
bool identifyFile(HANDLE file, FileIdentity *identity);
// Of the file (or folder) path names, a link followed; false when there is none.
bool identifyPath(const QString &path, FileIdentity *identity);
