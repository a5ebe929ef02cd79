// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/DatasetFolder.h"

#include "storage/OpenFile.h"
#include "storage/WindowsFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>

#include <fcntl.h>
#include <io.h>

// Windows opens by path alone. Each folder and file of a dataset is opened with
// FILE_FLAG_OPEN_REPARSE_POINT, which opens a symbolic link or junction itself rather than what
// it names, and refused when its attributes say it is one (FILE_ATTRIBUTE_REPARSE_POINT). A
// folder's handle is opened without FILE_SHARE_DELETE, so that while it is held nobody can move
// it away and put a link in its place. FileAccess changes nothing here, and there is no folder to
// sync (see SafeFileWindows.cpp).

namespace {

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

// Has to be called before any other Windows call, which could overwrite the last error. The code
// goes through errno, so that the words come from systemErrorText.
QString lastErrorText() {
    return systemErrorText(errnoFromWindows(GetLastError()));
}

// flags decides about links: 0 follows one, FILE_FLAG_OPEN_REPARSE_POINT opens the link itself.
// FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all.
HANDLE openFolderHandle(const QString &path, DWORD flags) {
    return CreateFileW(windowsPath(path).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

DWORD attributesOf(HANDLE open) {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileInformationByHandle(open, &info) ? info.dwFileAttributes
                                                   : INVALID_FILE_ATTRIBUTES;
}

// INVALID_FILE_ATTRIBUTES has every bit set, the reparse bit too, so it is ruled out first;
// otherwise a failed query would pass for a link.
bool isLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A temporary file beside name in folder, its path in *temporary; INVALID_HANDLE_VALUE with
// *why when none could be made.
HANDLE createTemporary(const QString &folder, const QString &name, QString *temporary,
                       QString *why) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = QDir(folder).filePath(temporaryNameFor(name));
        const HANDLE file = createNewHandle(*temporary);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        // Only a taken name is worth another try, with a new random number. Any other error ends
        // the loop at once, with its own words in *why.
        if (GetLastError() != ERROR_FILE_EXISTS) {
            *why = lastErrorText();
            return INVALID_HANDLE_VALUE;
        }
    }
    *why = QStringLiteral("no free temporary name");
    return INVALID_HANDLE_VALUE;
}

} // namespace

QString linkRefused(const QString &path) {
    return QStringLiteral("%1 is a link (a symbolic link or junction); Quillon does not follow "
                          "links inside a study folder")
        .arg(native(path));
}

DatasetFolder::~DatasetFolder() {
    // INVALID_HANDLE_VALUE is -1 too, so this one test covers a folder that never opened and one
    // whose handle was moved away.
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
}

