#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

class IniFile;

// The values kept in the settings file, section "Quillon".
struct Settings {
    std::int32_t number_of_measurements = 30;
    std::int32_t delay_for_stimulus_showup_start = 1000; // ms
    std::int32_t delay_for_stimulus_showup_end = 10000;  // ms
    bool show_instructions = true;
    bool show_fixation_point = true;
    bool auto_view_data_table = true;
    bool show_virtual_mouse_buttons = false;
    QColor stimulus_color = Qt::white;
    bool auto_save_results = true; // each measurement to the results folder as it is recorded
};

// What the file admits; a value outside loads as its default. The Options page is stricter.
struct IntegerSetting {
    const char *key;
    std::int32_t Settings::*value;
    std::int32_t defaultValue;
    std::int32_t maximum; // the minimum is 0
};
inline constexpr IntegerSetting integerSettings[] = {
    {"number_of_measurements", &Settings::number_of_measurements, 30, 10000},
    {"delay_for_stimulus_showup_start", &Settings::delay_for_stimulus_showup_start, 1000, 100000},
    {"delay_for_stimulus_showup_end", &Settings::delay_for_stimulus_showup_end, 10000, 1000000},
};

// Reads every key; missing, unreadable or out-of-range values give their defaults, and a
// stimulus colour that is not an RGB colour gives white.
Settings loadSettings(const IniFile &file);

struct SaveResult {
    int keysWritten = 0; // the keys whose value changed
    bool failed = false; // the changes did not reach the disk
    QString error;       // why, for the user
};

// Sets each value that differs from what the file holds now and saves them in one rewrite, so an
// unchanged file is not touched and a failure is one failure, however many keys changed.
SaveResult saveSettings(IniFile &file, const Settings &current);
