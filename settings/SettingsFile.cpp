// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "settings/SettingsFile.h"

#include "settings/IniFile.h"
#include "storage/SafeFile.h"

#include <QDir>

SettingsFile::SettingsFile() : m_location(locateSettings()) {}

Settings SettingsFile::load() {
    const IniFile file(m_location.file);
    m_readOutcome = m_location.made.ok() ? file.readOutcome() : m_location.made;
    Settings loaded = loadSettings(file);
    // A file name made of the text as read would name another folder than the one meant.
    if (textIsNotUtf8(file, "results_folder"))
        m_resultsFolderUse = Outcome::failed(
            QStringLiteral("results_folder in %1 is not UTF-8 text, so the folder it names is not "
                           "known (it reads as \"%2\")")
                .arg(QDir::toNativeSeparators(m_location.file), loaded.results_folder));
    return loaded;
}

Outcome SettingsFile::save(const Settings &values) const {
    // Without a folder there is nowhere to write, and a file that could not be read is left as
    // the user wrote it: the About page has said so since the start.
    if (!m_readOutcome.ok())
        return Outcome::done();
    IniFile programinifile(m_location.file);
    // The folder made at start may have gone since (removed in a file dialog, say): made again,
    // so the settings are not lost for want of it. Should that fail, the save says why.
    (void)createPrivateFolders(m_location.folder);
    return saveSettings(programinifile, values).outcome;
}
