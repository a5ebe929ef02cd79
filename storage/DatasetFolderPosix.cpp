// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/DatasetFolder.h"

#include "storage/PosixFiles.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString native(const QString &path) {
    return QDir::toNativeSeparators(path);
}

QByteArray encoded(const QString &name) {
    return QFile::encodeName(name);
}

// name in folder itself, a link not followed.
bool look(int folder, const QByteArray &name, struct stat *status) {
    return ::fstatat(folder, name.constData(), status, AT_SYMLINK_NOFOLLOW) == 0;
}

// name made in folder for writing, new (never through a link, never what is there), with mode
// whatever the umask; -1 with errno set.
int createAt(int folder, const QByteArray &name, int mode) {
    const int fd = ::openat(folder, name.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    // fchmod is not narrowed by the umask; a private file needs none (some file systems refuse
    // any chmod).
    if (fd < 0 || mode == 0600 || ::fchmod(fd, mode_t(mode)) == 0)
        return fd;
    const int chmodError = errno;
    ::close(fd);
    ::unlinkat(folder, name.constData(), 0);
    errno = chmodError;
    return -1;
}

// A temporary file beside name in folder, its name in *temporary; -1 with errno set, EBUSY when
// every name tried was taken.
int createTemporary(int folder, const QString &name, int mode, QByteArray *temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temporary = encoded(temporaryNameFor(name));
        const int fd = createAt(folder, *temporary, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EBUSY;
    return -1;
}

QString temporaryError(int error) {
    return error == EBUSY ? QStringLiteral("no free temporary name") : systemErrorText(error);
}

// The folder name in parent, opened without following a link; made when missing and create is
// set. -1 with *why.
int openOneFolder(int parent, const QString &parentPath, const QString &name,
                  const FileAccess &access, bool create, const QString &target, QString *why) {
    const QByteArray entry = encoded(name);
    const QString path = QDir(parentPath).filePath(name);
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(parent, entry.constData(), flags);
    bool made = false;
    if (fd < 0 && errno == ENOENT && create) {
        made = ::mkdirat(parent, entry.constData(), 0700) == 0;
        if (!made && errno != EEXIST) {
            *why = QStringLiteral("cannot create folder %1: %2")
                       .arg(native(path), systemErrorText(errno));
            return -1;
        }
        fd = ::openat(parent, entry.constData(), flags);
    }
    if (fd < 0) {
        const int openError = errno;
        struct stat status {};
        if (look(parent, entry, &status) && S_ISLNK(status.st_mode))
            *why = linkRefused(path);
        else if (openError == ENOTDIR)
            *why = QStringLiteral("cannot %1 folder %2: %3 is not a folder")
                       .arg(create ? QStringLiteral("create") : QStringLiteral("open"),
                            native(target), native(path));
        else
            *why = QStringLiteral("cannot open folder %1: %2")
                       .arg(native(path), systemErrorText(openError));
        return -1;
    }
    if (!made)
        return fd;
    // mkdir's mode was narrowed by the umask; a private folder keeps its 0700, as some file
    // systems (exFAT, SMB without POSIX extensions) refuse any chmod.
    const int mode = access.folderMode();
    if (mode != 0700 && ::fchmod(fd, mode_t(mode)) != 0) {
        *why = QStringLiteral("cannot give folder %1 its group's access: %2")
                   .arg(native(path), systemErrorText(errno));
        ::close(fd);
        ::unlinkat(parent, entry.constData(), AT_REMOVEDIR);
        return -1;
    }
    // Its entry may not last, and a folder that is there is not synced again: the new, still
    // empty folder goes, so that the next try makes it and syncs its parent anew.
    if (::fsync(parent) != 0) {
        *why = QStringLiteral("cannot sync folder %1: %2")
                   .arg(native(parentPath), systemErrorText(errno));
        ::close(fd);
        ::unlinkat(parent, entry.constData(), AT_REMOVEDIR);
        return -1;
    }
    return fd;
}

} // namespace

QString linkRefused(const QString &path) {
    return QStringLiteral("%1 is a symbolic link; Quillon does not follow links inside a study "
                          "folder")
        .arg(native(path));
}

DatasetFolder::~DatasetFolder() {
    if (m_handle != -1)
        ::close(int(m_handle));
}

DatasetFolder DatasetFolder::openRoot(const QString &root) {
    DatasetFolder folder;
    folder.m_path = root;
    folder.m_handle = ::open(encoded(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.m_handle == -1)
        folder.m_problem =
            QStringLiteral("cannot open folder %1: %2").arg(native(root), systemErrorText(errno));
    return folder;
}

DatasetFolder DatasetFolder::openFolders(const QString &relative, const FileAccess &access,
                                         bool create) const {
    DatasetFolder folder;
    folder.m_path = m_path;
    folder.m_problem = m_problem;
    if (!isOpen())
        return folder;
    const QString target = filePath(relative);
    int fd = ::fcntl(int(m_handle), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        folder.m_problem =
            QStringLiteral("cannot open folder %1: %2").arg(native(m_path), systemErrorText(errno));
        return folder;
    }
    for (const QString &name : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const int next =
            openOneFolder(fd, folder.m_path, name, access, create, target, &folder.m_problem);
        ::close(fd);
        if (next < 0)
            return folder;
        fd = next;
        folder.m_path = QDir(folder.m_path).filePath(name);
    }
    folder.m_handle = fd;
    folder.m_problem.clear();
    return folder;
}

DatasetFolder::Entry DatasetFolder::entry(const QString &name) const {
    struct stat status {};
    if (!isOpen() || !look(int(m_handle), encoded(name), &status))
        return isOpen() && errno == ENOENT ? Entry::Missing : Entry::Other;
    if (S_ISLNK(status.st_mode))
        return Entry::Link;
    if (S_ISREG(status.st_mode))
        return Entry::File;
    return S_ISDIR(status.st_mode) ? Entry::Folder : Entry::Other;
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
    const int folder = int(m_handle);
    const QByteArray entryName = encoded(name);
    // Looked at before it is opened: opening a FIFO or a device can block or act by itself.
    struct stat status {};
    if (!look(folder, entryName, &status))
        return errno == ENOENT ? missing : cannotRead(systemErrorText(errno));
    if (S_ISLNK(status.st_mode))
        return unreadable(linkRefused(path));
    if (!S_ISREG(status.st_mode))
        return cannotRead(QStringLiteral("not a regular file"));
    const QString tooLarge = QStringLiteral("larger than %1 bytes").arg(maxBytes);
    if (status.st_size > maxBytes)
        return cannotRead(tooLarge);
    // Should it have been swapped for a link or a FIFO since, the open neither follows the one
    // nor waits for a writer of the other.
    const int fd = ::openat(folder, entryName.constData(),
                            O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return missing;
        return errno == ELOOP ? unreadable(linkRefused(path)) : cannotRead(systemErrorText(errno));
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return cannotRead(QStringLiteral("not a regular file"));
    }
    QByteArray bytes;
    const int readError = readUpTo(fd, maxBytes, &bytes);
    ::close(fd);
    if (readError != 0)
        return cannotRead(systemErrorText(readError));
    if (bytes.size() > maxBytes)
        return cannotRead(tooLarge);
    return std::optional<QByteArray>(std::move(bytes));
}

Outcome DatasetFolder::replaceFile(const QString &name, const QByteArray &bytes,
                                   const FileAccess &access) const {
    const QString path = filePath(name);
    const auto failed = [&](const QString &why) {
        return Outcome::failed(QStringLiteral("cannot write %1: %2").arg(native(path), why));
    };
    if (!isOpen())
        return outcome();
    const int folder = int(m_handle);
    const QByteArray target = encoded(name);
    // Only the read bits of what was there are kept: whoever made it, the new file is the
    // program's, and gets no more than the program gives.
    int mode = access.fileMode();
    struct stat status {};
    if (look(folder, target, &status)) {
        if (S_ISLNK(status.st_mode))
            return Outcome::failed(linkRefused(path));
        if (!S_ISREG(status.st_mode))
            return failed(QStringLiteral("not a regular file"));
        mode |= int(status.st_mode & 0044);
    } else if (errno != ENOENT) {
        return failed(systemErrorText(errno));
    }

    QByteArray temporary;
    int fd = createTemporary(folder, name, mode, &temporary);
    if (fd < 0)
        return failed(temporaryError(errno));
    const auto discard = [&](int why) {
        if (fd >= 0)
            ::close(fd);
        ::unlinkat(folder, temporary.constData(), 0);
        return failed(systemErrorText(why));
    };
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0)
        return discard(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return discard(errno);
    // Within the folder's descriptor: should a link have taken the name since, it is the link
    // that is replaced, never what it points at.
    if (::renameat(folder, temporary.constData(), folder, target.constData()) != 0)
        return discard(errno);
    if (!sync())
        return failed(QStringLiteral("the folder %1 could not be synced: %2")
                          .arg(native(m_path), systemErrorText(errno)));
    return Outcome::done();
}

int DatasetFolder::createFileAt(const QString &name, const QByteArray &bytes,
                                const FileAccess &access, QString *why) const {
    const QString path = filePath(name);
    const auto fail = [&](int error, const QString &reason) {
        *why = reason;
        errno = error;
        return -1;
    };
    const auto cannot = [&](const char *what, int error) {
        return fail(error, QStringLiteral("cannot %1 %2: %3")
                               .arg(QLatin1String(what), native(path), systemErrorText(error)));
    };
    if (!isOpen())
        return fail(ENOENT, m_problem);
    const int folder = int(m_handle);
    const QByteArray target = encoded(name);
    // A name that is taken costs no temporary file and no sync; the move below decides all the
    // same.
    struct stat status {};
    if (look(folder, target, &status))
        return cannot("create file", EEXIST);
    QByteArray temporary;
    int fd = createTemporary(folder, name, access.fileMode(), &temporary);
    if (fd < 0) {
        const int error = errno;
        return fail(
            error,
            QStringLiteral("cannot create file %1: %2").arg(native(path), temporaryError(error)));
    }
    const auto discard = [&](const char *what, int error) {
        ::close(fd);
        ::unlinkat(folder, temporary.constData(), 0);
        return cannot(what, error);
    };
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0)
        return discard("write", errno);
    // Moved into place only where nothing is: never a name someone else has taken, not even for
    // a moment.
    int placed =
        ::renameat2(folder, temporary.constData(), folder, target.constData(), RENAME_NOREPLACE);
    if (placed != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
        // NFS has no such move; a hard link is just as exclusive.
        placed = ::linkat(folder, temporary.constData(), folder, target.constData(), 0);
        if (placed == 0) {
            // Opened again by its name: sshfs numbers its files by name, so the descriptor of
            // the temporary name would not match the file at its name.
            const int named =
                ::openat(folder, target.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
            if (named < 0 || ::fstat(named, &status) != 0 || !S_ISREG(status.st_mode)) {
                const int error = named < 0 ? errno : EIO;
                if (named >= 0)
                    ::close(named);
                return discard("create file", error);
            }
            ::close(fd);
            fd = named;
            ::unlinkat(folder, temporary.constData(), 0);
        } else if (errno == EPERM || errno == ENOTSUP) {
            // Neither (a file system without hard links that cannot move exclusively): the name
            // is made exclusively and written, as the only way left.
            ::close(fd);
            ::unlinkat(folder, temporary.constData(), 0);
            fd = createAt(folder, target, access.fileMode());
            if (fd < 0)
                return cannot("create file", errno);
            if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
                const int error = errno;
                ::close(fd);
                ::unlinkat(folder, target.constData(), 0);
                return cannot("write", error);
            }
            placed = 0;
            temporary.clear();
        }
    }
    if (placed != 0)
        return discard("create file", errno);
    // Until the folder is synced a power cut can lose the new name, and so the whole file: it
    // goes again (it is ours, and holds only bytes), so that the next try makes it anew.
    if (!sync()) {
        const int error = errno;
        ::close(fd);
        ::unlinkat(folder, target.constData(), 0);
        return fail(error, QStringLiteral("cannot sync folder %1: %2")
                               .arg(native(m_path), systemErrorText(error)));
    }
    return fd;
}

bool DatasetFolder::holdsOpenFile(int fd, const QString &name) const {
    struct stat open {};
    struct stat named {};
    if (!isOpen() || ::fstat(fd, &open) != 0 || open.st_nlink == 0)
        return false;
    return look(int(m_handle), encoded(name), &named) && S_ISREG(named.st_mode) &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool DatasetFolder::removeFile(const QString &name) const {
    return isOpen() && ::unlinkat(int(m_handle), encoded(name).constData(), 0) == 0;
}

bool DatasetFolder::sync() const {
    if (!isOpen()) {
        errno = EBADF;
        return false;
    }
    return ::fsync(int(m_handle)) == 0;
}

void DatasetFolder::removeLeftovers() const {
    if (!isOpen())
        return;
    const int folder = int(m_handle);
    // A descriptor of its own: the listing moves its position.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *names = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!names) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    const time_t staleBefore = ::time(nullptr) - 60;
    while (const dirent *found = ::readdir(names)) {
        const QByteArray name(found->d_name);
        struct stat status {};
        if (isTemporaryName(QFile::decodeName(name)) && look(folder, name, &status) &&
            S_ISREG(status.st_mode) && status.st_mtime < staleBefore)
            ::unlinkat(folder, name.constData(), 0);
    }
    ::closedir(names);
}
