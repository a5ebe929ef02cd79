// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/PosixFiles.h"

#include <cerrno>

#include <unistd.h>

// Repeats write and read, which may move fewer bytes than asked or be interrupted by a signal,
// until the job is done or fails. Both work from the descriptor's current position and leave it
// open for the caller to close.
bool writeAll(int fd, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        done += written;
    }
    return true;
}

int readUpTo(int fd, qint64 maxBytes, QByteArray *bytes) {
    // With maxBytes 10 there is room for 11: a result of 11 bytes means too large, 10 or fewer
    // that the end was reached.
    bytes->resize(maxBytes + 1);
    qint64 size = 0;
    while (size < bytes->size()) {
        const ssize_t got =
            ::read(fd, bytes->data() + size, static_cast<size_t>(bytes->size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int readError = errno;
            bytes->clear();
            return readError;
        }
        if (got == 0)
            break;
        size += got;
    }
    bytes->truncate(size);
    return 0;
}
