// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/ProductVersion.h"

#include "version.h"

#include <windows.h>

#include <vector>

QString productVersion() {
    const QString built = QStringLiteral(QUILLON_PRODUCT_VERSION);
    // The executable's path: the version API reads the resource from a file.
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return built;
        if (length < path.size())
            break;
        path.resize(path.size() * 2);
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.data(), &ignored);
    if (size == 0)
        return built;
    std::vector<char> info(size);
    if (!GetFileVersionInfoW(path.data(), 0, size, info.data()))
        return built;
    void *value = nullptr;
    UINT characters = 0;
    if (!VerQueryValueW(info.data(), L"\\StringFileInfo\\040904E4\\ProductVersion", &value,
                        &characters) ||
        characters == 0)
        return built;
    // The count includes the terminating null where there is one.
    const QString version =
        QString::fromWCharArray(static_cast<const wchar_t *>(value), int(characters))
            .section(QChar(u'\0'), 0, 0);
    return version.isEmpty() ? built : version;
}
