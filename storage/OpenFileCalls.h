// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QtGlobal>

// Each system's calls behind OpenFile.h, which puts their failures into words: each returns what
// the system said, -1 with errno set on failure (a Windows error as its errno value).
namespace OpenFileCalls {
// The bytes written, or -1.
qint64 writeAt(int fd, const char *data, qint64 size, qint64 offset);
int truncate(int fd, qint64 size);
int sync(int fd);
int close(int fd);
} // namespace OpenFileCalls
