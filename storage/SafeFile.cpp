// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/SafeFile.h"

#include <system_error>

// What every system shares; each system's steps are in a file of their own (SafeFilePosix.cpp,
// SafeFileWindows.cpp).

QString systemErrorText(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

int FileAccess::folderMode() const {
    return 0700 | (groupBits & 070) | (inheritGroup ? 02000 : 0);
}

int FileAccess::fileMode() const {
    return 0600 | (groupBits & 060);
}
