// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/DisplayInputThreads.h"

#include "platform/ProcessThreads.h"
#include "platform/SystemScheduling.h"

// Picks the display's reader threads out of the process's list by name, exactly for X and ignoring
// case for Wayland, and lists them behind the calling thread.
std::vector<ThreadId> displayReaderThreads(const std::vector<NamedThread> &threads) {
    std::vector<ThreadId> readers;
    for (const NamedThread &thread : threads) {
        if (thread.name == "QXcbEventQueue" || thread.name.toLower().contains("wayland"))
            readers.push_back(thread.id);
    }
    return readers;
}

std::vector<ThreadId> displayInputThreads() {
    // The caller comes first, so the result is never empty, even where no reader is found.
    std::vector<ThreadId> threads{systemScheduling().currentThread()};
    for (const ThreadId reader : displayReaderThreads(processThreads()))
        threads.push_back(reader);
    return threads;
}
