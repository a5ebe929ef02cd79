// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QString>

// The few file-system steps that keep a user's file whole and private, whatever the disk does.
//
// Everything here is synchronous and says why it failed in words a user can read
// ("cannot write /home/ann/a.csv: No space left on device"). Folders and files it creates are the
// user's alone (0700 and 0600 on POSIX systems): results hold subjects' data.

// What reading a file that is to be trusted found.
struct FileRead {
    enum class Status {
        Read,      // bytes hold the whole file
        Missing,   // nothing at path
        Unreadable // something is there but could not be read whole; reason says why
    };
    Status status = Status::Missing;
    QByteArray bytes;
    QString reason;
};

// Reads path whole when it is a regular file (a link to one counts) of at most maxBytes. A FIFO,
// device or folder is not opened for reading at all, so nothing blocks and nothing reads without
// end; a larger file is not read.
FileRead readRegularFile(const QString &path, qint64 maxBytes);

// Replaces path with bytes at once: a crash, a full disk or a failed sync leaves either the old
// file or the new one, never a mix. The new bytes are written to a temporary file beside path,
// synced, renamed over path, and the folder is synced so the new name lasts too. A new file is
// the user's alone; a replaced file keeps its permissions. On failure no temporary file is left
// behind, *error (if given) says why, and nothing at path changes, with one exception: when only
// the folder's last sync fails, path already holds the new bytes, which may not outlast a power
// cut.
bool replaceFileAtomically(const QString &path, const QByteArray &bytes, QString *error);

// Creates folder and every missing parent, each the user's alone, and syncs the folder that
// received each new one, so a power cut cannot lose them. True when folder exists afterwards.
// A folder whose parent fails to sync is removed again (it is new and empty), so that the next
// call makes and syncs it anew.
bool createPrivateFolders(const QString &folder, QString *error);

// Makes the entries of folder (names created, renamed or removed in it) last through a power cut.
bool syncFolder(const QString &folder);

// The system's words for an errno value.
QString systemErrorText(int error);
