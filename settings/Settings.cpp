// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "settings/Settings.h"

#include "settings/IniFile.h"
#include "settings/SettingsSchema.h"
#include "settings/SettingsText.h"

namespace {

const QString section = QStringLiteral("Quillon");

// The key's text in the file, or a null string when it is missing.
QString readText(const IniFile &file, const SettingKey &key) {
    return file.readString(section, QLatin1String(key.name), QString());
}

// The key's integer as the file holds it, or the default when missing or unreadable.
std::int32_t readInteger(const IniFile &file, const SettingKey &key) {
    return parseIntegerText(readText(file, key)).value_or(key.defaultValue);
}

std::int32_t withinRange(std::int32_t value, const SettingKey &key) {
    return key.fileRange.contains(value) ? value : key.defaultValue;
}

bool readBoolean(const IniFile &file, const SettingKey &key) {
    return parseBooleanText(readText(file, key), key.defaultValue != 0);
}

QColor defaultColour(const SettingKey &key) {
    return *rgbColour(static_cast<ColourValue>(key.defaultValue));
}

// A text that is no RGB colour (a system colour, clNone, no colour at all) gives the default.
QColor readColour(const IniFile &file, const SettingKey &key) {
    const std::optional<ColourValue> colour = parseColourText(readText(file, key));
    const std::optional<QColor> rgb = colour ? rgbColour(*colour) : std::nullopt;
    return rgb.value_or(defaultColour(key));
}

// The file holds bytes, passed through Latin-1: a text's UTF-8 bytes come back whole.
QString readTextValue(const IniFile &file, const SettingKey &key) {
    return QString::fromUtf8(readText(file, key).toLatin1());
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The text as the file keeps it: its UTF-8 bytes, quoted when reading would strip its ends (the
// blanks around a value, or one pair of quotes that encloses it).
QString textInFile(const QString &text) {
    QByteArray bytes = text.toUtf8();
    const bool enclosedInQuotes = bytes.size() >= 2 &&
                                  (bytes.front() == '"' || bytes.front() == '\'') &&
                                  bytes.back() == bytes.front();
    if (!bytes.isEmpty() && (isBlank(bytes.front()) || isBlank(bytes.back()) || enclosedInQuotes))
        bytes = '"' + bytes + '"';
    return QString::fromLatin1(bytes);
}

} // namespace

Settings::Settings() {
    for (const SettingKey &key : settingsSchema) {
        switch (key.type) {
        case SettingType::Integer:
            this->*key.integer = key.defaultValue;
            break;
        case SettingType::Boolean:
            this->*key.boolean = key.defaultValue != 0;
            break;
        case SettingType::Colour:
            this->*key.colour = defaultColour(key);
            break;
        case SettingType::Text:
            this->*key.text = QString();
            break;
        }
    }
}

Settings loadSettings(const IniFile &file) {
    Settings settings;
    for (const SettingKey &key : settingsSchema) {
        switch (key.type) {
        case SettingType::Integer:
            settings.*key.integer = withinRange(readInteger(file, key), key);
            break;
        case SettingType::Boolean:
            settings.*key.boolean = readBoolean(file, key);
            break;
        case SettingType::Colour:
            settings.*key.colour = readColour(file, key);
            break;
        case SettingType::Text:
            settings.*key.text = readTextValue(file, key);
            break;
        }
    }
    return settings;
}

SaveResult saveSettings(IniFile &file, const Settings &current) {
    SaveResult result;
    QString refused; // why a value could not be kept
    auto write = [&](const SettingKey &key, const QString &value) {
        // Every key is plain ASCII, and so is every value but a text's, which has its line
        // breaks left to refuse.
        if (file.setString(section, QLatin1String(key.name), value))
            ++result.keysWritten;
        else
            refused = QStringLiteral("%1 cannot be kept: its value has a line break")
                          .arg(QLatin1String(key.name));
    };
    for (const SettingKey &key : settingsSchema) {
        switch (key.type) {
        case SettingType::Integer: {
            const std::int32_t value = withinRange(current.*key.integer, key);
            const std::int32_t ini_int_result = readInteger(file, key);
            if (ini_int_result != value)
                write(key, QString::number(value));
            break;
        }
        case SettingType::Boolean: {
            const bool ini_bool_result = readBoolean(file, key);
            const bool value = current.*key.boolean;
            if (ini_bool_result != value)
                write(key, value ? QStringLiteral("1") : QStringLiteral("0"));
            break;
        }
        case SettingType::Colour: {
            // The colour is compared in its display form but written in decimal, so it is written
            // at nearly every close; only a file holding exactly the display form is left alone.
            // A missing key reads as a null string, which is no display form.
            const ColourValue colour = colourValue(current.*key.colour);
            const QString ini_string_result = readText(file, key);
            if (colourDisplayForm(colour) != ini_string_result)
                write(key, QString::number(colour));
            break;
        }
        case SettingType::Text: {
            const QString value = current.*key.text;
            // A missing key reads as a null string, which equals the empty default.
            if (readTextValue(file, key) != value)
                write(key, textInFile(value));
            break;
        }
        }
    }
    if (result.keysWritten > 0)
        result.outcome = file.save();
    if (result.outcome.ok() && !refused.isEmpty())
        result.outcome = Outcome::failed(refused);
    return result;
}

bool textIsNotUtf8(const IniFile &file, const char *key) {
    const QByteArray bytes = file.readString(section, QLatin1String(key), QString()).toLatin1();
    return QString::fromUtf8(bytes).toUtf8() != bytes;
}
