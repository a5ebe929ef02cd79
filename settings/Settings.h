// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "core/Outcome.h"

#include <QColor>
#include <QString>

#include <cstdint>

class IniFile;

// The values kept in the settings file, section "Quillon". A new one holds the defaults of
// settingsSchema, which says what each key admits (the zeros below are never seen).
struct Settings {
    Settings();

    std::int32_t number_of_measurements = 0;
    std::int32_t delay_for_stimulus_showup_start = 0; // ms
    std::int32_t delay_for_stimulus_showup_end = 0;   // ms
    bool show_instructions = false;
    bool show_fixation_point = false;
    bool auto_view_data_table = false;
    bool show_virtual_mouse_buttons = false;
    QColor stimulus_color;
    bool auto_save_results = false; // each measurement to the results folder as it is recorded
    QString results_folder;         // where each series' file goes; empty: the per-user default
};

// Reads every key; missing, unreadable or out-of-range values give their defaults, and so does
// a stimulus colour that is not an RGB colour. A text is read as UTF-8.
Settings loadSettings(const IniFile &file);

struct SaveResult {
    int keysWritten = 0;               // the keys whose value changed
    Outcome outcome = Outcome::done(); // failed when the changes did not reach the disk
};

// Sets each value that differs from what the file holds now and saves them in one rewrite, so an
// unchanged file is not touched and a failure is one failure, however many keys changed. A text
// is written as UTF-8, in double quotes when blanks or quotes at its ends would otherwise be lost
// on reading; one with a line break cannot be kept: that key is left as it was and the save fails
// (the other keys are written).
SaveResult saveSettings(IniFile &file, const Settings &current);

// The key's text is in the file in bytes that are not UTF-8 (typed by hand in another encoding,
// Latin-1 "\xE9tude"): loadSettings reads replacement characters in their place, so the text
// does not say what was meant. saveSettings keeps those bytes while the value is not changed.
bool textIsNotUtf8(const IniFile &file, const char *key);
