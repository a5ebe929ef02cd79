// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "core/Outcome.h"
#include "core/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The few file-system steps that keep a user's file whole and private, whatever the disk does.
//
// Everything here is synchronous and says why it failed in words a user can read
// ("cannot write /home/ann/a.csv: No space left on device"). Folders and files it creates are the
// user's alone (0700 and 0600 on POSIX systems; on Windows the access list of the user's profile,
// which what is made there inherits): results hold subjects' data. Inside a study folder that
// several stations' accounts share through its group, they are also the group's (see FileAccess).
// Each system's steps are in a file of their own (SafeFilePosix.cpp, SafeFileWindows.cpp).

// Who may use the folders and files made inside a folder tree. The default is the user alone.
// On systems without POSIX permissions it changes nothing.
struct FileAccess {
    // The group's permission bits (POSIX 070) that folders get; files get the read and write ones
    // among them. 0: the user's alone.
    int groupBits = 0;
    // Folders also get the set-group-ID bit, so that what is made in them belongs to the tree's
    // group rather than to the primary group of whoever made it.
    bool inheritGroup = false;

    // 0700, plus the group's bits and the set-group-ID bit.
    int folderMode() const;
    // 0600, plus the group's read and write bits.
    int fileMode() const;
    bool operator==(const FileAccess &) const = default;
};

// The access of what is made inside the folder root: the group bits and the set-group-ID bit
// root has. A root that is the user's alone (0700), or that is missing, gives the user alone.
FileAccess accessInside(const QString &root);

// What reading a file that is to be trusted found: its bytes, whole; none when nothing is there;
// or, failed, why what is there could not be read whole.
using FileRead = Result<std::optional<QByteArray>>;

// Reads path whole when it is a regular file (a link to one counts) of at most maxBytes. A FIFO,
// device or folder is not opened for reading at all, so nothing blocks and nothing reads without
// end; a larger file is not read.
FileRead readRegularFile(const QString &path, qint64 maxBytes);

// Replaces path with bytes at once: a crash, a full disk or a failed sync leaves either the old
// file or the new one, never a mix. The new bytes are written to a temporary file beside path,
// synced, renamed over path, and the folder is synced so the new name lasts too (on Windows:
// FlushFileBuffers, then MoveFileExW with MOVEFILE_WRITE_THROUGH). A new file is
// access.fileMode(); a replaced file keeps its permissions and gains access's group bits. Neither
// is narrowed by the umask. On failure no temporary file is left behind, the outcome says why,
// and nothing at path changes, with one exception: when only the folder's last sync fails, path
// already holds the new bytes, which may not outlast a power cut.
Outcome replaceFileAtomically(const QString &path, const QByteArray &bytes,
                              const FileAccess &access = {});

// Creates folder and every missing parent, each with access.folderMode() (the user's alone by
// default, whatever the umask), and syncs the folder that received each new one, so a power cut
// cannot lose them. Done when folder exists afterwards; folders that were there keep their mode.
// A folder whose parent fails to sync, or that cannot be given its mode, is removed again (it is
// new and empty), so that the next call makes and syncs it anew.
Outcome createPrivateFolders(const QString &folder, const FileAccess &access = {});

// Creates path as a new, empty file open for writing, with access.fileMode() whatever the umask.
// A file that is already there, made by anyone at any moment, is never opened (O_EXCL; CREATE_NEW
// on Windows): -1 with errno EEXIST. The descriptor is not inherited by child processes. Returns
// the file descriptor (a C runtime one on Windows), or -1 with errno set; a file it made but could
// not give its mode is removed again.
int createNewFile(const QString &path, const FileAccess &access);

// Makes the entries of folder (names created, renamed or removed in it) last through a power cut.
bool syncFolder(const QString &folder);

// Both paths name one file that is there (through a link, or by another spelling of its path).
bool isSameFile(const QString &one, const QString &other);

// The system's words for an errno value.
QString systemErrorText(int error);
