// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "settings/Settings.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <string_view>

// Every key of the settings file, once: its name, its kind, its default, the values the file
// admits and, for the numbers the Options page edits, the values that page admits. Loading and
// saving, the Options page's rules and the window's defaults all take them from here.

// A text is any string (a folder's name): the file keeps it as UTF-8, so no character is lost.
enum class SettingType { Integer, Boolean, Colour, Text };

// Both ends included.
struct IntegerRange {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    constexpr bool contains(std::int32_t value) const {
        return value >= minimum && value <= maximum;
    }
};

struct SettingKey {
    const char *name;
    SettingType type;
    // An integer's value, a boolean's 0 or 1, the colour's number as the file holds it
    // (low byte red, then green, then blue); a text's default is the empty text, so 0.
    std::int32_t defaultValue = 0;
    // Integers: a value outside loads, and is saved, as the default.
    IntegerRange fileRange{};
    // Integers: what the Options page accepts; anything else it refuses with a message naming
    // this range. It lies within fileRange, so an accepted value survives the next start.
    IntegerRange pageRange{};
    // Where Settings keeps the value: the member of the key's type, the others null.
    std::int32_t Settings::*integer = nullptr;
    bool Settings::*boolean = nullptr;
    QColor Settings::*colour = nullptr;
    QString Settings::*text = nullptr;
};

// In the order in which keys new to a file are written.
inline constexpr SettingKey settingsSchema[] = {
    {.name = "number_of_measurements",
     .type = SettingType::Integer,
     .defaultValue = 30,
     .fileRange = {0, 10000},
     .pageRange = {1, 1000},
     .integer = &Settings::number_of_measurements},
    {.name = "delay_for_stimulus_showup_start", // ms
     .type = SettingType::Integer,
     .defaultValue = 1000,
     .fileRange = {0, 100000},
     .pageRange = {1, 100000},
     .integer = &Settings::delay_for_stimulus_showup_start},
    {.name = "delay_for_stimulus_showup_end", // ms
     .type = SettingType::Integer,
     .defaultValue = 10000,
     .fileRange = {0, 1000000},
     .pageRange = {1, 1000000},
     .integer = &Settings::delay_for_stimulus_showup_end},
    {.name = "show_instructions",
     .type = SettingType::Boolean,
     .defaultValue = 1,
     .boolean = &Settings::show_instructions},
    {.name = "show_fixation_point",
     .type = SettingType::Boolean,
     .defaultValue = 1,
     .boolean = &Settings::show_fixation_point},
    {.name = "auto_view_data_table",
     .type = SettingType::Boolean,
     .defaultValue = 1,
     .boolean = &Settings::auto_view_data_table},
    {.name = "show_virtual_mouse_buttons",
     .type = SettingType::Boolean,
     .defaultValue = 0,
     .boolean = &Settings::show_virtual_mouse_buttons},
    {.name = "auto_save_results",
     .type = SettingType::Boolean,
     .defaultValue = 1,
     .boolean = &Settings::auto_save_results},
    {.name = "stimulus_color",
     .type = SettingType::Colour,
     .defaultValue = 0x00FFFFFF, // white
     .colour = &Settings::stimulus_color},
    {.name = "results_folder", // empty: the per-user default
     .type = SettingType::Text,
     .text = &Settings::results_folder},
};

// The key named name; a name the table lacks does not compile.
consteval const SettingKey &settingKey(std::string_view name) {
    for (const SettingKey &key : settingsSchema) {
        if (name == key.name)
            return key;
    }
    throw "not a settings key";
}

// Each key once, with the one member of its type, and defaults the key's own ranges admit.
consteval bool settingsSchemaIsSound() {
    for (const SettingKey &key : settingsSchema) {
        if (&settingKey(key.name) != &key)
            return false;
        const bool membersMatch = (key.integer != nullptr) == (key.type == SettingType::Integer) &&
                                  (key.boolean != nullptr) == (key.type == SettingType::Boolean) &&
                                  (key.colour != nullptr) == (key.type == SettingType::Colour) &&
                                  (key.text != nullptr) == (key.type == SettingType::Text);
        if (!membersMatch)
            return false;
        if (key.type == SettingType::Boolean && key.defaultValue != 0 && key.defaultValue != 1)
            return false;
        if (key.type == SettingType::Colour && (key.defaultValue >> 24) != 0)
            return false; // an RGB colour
        if (key.type == SettingType::Text && key.defaultValue != 0)
            return false;
        if (key.type == SettingType::Integer && !(key.fileRange.contains(key.defaultValue) &&
                                                  key.pageRange.contains(key.defaultValue) &&
                                                  key.fileRange.contains(key.pageRange.minimum) &&
                                                  key.fileRange.contains(key.pageRange.maximum)))
            return false;
    }
    return true;
}
static_assert(settingsSchemaIsSound());
