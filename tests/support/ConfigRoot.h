// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "tests/support/UserFolders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A configuration root of the test's own, optionally with a settings file in it; the previous
// root is back when it goes. Where the system keeps settings and data in one folder, a test that
// has a data root of its own names it as dataRoot, and the settings go there.
struct ConfigRoot {
    explicit ConfigRoot(const QByteArray &settings = {}, const QString &dataRoot = {})
        : saved(qgetenv(configRootVariable)),
          root(configAndDataShareARoot && !dataRoot.isEmpty() ? dataRoot : dir.path()) {
        qputenv(configRootVariable, QFile::encodeName(root));
        if (settings.isEmpty())
            return;
        QDir().mkpath(folder());
        QFile file(path());
        if (file.open(QIODevice::WriteOnly))
            file.write(settings);
    }
    ~ConfigRoot() { qputenv(configRootVariable, saved); }
    ConfigRoot(const ConfigRoot &) = delete;
    ConfigRoot &operator=(const ConfigRoot &) = delete;

    QString folder() const { return root + QStringLiteral("/Tarnwell/Quillon"); }
    QString path() const { return folder() + QStringLiteral("/Quillon.ini"); }
    QByteArray bytes() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QByteArray saved;
    QTemporaryDir dir;
    QString root;
};
