// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "core/Outcome.h"
#include "core/Result.h"
#include "storage/SafeFile.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A folder inside a dataset, opened from the dataset's root without following a link, and the
// file steps of SafeFile.h done in it the same way.
//
// A study folder that several accounts can write is theirs to change: any of them can put a
// symbolic link where a file or folder of the dataset belongs, pointing at a file of whoever
// records next. So inside a dataset no link is followed. Each folder is opened from the one above
// it, the root first (the root's own path is the user's choice, and a link in it is followed);
// files are opened, made and replaced within their folder's descriptor (openat, renameat on
// POSIX systems). A link in a file's or folder's place is refused with linkRefused()'s words and
// left where it is. On Windows, links and junctions (reparse points) are refused the same way by
// their attributes. Each system's steps are in a file of their own (DatasetFolderPosix.cpp,
// DatasetFolderWindows.cpp).
class DatasetFolder {
public:
    // What a name in the folder is, looked at without following it.
    enum class Entry { Missing, File, Folder, Link, Other };

    // The dataset's root folder, which is there.
    static DatasetFolder openRoot(const QString &root);
    // The folder at relative ("sub-a/ses-1/beh") below this one, one name after the other, none
    // a link. With create, the missing ones are made with access.folderMode() whatever the umask
    // and synced into their parent (one whose parent does not sync, or that cannot be given its
    // mode, is removed again, as createPrivateFolders does).
    DatasetFolder openFolders(const QString &relative, const FileAccess &access, bool create) const;

    DatasetFolder() = default;
    ~DatasetFolder();
    DatasetFolder(DatasetFolder &&other) noexcept;
    DatasetFolder &operator=(DatasetFolder &&other) noexcept;
    DatasetFolder(const DatasetFolder &) = delete;
    DatasetFolder &operator=(const DatasetFolder &) = delete;

    bool isOpen() const { return m_handle != -1; }
    // Why it is not open ("... is a symbolic link; ..."), in words for the user.
    Outcome outcome() const;
    QString path() const { return m_path; }
    QString filePath(const QString &name) const;

    Entry entry(const QString &name) const;
    // readRegularFile for name in this folder; a link there is Unreadable.
    FileRead readFile(const QString &name, qint64 maxBytes) const;
    // replaceFileAtomically for name in this folder, the temporary file beside it. A link there
    // is refused. A new file gets access.fileMode(); a replaced one the same, plus the read bits
    // it had: never more than the program makes, whoever made the file that was there.
    Outcome replaceFile(const QString &name, const QByteArray &bytes,
                        const FileAccess &access) const;
    // Makes name exclusively with bytes in it from the moment it has its name: written and
    // synced under a temporary name, then moved to name only if nothing is there (a file system
    // that can do neither that nor a hard link gets name made exclusively, then written), and
    // the folder synced. Done with the file's descriptor, open for writing; done with none when
    // name is taken, by anything (nothing is touched then); or failed, with nothing left.
    Result<std::optional<int>> createFileWith(const QString &name, const QByteArray &bytes,
                                              const FileAccess &access) const;
    // The descriptor writes into the file name is in this folder (not a link to it).
    bool holdsOpenFile(int fd, const QString &name) const;
    bool removeFile(const QString &name) const;
    // Makes the folder's entries last through a power cut; errno set when it fails.
    bool sync() const;
    // Removes the hidden temporary files (".<name>.<8 hex digits>.tmp") that a crash left
    // between their making and their move into place. Only files unchanged for a minute go: a
    // station writing one now has it for a moment only.
    void removeLeftovers() const;

private:
    // Each system's createFileWith: the descriptor, or -1 with errno set (EEXIST when name is
    // taken) and *why in words for the user.
    int createFileAt(const QString &name, const QByteArray &bytes, const FileAccess &access,
                     QString *why) const;

    qintptr m_handle = -1;
    QString m_path;
    QString m_problem;
};

// The words for a link where a file or folder of a dataset belongs.
QString linkRefused(const QString &path);

// The temporary name beside name that replaceFile and createFileWith write to, and whether a name
// is one (a leftover of a crash, or another station's at work).
QString temporaryNameFor(const QString &name);
bool isTemporaryName(const QString &name);