DatasetFolder DatasetFolder::openRoot(const QString &root) {
    DatasetFolder folder;
    folder.m_path = root;
    // Opened without the reparse flag: a link at the root is followed, and the attributes checked
    // below are those of the folder it leads to.
    const HANDLE open = openFolderHandle(root, 0);
    if (open == INVALID_HANDLE_VALUE) {
        folder.m_problem =
            QStringLiteral("cannot open folder %1: %2").arg(native(root), lastErrorText());
    } else if ((attributesOf(open) & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        // CreateFileW opens a plain file just as well with these flags, so the directory attribute
        // has to decide.
        CloseHandle(open);
        folder.m_problem =
            QStringLiteral("cannot open folder %1: %1 is not a folder").arg(native(root));
    } else {
        folder.m_handle = reinterpret_cast<qintptr>(open);
    }
    return folder;
}

// Walks relative one name at a time: "sub-a/ses-1" below D:/study opens D:/study/sub-a, then
// D:/study/sub-a/ses-1. Only the last handle goes into the result; on a failure the result is not
// open and carries the reason.
DatasetFolder DatasetFolder::openFolders(const QString &relative, const FileAccess &,
                                         bool create) const {
    DatasetFolder folder;
    folder.m_path = m_path;
    // Should this folder not be open, the result passes on the reason why.
    folder.m_problem = m_problem;
    if (!isOpen())
        return folder;
    const QString target = filePath(relative);
    // The folder reached so far stays open while the next one is made and opened in it, so that
    // nobody can move it away and put a link in its place meanwhile.
    HANDLE open = INVALID_HANDLE_VALUE;
    for (const QString &name : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString path = QDir(folder.m_path).filePath(name);
        // Set before the step is tried, so that after a failure path() names the folder that could
        // not be reached.
        folder.m_path = path;
        QString problem;
        HANDLE next = INVALID_HANDLE_VALUE;
        // ERROR_ALREADY_EXISTS also comes back when a file or a link has the name, so it only
        // means going on: the opening below finds out what is there.
        if (create && !CreateDirectoryW(windowsPath(path).c_str(), nullptr) &&
            GetLastError() != ERROR_ALREADY_EXISTS) {
            problem =
                QStringLiteral("cannot create folder %1: %2").arg(native(path), lastErrorText());
        } else {
            next = openFolderHandle(path, FILE_FLAG_OPEN_REPARSE_POINT);
            const DWORD attributes =
                next == INVALID_HANDLE_VALUE ? INVALID_FILE_ATTRIBUTES : attributesOf(next);
            // The link test comes before the folder test, because a link to a folder carries the
            // directory attribute as well and would pass for a folder.
            if (next == INVALID_HANDLE_VALUE)
                problem =
                    QStringLiteral("cannot open folder %1: %2").arg(native(path), lastErrorText());
            else if (isLink(attributes))
                problem = linkRefused(path);
            else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                problem = QStringLiteral("cannot %1 folder %2: %3 is not a folder")
                              .arg(create ? QStringLiteral("create") : QStringLiteral("open"),
                                   native(target), native(path));
        }
        // On the first pass there is nothing to close: the folder above is this object's own, and
        // its handle stays with it.
        if (open != INVALID_HANDLE_VALUE)
            CloseHandle(open);
        open = next;
        if (!problem.isEmpty()) {
            // A link or a plain file in the folder's place did open, and its handle must not leak.
            // When the making or opening itself failed there is none.
            if (open != INVALID_HANDLE_VALUE)
                CloseHandle(open);
            folder.m_problem = problem;
            return folder;
        }
    }
    // Only reached with no handle when relative holds no names ("" or "/"). The folder is then
    // opened a second time rather than sharing m_handle, since each object closes its own. Flags
    // are 0 because m_path may be the root, where a link is allowed.
    if (open == INVALID_HANDLE_VALUE)
        open = openFolderHandle(m_path, 0);
    folder.m_handle = reinterpret_cast<qintptr>(open);
    folder.m_problem.clear();
    return folder;
}

DatasetFolder::Entry DatasetFolder::entry(const QString &name) const {
    if (!isOpen())
        return Entry::Other;
    // The attributes of a link itself, not of what it names.
    const DWORD attributes = GetFileAttributesW(windowsPath(filePath(name)).c_str());
    // Missing is kept for a name that is not there in a folder that is. A folder gone from the
    // path or a denied access gives Other, so that callers do not take the name for free.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? Entry::Missing : Entry::Other;
    // Before the folder test, as a junction has both attributes.
    if (isLink(attributes))
        return Entry::Link;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Entry::Folder;
    return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? Entry::Other : Entry::File;
}

FileRead DatasetFolder::readFile(const QString &name, qint64 maxBytes) const {
    const FileRead missing = std::optional<QByteArray>();
    const QString path = filePath(name);
    const auto unreadable = [](const QString &reason) { return FileRead::failed(reason); };
    const auto cannotRead = [&](const QString &why) {
        return unreadable(QStringLiteral("cannot read %1: %2").arg(native(path), why));
    };
    if (!isOpen())
        return unreadable(m_problem);
    // Looked at by name first, so that a folder or device is turned down before it is opened. The
    // name can change hands before the opening, so the handle is checked again below.
    switch (entry(name)) {
    case Entry::Missing:
        return missing;
    case Entry::Link:
        return unreadable(linkRefused(path));
    case Entry::File:
        break;
    default:
        return cannotRead(QStringLiteral("not a regular file"));
    }
    // Sharing reading, writing and deleting lets others go on changing, replacing or removing the
    // file meanwhile.
    const HANDLE file = CreateFileW(windowsPath(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // A file removed between the look and the opening counts as missing, the same as if it had
    // never been there.
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? missing : cannotRead(lastErrorText());
    // Asked of the handle and not of the name: a link put there since entry() looked was opened as
    // itself and is refused here.
    const DWORD attributes = attributesOf(file);
    LARGE_INTEGER size{};
    // Failures are collected here instead of returned, so that the one CloseHandle below serves
    // all of them.
    QString problem;
    if (isLink(attributes))
        problem = linkRefused(path);
    else if (!GetFileSizeEx(file, &size))
        problem = QStringLiteral("cannot read %1: %2").arg(native(path), lastErrorText());
    else if (size.QuadPart > maxBytes)
        problem =
            QStringLiteral("cannot read %1: larger than %2 bytes").arg(native(path)).arg(maxBytes);
    QByteArray bytes;
    if (problem.isEmpty()) {
        // One byte past the limit tells a file that grew since it was looked at.
        bytes.resize(maxBytes + 1);
        qint64 got = 0;
        while (got < bytes.size()) {
            DWORD read = 0;
            // ReadFile counts in a DWORD, so a large buffer is filled in pieces of at most 1 GiB
            // (1 << 30).
            const DWORD chunk = DWORD(qMin<qint64>(bytes.size() - got, 1 << 30));
            if (!ReadFile(file, bytes.data() + got, chunk, &read, nullptr)) {
                problem = QStringLiteral("cannot read %1: %2").arg(native(path), lastErrorText());
                break;
            }
            // The end of the file. A file within the limit never fills the buffer, so without this
            // the loop would not end.
            if (read == 0)
                break;
            got += read;
        }
        bytes.truncate(got);
        // With maxBytes 100 the buffer holds 101 bytes: a file of 100 stops at got 100 and passes,
        // a longer one reaches 101 and is refused.
        if (problem.isEmpty() && got > maxBytes)
            problem = QStringLiteral("cannot read %1: larger than %2 bytes")
                          .arg(native(path))
                          .arg(maxBytes);
    }
    CloseHandle(file);
    if (!problem.isEmpty())
        return unreadable(problem);
    return std::optional<QByteArray>(std::move(bytes));
}

// The new bytes are complete and flushed under a temporary name before they take the real one, so
// a failure before the move leaves the old file as it was.
Outcome DatasetFolder::replaceFile(const QString &name, const QByteArray &bytes,
                                   const FileAccess &) const {
    const QString path = filePath(name);
    const auto failed = [&](const QString &why) {
        return Outcome::failed(QStringLiteral("cannot write %1: %2").arg(native(path), why));
    };
    if (!isOpen())
        return outcome();
    const Entry there = entry(name);
    if (there == Entry::Link)
        return Outcome::failed(linkRefused(path));
    // Only a free name or a regular file may be replaced. Other also covers a name that could not
    // be looked at.
    if (there != Entry::Missing && there != Entry::File)
        return failed(QStringLiteral("not a regular file"));
    QString temporary;
    QString why;
    HANDLE file = createTemporary(m_path, name, &temporary, &why);
    if (file == INVALID_HANDLE_VALUE)
        return failed(why);
    // The reason is read first, because closing and deleting can change the last error. file is
    // captured by reference, so discard sees whether it is still open.
    const auto discard = [&] {
        const QString reason = lastErrorText();
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
        DeleteFileW(windowsPath(temporary).c_str());
        return failed(reason);
    };
    if (!writeAll(file, bytes) || !FlushFileBuffers(file))
        return discard();
    const bool closed = CloseHandle(file);
    // Reset before the result is looked at, so that discard does not close the same handle twice.
    file = INVALID_HANDLE_VALUE;
    if (!closed)
        return discard();
    // Should a link have taken the name since, it is the link that is replaced.
    if (!MoveFileExW(windowsPath(temporary).c_str(), windowsPath(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return discard();
    return Outcome::done();
}

// createFileWith reads errno when this returns -1, so each failing path sets it last, after the
// calls that could change it. EEXIST there means a taken name and no failure.
int DatasetFolder::createFileAt(const QString &name, const QByteArray &bytes, const FileAccess &,
                                QString *why) const {
    const QString path = filePath(name);
    if (!isOpen()) {
        *why = m_problem;
        errno = ENOENT;
        return -1;
    }
    // A name that is taken costs no temporary file and no flush; the move below decides all the
    // same.
    if (entry(name) != Entry::Missing) {
        *why =
            QStringLiteral("cannot create file %1: %2").arg(native(path), systemErrorText(EEXIST));
        errno = EEXIST;
        return -1;
    }
    QString temporary;
    QString problem;
    const HANDLE file = createTemporary(m_path, name, &temporary, &problem);
    if (file == INVALID_HANDLE_VALUE) {
        *why = QStringLiteral("cannot create file %1: %2").arg(native(path), problem);
        // createTemporary hands back words but no code, so EIO stands for whatever went wrong. It
        // must not be EEXIST, which would be reported as a taken name.
        errno = EIO;
        return -1;
    }
    const auto discard = [&](const char *what) {
        // Saved before the closing and deleting, which can change the last error.
        const int error = errnoFromWindows(GetLastError());
        CloseHandle(file);
        DeleteFileW(windowsPath(temporary).c_str());
        *why = QStringLiteral("cannot %1 %2: %3")
                   .arg(QLatin1String(what), native(path), systemErrorText(error));
        errno = error;
        return -1;
    };
    // Flushed before the move, so that the name does not appear before its bytes are on the disk.
    if (!writeAll(file, bytes) || !FlushFileBuffers(file))
        return discard("write");
    // Without MOVEFILE_REPLACE_EXISTING the move takes the name only where nothing is.
    if (!MoveFileExW(windowsPath(temporary).c_str(), windowsPath(path).c_str(),
                     MOVEFILE_WRITE_THROUGH))
        return discard("create file");
    // Opened again by its name, as a new file is (Wine tells the file of a handle opened under
    // another name apart from the one at its name), and never through a link.
    const HANDLE named = CreateFileW(windowsPath(path).c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    CloseHandle(file);
    if (named == INVALID_HANDLE_VALUE || isLink(attributesOf(named))) {
        // A link at the name sets no Windows error, so EIO is given for it.
        const int error = named == INVALID_HANDLE_VALUE ? errnoFromWindows(GetLastError()) : EIO;
        if (named != INVALID_HANDLE_VALUE)
            CloseHandle(named);
        *why =
            QStringLiteral("cannot create file %1: %2").arg(native(path), systemErrorText(error));
        errno = error;
        return -1;
    }
    // On success the descriptor owns the handle: closing it closes named too, so there is no
    // CloseHandle on that path.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(named), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        // The handle is still ours when no descriptor could be had. The file goes as well, so that
        // the next try finds the name free.
        CloseHandle(named);
        DeleteFileW(windowsPath(path).c_str());
        *why =
            QStringLiteral("cannot create file %1: %2").arg(native(path), systemErrorText(EMFILE));
        errno = EMFILE;
    }
    return fd;
}

bool DatasetFolder::holdsOpenFile(int fd, const QString &name) const {
    // entry() comes first to turn down a link, a folder or a missing name, and gives Other when
    // this folder is not open. Only then is the file at the path compared with the descriptor's.
    return entry(name) == Entry::File && isOpenFileAt(fd, filePath(name));
}

bool DatasetFolder::removeFile(const QString &name) const {
    // A link is removed itself, never what it names.
    return isOpen() && DeleteFileW(windowsPath(filePath(name)).c_str());
}

bool DatasetFolder::sync() const {
    // Nothing is flushed here; the result only tells whether the folder is open.
    return isOpen();
}

void DatasetFolder::removeLeftovers() const {
    if (!isOpen())
        return;
    // Both times are compared in UTC. At 12:00:00 a file last changed at 11:58:59 goes, while one
    // of 11:59:30 may still be in use and stays.
    const QDateTime staleBefore = QDateTime::currentDateTimeUtc().addSecs(-60);
    // Qt leaves out files with the hidden or system attribute unless asked for them. The list is
    // complete before the first removal, so removing does not disturb it.
    for (const QFileInfo &found :
         QDir(m_path).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        // A link to a file can be listed as a file, so entry() looks at the name itself and such a
        // link is left alone.
        if (isTemporaryName(found.fileName()) && entry(found.fileName()) == Entry::File &&
            found.lastModified().toUTC() < staleBefore)
            removeFile(found.fileName());
    }
}
