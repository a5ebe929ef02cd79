// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "FailingSync.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

// The executable's import of FlushFileBuffers is pointed at flushOrFail when it starts. Calls
// from inside Qt's or the C runtime's DLLs go through their own imports and stay untouched.

namespace {

using FlushFunction = BOOL(WINAPI *)(HANDLE);
FlushFunction realFlush = nullptr;

// The Windows error storage/ turns back into the armed errno value.
DWORD windowsError(int error) {
    return error == ENOSPC ? ERROR_DISK_FULL : ERROR_IO_DEVICE;
}

BOOL WINAPI flushOrFail(HANDLE file) {
    if (syncFailsNow()) {
        SetLastError(windowsError(errno));
        return FALSE;
    }
    return realFlush(file);
}

bool redirectImport() {
    auto *base = reinterpret_cast<BYTE *>(GetModuleHandleW(nullptr));
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return false;
    bool redirected = false;
    for (auto *module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         module->Name != 0; ++module) {
        if (module->OriginalFirstThunk == 0)
            continue; // no names to go by
        auto *name = reinterpret_cast<IMAGE_THUNK_DATA *>(base + module->OriginalFirstThunk);
        auto *slot = reinterpret_cast<IMAGE_THUNK_DATA *>(base + module->FirstThunk);
        for (; name->u1.AddressOfData != 0; ++name, ++slot) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal))
                continue;
            const auto *byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + name->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(byName->Name), "FlushFileBuffers") != 0)
                continue;
            DWORD protection = 0;
            if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE,
                                &protection))
                continue;
            realFlush = reinterpret_cast<FlushFunction>(slot->u1.Function);
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(&flushOrFail);
            VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
            redirected = true;
        }
    }
    return redirected;
}

[[maybe_unused]] const bool redirected = redirectImport();

} // namespace
