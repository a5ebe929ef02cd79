// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/DisplayInputThreads.h"

#include "platform/SystemScheduling.h"

#include <QDir>
#include <QFile>

namespace {

// Every thread of this process with its name; none where the system does not tell.
std::vector<NamedThread> processThreads() {
    std::vector<NamedThread> threads;
#if defined(__linux__)
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        bool number = false;
        const ThreadId thread = task.toLongLong(&number);
        if (number && comm.open(QIODevice::ReadOnly))
            threads.push_back({thread, comm.readAll().trimmed()});
    }
#endif
    return threads;
}

} // namespace

std::vector<ThreadId> displayReaderThreads(const std::vector<NamedThread> &threads) {
    std::vector<ThreadId> readers;
    for (const NamedThread &thread : threads) {
        if (thread.name == "QXcbEventQueue" || thread.name.toLower().contains("wayland"))
            readers.push_back(thread.id);
    }
    return readers;
}

std::vector<ThreadId> displayInputThreads() {
    std::vector<ThreadId> threads{systemScheduling().currentThread()};
    for (const ThreadId reader : displayReaderThreads(processThreads()))
        threads.push_back(reader);
    return threads;
}
