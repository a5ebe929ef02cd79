#include "settings/Settings.h"

#include "settings/IniFile.h"
#include "settings/SettingsText.h"

namespace {

const QString section = QStringLiteral("Quillon");
const QString colourKey = QStringLiteral("stimulus_color");

struct BooleanSetting {
    const char *key;
    bool Settings::*value;
    bool defaultValue;
};
constexpr BooleanSetting booleanSettings[] = {
    {"show_instructions", &Settings::show_instructions, true},
    {"show_fixation_point", &Settings::show_fixation_point, true},
    {"auto_view_data_table", &Settings::auto_view_data_table, true},
    {"show_virtual_mouse_buttons", &Settings::show_virtual_mouse_buttons, false},
    {"auto_save_results", &Settings::auto_save_results, true},
};

// The key's integer as the file holds it, or the default when missing or unreadable.
std::int32_t readInteger(const IniFile &file, const IntegerSetting &setting) {
    const QString text = file.readString(section, QLatin1String(setting.key), QString());
    return parseIntegerText(text).value_or(setting.defaultValue);
}

std::int32_t withinRange(std::int32_t value, const IntegerSetting &setting) {
    return value < 0 || value > setting.maximum ? setting.defaultValue : value;
}

bool readBoolean(const IniFile &file, const BooleanSetting &setting) {
    return parseBooleanText(file.readString(section, QLatin1String(setting.key), QString()),
                            setting.defaultValue);
}

} // namespace

Settings loadSettings(const IniFile &file) {
    Settings settings;
    for (const IntegerSetting &setting : integerSettings)
        settings.*setting.value = withinRange(readInteger(file, setting), setting);
    for (const BooleanSetting &setting : booleanSettings)
        settings.*setting.value = readBoolean(file, setting);
    const QString colourText = file.readString(section, colourKey, QStringLiteral("$00FFFFFF"));
    const std::optional<ColourValue> colour = parseColourText(colourText);
    settings.stimulus_color = colour ? rgbColour(*colour).value_or(Qt::white) : QColor(Qt::white);
    return settings;
}

SaveResult saveSettings(IniFile &file, const Settings &current) {
    SaveResult result;
    auto write = [&](const QString &key, const QString &value) {
        // Every key and value here is plain ASCII on one line: the file takes them all.
        if (file.setString(section, key, value))
            ++result.keysWritten;
    };
    for (const IntegerSetting &setting : integerSettings) {
        const std::int32_t value = withinRange(current.*setting.value, setting);
        const std::int32_t ini_int_result = readInteger(file, setting);
        if (ini_int_result != value)
            write(QLatin1String(setting.key), QString::number(value));
    }
    for (const BooleanSetting &setting : booleanSettings) {
        const bool ini_bool_result = readBoolean(file, setting);
        const bool value = current.*setting.value;
        if (ini_bool_result != value)
            write(QLatin1String(setting.key), value ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // The colour is compared in its display form but written in decimal, so it is written at
    // nearly every close; only a file holding exactly the display form is left alone.
    const ColourValue colour = colourValue(current.stimulus_color);
    const QString ini_string_result =
        file.readString(section, colourKey, QStringLiteral("#FFFFFFFF"));
    if (colourDisplayForm(colour) != ini_string_result)
        write(colourKey, QString::number(colour));
    if (result.keysWritten > 0 && !file.save()) {
        result.failed = true;
        result.error = file.writeError();
    }
    return result;
}
