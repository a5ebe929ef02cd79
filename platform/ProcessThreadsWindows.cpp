// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/ProcessThreads.h"

#include <QString>

#include <windows.h>

#include <tlhelp32.h>

namespace {

// GetThreadDescription came with Windows 10 1607: looked up, so older systems find no name.
using GetThreadDescriptionFunction = HRESULT(WINAPI *)(HANDLE, PWSTR *);

// The lookup runs once, on the first call; the static keeps its result, null included, for later
// calls.
GetThreadDescriptionFunction threadDescription() {
    static const auto function = [] {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        return kernel ? reinterpret_cast<GetThreadDescriptionFunction>(reinterpret_cast<void (*)()>(
                            GetProcAddress(kernel, "GetThreadDescription")))
                      : nullptr;
    }();
    return function;
}

} // namespace

// Named by their description (SetThreadDescription).
std::vector<NamedThread> processThreads() {
    std::vector<NamedThread> found;
    const GetThreadDescriptionFunction describe = threadDescription();
    if (!describe)
        return found;
    // TH32CS_SNAPTHREAD takes in the threads of the whole system whatever process id is passed, so
    // the loop has to filter by owner.
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    const DWORD process = GetCurrentProcessId();
    THREADENTRY32 entry{};
    // Thread32First fails unless dwSize holds the structure's size beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process)
            continue;
        const HANDLE thread =
            OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        // A thread may have ended since the snapshot was taken; it is skipped and the rest are
        // still listed.
        if (!thread)
            continue;
        PWSTR description = nullptr;
        if (SUCCEEDED(describe(thread, &description)) && description) {
            found.push_back(
                {ThreadId(entry.th32ThreadID), QString::fromWCharArray(description).toUtf8()});
            // The system allocates the description and the caller must free it, here only after
            // the UTF-8 copy is in the list.
            LocalFree(description);
        }
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return found;
}
