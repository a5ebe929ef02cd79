// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT
#pragma once

// A folder nothing can be created in, root included: a small tmpfs (SmallTmpfs) mounted again
// read-only. Only a mounted disk can be; elsewhere the caller has already skipped.

#include "tests/support/SmallTmpfs.h"

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

// True when the disk is read-only now; whyNot (if given) says why not.
inline bool remountReadOnly(const SmallTmpfs &disk, QString *whyNot = nullptr) {
#ifdef Q_OS_LINUX
    if (::mount(nullptr, QFile::encodeName(disk.path()).constData(), nullptr,
                MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, nullptr) == 0)
        return true;
    if (whyNot)
        *whyNot = QStringLiteral("cannot mount the tmpfs again read-only: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
#else
    Q_UNUSED(disk);
    if (whyNot)
        *whyNot = QStringLiteral("a read-only tmpfs needs Linux");
#endif
    return false;
}
