// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

// Reading and setting up files in tests, plainly, without the code under test.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

// The file's bytes; empty when it cannot be read.
inline QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool setContents(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Removes a folder and all in it, as a user or a pulled disk does, while the recorder writes a
// file in it. Wine, like Windows before 10 1903, keeps a deleted file's name until its last handle
// closes, so there the folder cannot go and the test skips.
#ifdef Q_OS_WIN
#define REMOVE_FOLDER_BEING_WRITTEN(folder)                                                        \
    do {                                                                                           \
        if (!QDir(folder).removeRecursively())                                                     \
            QSKIP("this system keeps a deleted file's name while it is open, and so its folder");  \
    } while (false)
#else
#define REMOVE_FOLDER_BEING_WRITTEN(folder) QVERIFY(QDir(folder).removeRecursively())
#endif

// Every name in folder, hidden ones, FIFOs and broken links included, sorted.
inline QStringList entries(const QString &folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

#ifdef Q_OS_UNIX
// The permission bits of path itself (a link is not followed); -1 when there is nothing.
inline int modeOf(const QString &path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0
               ? static_cast<int>(status.st_mode & 07777)
               : -1;
}
#endif
