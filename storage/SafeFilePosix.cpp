// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/SafeFile.h"

#include "storage/DatasetFolder.h"
#include "storage/MakeOneFolder.h"
#include "storage/PosixFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

QByteArray encoded(const QString &path) {
    return QFile::encodeName(path);
}

// Gives a folder it has just made its mode; the umask narrowed mkdir's. A private folder keeps
// mkdir's 0700, as some file systems (exFAT, SMB without POSIX extensions) refuse any chmod.
bool setFolderMode(const QString &path, const FileAccess &access) {
    const int mode = access.folderMode();
    return mode == 0700 || ::chmod(encoded(path).constData(), mode_t(mode)) == 0;
}

} // namespace

FileAccess accessInside(const QString &root) {
    struct stat status {};
    if (::stat(encoded(root).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return {};
    FileAccess access;
    access.groupBits = int(status.st_mode & 070);
    access.inheritGroup = access.groupBits != 0 && (status.st_mode & S_ISGID) != 0;
    return access;
}

int createNewFile(const QString &path, const FileAccess &access) {
    const QByteArray name = encoded(path);
    const int mode = access.fileMode();
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode_t(mode));
    // The umask may have taken the group's bits: fchmod is not narrowed by it. A private file
    // needs none (see setFolderMode).
    if (fd < 0 || mode == 0600 || ::fchmod(fd, mode_t(mode)) == 0)
        return fd;
    const int chmodError = errno;
    ::close(fd);
    ::unlink(name.constData());
    errno = chmodError;
    return -1;
}

FileRead readRegularFile(const QString &path, qint64 maxBytes) {
    const FileRead missing = std::optional<QByteArray>();
    const auto unreadable = [&](const QString &why) {
        return FileRead::failed(QStringLiteral("cannot read %1: %2").arg(native(path), why));
    };
    const auto tooLarge = [&] {
        return unreadable(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    };
    // Looked at before it is opened: opening a FIFO or a device can block or act by itself.
    struct stat status {};
    if (::stat(encoded(path).constData(), &status) != 0) {
        if (errno == ENOENT)
            return missing;
        return unreadable(systemErrorText(errno));
    }
    if (!S_ISREG(status.st_mode))
        return unreadable(QStringLiteral("not a regular file"));
    if (status.st_size > maxBytes)
        return tooLarge();
    // O_NONBLOCK: should it have been swapped for a FIFO since, the open does not wait for a
    // writer.
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT ? missing : unreadable(systemErrorText(errno));
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return unreadable(QStringLiteral("not a regular file"));
    }
    QByteArray bytes;
    const int readError = readUpTo(fd, maxBytes, &bytes);
    ::close(fd);
    if (readError != 0)
        return unreadable(systemErrorText(readError));
    if (bytes.size() > maxBytes)
        return tooLarge();
    return std::optional<QByteArray>(std::move(bytes));
}

Outcome replaceFileAtomically(const QString &path, const QByteArray &bytes,
                              const FileAccess &access) {
    const auto failed = [&](const QString &why) {
        return Outcome::failed(QStringLiteral("cannot write %1: %2").arg(native(path), why));
    };
    // A link is followed, so the file it names is replaced and the link stays.
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink())
        target = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
    mode_t mode = mode_t(access.fileMode());
    struct stat status {};
    if (::stat(encoded(target).constData(), &status) == 0) {
        if (!S_ISREG(status.st_mode))
            return failed(QStringLiteral("not a regular file"));
        mode = (status.st_mode & 07777) | mode_t(access.fileMode() & 070);
    } else if (errno != ENOENT) {
        return failed(systemErrorText(errno));
    }

    const QString folder = QFileInfo(target).absolutePath();
    const QString baseName = QFileInfo(target).fileName();
    QString temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = QDir(folder).filePath(temporaryNameFor(baseName));
        fd = createNewFile(temporary, FileAccess());
        if (fd < 0 && errno != EEXIST)
            return failed(systemErrorText(errno));
    }
    if (fd < 0)
        return failed(QStringLiteral("no free temporary name"));

    const auto discard = [&](int why) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(encoded(temporary).constData());
        return failed(systemErrorText(why));
    };
    // fchmod is not narrowed by the umask: a replaced file keeps exactly what it had (and the
    // group's bits of a shared folder).
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0)
        return discard(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return discard(errno);
    if (::rename(encoded(temporary).constData(), encoded(target).constData()) != 0)
        return discard(errno);
    // The new name must last too: until the folder is synced a power cut can bring back the old
    // file, or no file at all.
    if (!syncFolder(folder))
        return failed(QStringLiteral("the folder %1 could not be synced: %2")
                          .arg(native(folder), systemErrorText(errno)));
    return Outcome::done();
}

Outcome makeOneFolder(const QString &path, const FileAccess &access) {
    const bool made = ::mkdir(encoded(path).constData(), 0700) == 0;
    if (!made) {
        const int mkdirError = errno;
        if (mkdirError != EEXIST || !QFileInfo(path).isDir())
            return Outcome::failed(QStringLiteral("cannot create folder %1: %2")
                                       .arg(native(path), systemErrorText(mkdirError)));
    } else if (!setFolderMode(path, access)) {
        const int chmodError = errno;
        ::rmdir(encoded(path).constData());
        return Outcome::failed(QStringLiteral("cannot give folder %1 its group's access: %2")
                                   .arg(native(path), systemErrorText(chmodError)));
    }
    const QString parent = QFileInfo(path).absolutePath();
    if (!syncFolder(parent)) {
        const int syncError = errno;
        // Its entry may not last, and a folder that exists is not synced again: the new, still
        // empty folder goes, so that the next call makes it and syncs its parent anew.
        if (made)
            ::rmdir(encoded(path).constData());
        return Outcome::failed(QStringLiteral("cannot sync folder %1: %2")
                                   .arg(native(parent), systemErrorText(syncError)));
    }
    return Outcome::done();
}

bool syncFolder(const QString &folder) {
    const int fd = ::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    const int syncError = errno;
    ::close(fd);
    errno = syncError;
    return synced;
}

bool isSameFile(const QString &one, const QString &other) {
    std::error_code unused;
    return std::filesystem::equivalent(one.toStdU16String(), other.toStdU16String(), unused);
}
