// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "settings/Settings.h"
#include "settings/SettingsLocation.h"

#include <QString>

// The settings file of this user: found (its folder made) and loaded at start, written back at
// close. A file that could not be read is never written: what the user wrote stays as it is.
// What it holds is handed over at the load and kept by whoever takes it (CurrentSettings), not
// here.
class SettingsFile {
public:
    // Finds the file and makes its folder.
    SettingsFile();

    // Reads the file: missing, unreadable or out-of-range values give their defaults.
    Settings load();
    // The file's full path; empty when its folder could not be made.
    QString path() const { return m_location.file; }
    // Once loaded, why the settings could not be read (then they are never written); empty when
    // they were read or there was no file yet. As the window's texts take it.
    QString problem() const { return m_readOutcome.reason(); }
    // Once loaded, why the results folder the file names cannot be used (its text is not UTF-8, so
    // no one can tell which folder it names); empty when it can. As the window's texts take it.
    QString resultsFolderProblem() const { return m_resultsFolderUse.reason(); }

    // Writes the values that changed in one atomic rewrite. Nothing is written, and that is no
    // failure (the About page has told), when the file could not be read at start.
    Outcome save(const Settings &values) const;

private:
    SettingsLocation m_location;
    Outcome m_readOutcome = Outcome::done();
    Outcome m_resultsFolderUse = Outcome::done();
};
