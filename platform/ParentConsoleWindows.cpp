// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/ParentConsole.h"

#include <windows.h>

#include <cstdio>

namespace {

// A handle a program was started with: a file, a pipe or a console of the starter's choosing.
bool isGiven(DWORD which) {
    return GetFileType(GetStdHandle(which)) != FILE_TYPE_UNKNOWN;
}

} // namespace

void useParentConsole() {
    const bool outputGiven = isGiven(STD_OUTPUT_HANDLE);
    const bool errorGiven = isGiven(STD_ERROR_HANDLE);
    if ((outputGiven && errorGiven) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (!outputGiven && std::freopen("CONOUT$", "w", stdout) == nullptr)
        return;
    if (!errorGiven)
        static_cast<void>(std::freopen("CONOUT$", "w", stderr));
}
