// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/SafeFile.h"

#include "storage/MakeOneFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <system_error>

// What every system shares; each system's steps are in a file of their own (SafeFilePosix.cpp,
// SafeFileWindows.cpp).

QString systemErrorText(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

int FileAccess::folderMode() const {
    // The mask keeps other bits of groupBits out: 050 with inheritGroup gives 02750.
    return 0700 | (groupBits & 070) | (inheritGroup ? 02000 : 0);
}

int FileAccess::fileMode() const {
    // Execute is dropped: groupBits 050 gives 0640.
    return 0600 | (groupBits & 060);
}

Outcome createPrivateFolders(const QString &folder, const FileAccess &access) {
    if (folder.isEmpty())
        return Outcome::failed(QStringLiteral("no folder given"));
    // The missing folders, outermost first.
    QStringList missing;
    QString existing = QDir::cleanPath(QDir(folder).absolutePath());
    // For /data/a/b with only /data there, missing becomes /data/a, /data/a/b and existing ends at
    // /data.
    while (!QFileInfo::exists(existing)) {
        missing.prepend(existing);
        const QString parent = QFileInfo(existing).absolutePath();
        // A root is its own parent; without this, a missing one would loop for ever.
        if (parent == existing)
            break;
        existing = parent;
    }
    if (!QFileInfo(existing).isDir())
        return Outcome::failed(
            QStringLiteral("cannot create folder %1: %2 is not a folder")
                .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(existing)));
    // makeOneFolder needs the parent there, hence the order. Folders made before a failure stay,
    // and a later call goes on below them.
    for (const QString &path : missing)
        if (const Outcome made = makeOneFolder(path, access); !made.ok())
            return made;
    return Outcome::done();
}
