// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT
#include "results/ResultsFolder.h"

#include "storage/SafeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

// Turns the results folder setting into a path, tries whether a folder can be written, and tells
// whether a path lies inside one. An empty setting stands for the default, which resultsFolderFor
// fills in. tryResultsFolder finds its answer by changing the disk, while isInsideFolder only
// compares two paths after realPath has resolved both.
QString defaultResultsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tarnwell/Quillon/results");
}

QString resultsFolderFor(const QString &setting) {
    if (setting.isEmpty())
        return defaultResultsFolder();
    return QDir::cleanPath(QDir::home().absoluteFilePath(setting));
}

QString settingForResultsFolder(const QString &folder) {
    const QString chosen = resultsFolderFor(folder);
    return chosen == QDir::cleanPath(defaultResultsFolder()) ? QString() : chosen;
}

Outcome tryResultsFolder(const QString &folder) {
    if (const Outcome made = createPrivateFolders(folder); !made.ok())
        return made;
    // Hidden: no one takes it for a series, and dataset tools pass over it, should it ever stay
    // behind.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quillon-write-check-XXXXXX")));
    // The probe needs no clean-up here: QTemporaryFile removes its file when it goes out of scope.
    if (!probe.open())
        return Outcome::failed(QStringLiteral("cannot create a file in %1: %2")
                                   .arg(QDir::toNativeSeparators(folder), probe.errorString()));
    return Outcome::done();
}

namespace {
// The path with every link in the part of it that exists resolved.
QString realPath(const QString &path) {
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    // canonicalFilePath is empty for a path that does not exist, so missing names move to rest
    // until something exists. With /data/link leading to /mnt/r, /data/link/new/a.tsv becomes
    // /mnt/r/new/a.tsv.
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        // The top folder is its own parent; without this the loop would never end.
        if (info.path() == existing)
            return QDir::cleanPath(existing + QLatin1Char('/') + rest);
        rest = info.fileName() + QLatin1Char('/') + rest;
        existing = info.path();
    }
    return QDir::cleanPath(QFileInfo(existing).canonicalFilePath() + QLatin1Char('/') + rest);
}
} // namespace

bool isInsideFolder(const QString &path, const QString &folder) {
#ifdef Q_OS_WIN
    constexpr Qt::CaseSensitivity names = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity names = Qt::CaseSensitive;
#endif
    const QString inside = realPath(path);
    QString root = realPath(folder);
    if (inside.compare(root, names) == 0)
        return true;
    // With the slash, /data/results2 does not count as inside /data/results.
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return inside.startsWith(root, names);
}

QString resultsFolderCannotBeWritten(const QString &folder, const QString &problem) {
    return QStringLiteral("Results cannot be saved in %1: %2. Choose another folder, or the "
                          "measurements of the next series will be in the table only.")
        .arg(QDir::toNativeSeparators(folder), problem);
}
