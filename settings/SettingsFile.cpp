// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "settings/SettingsFile.h"

#include "settings/IniFile.h"
#include "storage/SafeFile.h"

SettingsFile::SettingsFile() : m_location(locateSettings()) {
    const IniFile file(m_location.file);
    m_problem = m_location.file.isEmpty() ? m_location.error : file.readError();
    m_read = loadSettings(file);
}

Outcome SettingsFile::save(const Settings &values) const {
    // Without a folder there is nowhere to write, and a file that could not be read is left as
    // the user wrote it: the About page has said so since the start.
    if (!m_problem.isEmpty())
        return Outcome::done();
    IniFile programinifile(m_location.file);
    // The folder made at start may have gone since (removed in a file dialog, say): made again,
    // so the settings are not lost for want of it. Should that fail, the save says why.
    (void)createPrivateFolders(m_location.folder);
    return saveSettings(programinifile, values).outcome;
}
