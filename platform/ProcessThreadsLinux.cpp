// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/ProcessThreads.h"

#include <QDir>
#include <QFile>

// Lists the calling process's threads from /proc/self/task, pairing each numeric directory name
// with its comm text, less the trailing newline; a thread that ends before comm can be opened is
// left out.
std::vector<NamedThread> processThreads() {
    std::vector<NamedThread> threads;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        bool number = false;
        const ThreadId thread = task.toLongLong(&number);
        if (number && comm.open(QIODevice::ReadOnly))
            threads.push_back({thread, comm.readAll().trimmed()});
    }
    return threads;
}
