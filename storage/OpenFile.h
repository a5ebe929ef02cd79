// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "core/Outcome.h"
#include "core/Result.h"

#include <QString>

// A file kept open and written through a descriptor of its own (createNewFile's) rather than a
// QFile: what is synced is the very descriptor written through, each write says how many bytes
// it really took, and a row the disk took only part of can be cut off again. path is the file's,
// for the words of a failure ("cannot sync /home/ann/a.tsv: Input/output error"); EINTR is
// retried. Each system's calls are in a file of their own (OpenFilePosix.cpp,
// OpenFileWindows.cpp).

// Writes up to size bytes of data at offset: the bytes the disk took (at least one), or why not
// ("cannot write ...", No space left on device when it took nothing).
Result<qint64> writeOpenFileAt(int fd, const QString &path, const char *data, qint64 size,
                               qint64 offset);
// Cuts the file to size bytes. A failure's reason is the system's words alone: the caller tells
// what was to be cut.
Outcome truncateOpenFile(int fd, qint64 size);
// Puts what was written through fd on the disk (FlushFileBuffers on Windows).
Outcome syncOpenFile(int fd, const QString &path);
Outcome closeOpenFile(int fd, const QString &path);
// The descriptor still writes into the file its path names: not unlinked (its folder removed
// with it), not replaced, its disk or share still there.
bool isOpenFileAt(int fd, const QString &path);
// The words for a file at path that went away while it was open.
QString fileWentAway(const QString &path);
