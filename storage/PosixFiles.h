// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>

// What the POSIX forms of storage/ share: whole writes and bounded reads through a descriptor.

// The whole of bytes, or false with errno set (ENOSPC when the disk took nothing).
bool writeAll(int fd, const QByteArray &bytes);
// Up to maxBytes + 1 bytes from fd into *bytes (one past the limit tells a file that grew); 0, or
// the errno of a failed read.
int readUpTo(int fd, qint64 maxBytes, QByteArray *bytes);
