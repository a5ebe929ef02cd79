// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

// A file kept open and written through a descriptor of its own (createNewFile's) rather than a
// QFile: what is synced is the very descriptor written through, each write says how many bytes
// it really took, and a row the disk took only part of can be cut off again. Each call returns
// what the system said (-1 or false with errno set on failure); EINTR is retried.

// Writes up to size bytes of data at offset; the bytes written, or -1.
qint64 writeOpenFileAt(int fd, const char *data, qint64 size, qint64 offset);
// Cuts the file to size bytes; 0, or -1.
int truncateOpenFile(int fd, qint64 size);
// Puts what was written through fd on the disk (FlushFileBuffers on Windows); 0, or -1.
int syncOpenFile(int fd);
int closeOpenFile(int fd);
// The descriptor still writes into the file its path names: not unlinked (its folder removed
// with it), not replaced, its disk or share still there.
bool isOpenFileAt(int fd, const QString &path);
