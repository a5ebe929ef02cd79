// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "settings/SettingsLocation.h"

#include "storage/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

SettingsLocation locateSettings(const QString &configRoot, const QString &executableFolder) {
    // With no root, an executable folder /opt/q/bin gives /opt/q: cleanPath resolves the ".." in
    // the text alone.
    const QString root = configRoot.isEmpty()
                             ? QDir::cleanPath(executableFolder + QStringLiteral("/.."))
                             : QDir::cleanPath(configRoot);
    const QString folder = root + QStringLiteral("/Tarnwell/Quillon/");
    SettingsLocation location;
    location.folder = QDir::toNativeSeparators(folder);
    location.made = createPrivateFolders(folder);
    // On failure file stays empty, while folder and the reason in made are still returned.
    if (location.made.ok())
        location.file = QDir::toNativeSeparators(folder + QStringLiteral("Quillon.ini"));
    return location;
}

SettingsLocation locateSettings() {
    // An empty writableLocation selects the fallback above; applicationDirPath needs the
    // QCoreApplication object to exist already.
    return locateSettings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                          QCoreApplication::applicationDirPath());
}
