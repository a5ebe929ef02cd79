// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A configuration root of the test's own, optionally with a settings file in it; the previous
// root is back when it goes.
struct ConfigRoot {
    explicit ConfigRoot(const QByteArray &settings = {}) : saved(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
        if (settings.isEmpty())
            return;
        QDir().mkpath(folder());
        QFile file(path());
        if (file.open(QIODevice::WriteOnly))
            file.write(settings);
    }
    ~ConfigRoot() { qputenv("XDG_CONFIG_HOME", saved); }
    ConfigRoot(const ConfigRoot &) = delete;
    ConfigRoot &operator=(const ConfigRoot &) = delete;

    QString folder() const { return dir.filePath(QStringLiteral("Tarnwell/Quillon")); }
    QString path() const { return folder() + QStringLiteral("/Quillon.ini"); }
    QByteArray bytes() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QByteArray saved;
    QTemporaryDir dir;
};
