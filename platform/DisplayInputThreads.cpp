// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/DisplayInputThreads.h"

#include "platform/ProcessThreads.h"
#include "platform/SystemScheduling.h"

std::vector<ThreadId> displayInputThreads() {
    std::vector<ThreadId> threads{systemScheduling().currentThread()};
    for (const ThreadId reader : threadsNamed(QByteArrayLiteral("QXcbEventQueue")))
        threads.push_back(reader);
    return threads;
}
