// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/SafeFile.h"

#include "storage/DatasetFolder.h"
#include "storage/MakeOneFolder.h"
#include "storage/WindowsFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>

#include <fcntl.h>
#include <io.h>

// Windows has no permission bits: what is made here takes the access control list its folder
// passes on. Under the user's profile (%LOCALAPPDATA%, where the results go by default) that
// list grants the user, SYSTEM and the administrators alone, so results are private there; in a
// folder chosen elsewhere they are as private as that folder, and a study folder a lab shares
// gives its own list to what is made in it. So FileAccess changes nothing here.
//
// There is no call that flushes a folder: NTFS journals its folder entries, a file's flush
// commits that journal, and MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk.

namespace {

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// In the words the other systems' errors are told in.
QString lastErrorText() {
    return systemErrorText(errnoFromWindows(GetLastError()));
}

// Why a file could not be made at path, as errno: Windows says "path not found" where a regular
// file stands in the path, POSIX systems "not a directory", which tells the user more.
int creationErrno(const QString &path, DWORD error) {
    if (error == ERROR_PATH_NOT_FOUND) {
        QString above = QFileInfo(path).absolutePath();
        while (!QFileInfo::exists(above) && QFileInfo(above).absolutePath() != above)
            above = QFileInfo(above).absolutePath();
        if (QFileInfo(above).isFile())
            return ENOTDIR;
    }
    return errnoFromWindows(error);
}

} // namespace

FileRead readRegularFile(const QString &path, qint64 maxBytes) {
    const QFileInfo info(path);
    if (!info.exists())
        return std::optional<QByteArray>();
    if (!info.isFile())
        return FileRead::failed(
            QStringLiteral("cannot read %1: not a regular file").arg(native(path)));
    if (info.size() > maxBytes)
        return FileRead::failed(
            QStringLiteral("cannot read %1: larger than %2 bytes").arg(native(path)).arg(maxBytes));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileRead::failed(
            QStringLiteral("cannot read %1: %2").arg(native(path), file.errorString()));
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        return FileRead::failed(
            QStringLiteral("cannot read %1: larger than %2 bytes").arg(native(path)).arg(maxBytes));
    return std::optional<QByteArray>(std::move(bytes));
}

FileAccess accessInside(const QString &) {
    return {};
}

Outcome replaceFileAtomically(const QString &path, const QByteArray &bytes, const FileAccess &) {
    const auto failed = [&](const QString &why) {
        return Outcome::failed(QStringLiteral("cannot write %1: %2").arg(native(path), why));
    };
    const DWORD attributes = GetFileAttributesW(windowsPath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return failed(QStringLiteral("not a regular file"));

    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    QString temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = QDir(folder).filePath(temporaryNameFor(info.fileName()));
        file = createNewHandle(temporary);
        const DWORD why = GetLastError();
        if (file == INVALID_HANDLE_VALUE && why != ERROR_FILE_EXISTS)
            return failed(systemErrorText(creationErrno(temporary, why)));
    }
    if (file == INVALID_HANDLE_VALUE)
        return failed(QStringLiteral("no free temporary name"));

    const auto discard = [&](const QString &why) {
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        DeleteFileW(windowsPath(temporary).c_str());
        return failed(why);
    };
    if (!writeAll(file, bytes) || !FlushFileBuffers(file))
        return discard(lastErrorText());
    const bool closed = CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    if (!closed)
        return discard(lastErrorText());
    // The old file stays until the new one has taken its name, and the call returns only once
    // that is on the disk.
    if (!MoveFileExW(windowsPath(temporary).c_str(), windowsPath(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return discard(lastErrorText());
    return Outcome::done();
}

Outcome makeOneFolder(const QString &path, const FileAccess &) {
    if (CreateDirectoryW(windowsPath(path).c_str(), nullptr))
        return Outcome::done();
    const DWORD why = GetLastError();
    if (why != ERROR_ALREADY_EXISTS || !QFileInfo(path).isDir())
        return Outcome::failed(QStringLiteral("cannot create folder %1: %2")
                                   .arg(native(path), systemErrorText(errnoFromWindows(why))));
    return Outcome::done();
}

int createNewFile(const QString &path, const FileAccess &) {
    const HANDLE file = createNewHandle(path);
    if (file == INVALID_HANDLE_VALUE) {
        errno = creationErrno(path, GetLastError());
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        DeleteFileW(windowsPath(path).c_str());
        errno = EMFILE;
    }
    return fd;
}

bool syncFolder(const QString &) {
    return true;
}

bool isSameFile(const QString &one, const QString &other) {
    FileIdentity first;
    FileIdentity second;
    return identifyPath(one, &first) && identifyPath(other, &second) && first == second;
}
