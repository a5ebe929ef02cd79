// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

// libFuzzer target: any bytes as the settings file. Everything is checked against a reading of
// the file's rules written here on its own, line by line over std::string, sharing no code with
// the program but its table of keys (settingsSchema: each key's name, kind, default and ranges;
// how a value is read is not taken from it):
// - the INI layer: every key of the table reads as that reading says; one changed value
//   rewrites that key's line only and keeps every other line, in order;
// - what the program uses: loadSettings gives each integer within its range or its default, each
//   boolean by its first character, the colour as named or numbered or else its default, each text
//   as the UTF-8 its value holds; saving the loaded settings, or any other settings, and loading
//   them back gives the same settings; a saved text reads back as itself by these rules too, and
//   one with a line break, which no line can hold, is left as it was and fails the save;
// - the Options page's rules: each edit's outcome for the file's values and for the input itself,
//   and what each key press does.
// A broken invariant aborts, so the fuzzer reports it.

#include "settings/IniFile.h"
#include "settings/OptionsInput.h"
#include "settings/Settings.h"
#include "settings/SettingsSchema.h"
#include "settings/SettingsText.h"

#include <QByteArrayList>
#include <QColor>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

void check(bool holds, const char *invariant) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", invariant);
        std::abort();
    }
}

// The rules, as the file's users know them.
namespace rules {

constexpr std::string_view section = "Quillon";
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// The colour names that stand for an RGB colour; every other name (system colours, clNone,
// clDefault) is not one, so it loads as white.
struct Named {
    std::string_view name;
    int red, green, blue;
};
constexpr std::array<Named, 20> rgbNames{{
    {"clblack", 0, 0, 0},       {"clmaroon", 128, 0, 0},         {"clgreen", 0, 128, 0},
    {"clolive", 128, 128, 0},   {"clnavy", 0, 0, 128},           {"clpurple", 128, 0, 128},
    {"clteal", 0, 128, 128},    {"clgray", 128, 128, 128},       {"clsilver", 192, 192, 192},
    {"clred", 255, 0, 0},       {"cllime", 0, 255, 0},           {"clyellow", 255, 255, 0},
    {"clblue", 0, 0, 255},      {"clfuchsia", 255, 0, 255},      {"claqua", 0, 255, 255},
    {"clwhite", 255, 255, 255}, {"clmoneygreen", 192, 220, 192}, {"clskyblue", 166, 202, 240},
    {"clcream", 255, 251, 240}, {"clmedgray", 160, 160, 164},
}};

std::string_view stripBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool sameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, {}, lowerAscii, lowerAscii);
}

// The lines of a file, after a leading byte-order mark, split at CR LF, LF or a lone CR.
std::vector<std::string> linesOf(std::string_view text) {
    if (text.starts_with(byteOrderMark))
        text.remove_prefix(byteOrderMark.size());
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            line += text[i];
            continue;
        }
        lines.push_back(std::move(line));
        line.clear();
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

bool isComment(std::string_view line) {
    return stripBlanks(line).starts_with(';');
}

// The section's name when line is a section line.
std::optional<std::string_view> sectionName(std::string_view line) {
    const std::string_view text = stripBlanks(line);
    if (isComment(text) || text.size() < 2 || text.front() != '[' || text.back() != ']')
        return std::nullopt;
    return stripBlanks(text.substr(1, text.size() - 2));
}

// The key's name and its raw value when line is a key line.
std::optional<std::pair<std::string_view, std::string_view>> keyAndValue(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (isComment(line) || sectionName(line) || equals == std::string_view::npos)
        return std::nullopt;
    return std::pair{stripBlanks(line.substr(0, equals)), line.substr(equals + 1)};
}

// The value of key in the first Quillon section, blanks and one pair of quotes removed.
std::optional<std::string> valueOf(const std::vector<std::string> &lines, std::string_view key) {
    auto line = std::ranges::find_if(lines, [](const std::string &l) {
        const auto name = sectionName(l);
        return name && sameName(*name, section);
    });
    if (line == lines.end())
        return std::nullopt;
    for (++line; line != lines.end() && !sectionName(*line); ++line) {
        const auto pair = keyAndValue(*line);
        if (!pair || !sameName(pair->first, key))
            continue;
        std::string_view value = stripBlanks(pair->second);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

// An integer text: blanks, a sign, a base prefix, digits that fill the whole rest.
std::optional<std::int32_t> integer(std::string_view text) {
    text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    constexpr std::pair<std::string_view, int> prefixes[] = {
        {"$", 16}, {"0x", 16}, {"0X", 16}, {"x", 16}, {"X", 16}, {"&", 8}, {"%", 2}};
    int base = 10;
    for (const auto &[prefix, prefixBase] : prefixes) {
        if (text.starts_with(prefix)) {
            base = prefixBase;
            text.remove_prefix(prefix.size());
            break;
        }
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (base == 10) {
        if (magnitude > (negative ? 2147483648u : 2147483647u))
            return std::nullopt;
        return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                                  : static_cast<std::int64_t>(magnitude));
    }
    // Other bases are 32-bit patterns in two's complement; a sign negates the pattern.
    if (magnitude > 0xFFFFFFFFu)
        return std::nullopt;
    const std::int64_t pattern =
        negative ? (0x100000000 - static_cast<std::int64_t>(magnitude)) % 0x100000000
                 : static_cast<std::int64_t>(magnitude);
    return static_cast<std::int32_t>(pattern >= 0x80000000 ? pattern - 0x100000000 : pattern);
}

// The colour a number stands for, when it stands for an RGB one: low byte red, then green, blue.
std::optional<QColor> rgb(std::int32_t number) {
    const auto bits = static_cast<std::uint32_t>(number);
    if (bits >> 24 != 0)
        return std::nullopt;
    return QColor(bits & 0xFF, bits >> 8 & 0xFF, bits >> 16 & 0xFF);
}

// A colour name or number; anything else, or no text, gives the default.
QColor colour(const std::optional<std::string> &text, std::int32_t defaultValue) {
    const QColor fallback = rgb(defaultValue).value_or(QColor());
    if (!text)
        return fallback;
    for (const Named &named : rgbNames) {
        if (sameName(*text, named.name))
            return QColor(named.red, named.green, named.blue);
    }
    const std::optional<std::int32_t> number = integer(*text);
    return number ? rgb(*number).value_or(fallback) : fallback;
}

QString latin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A text's value: its bytes are UTF-8.
QString utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// No line of the file can hold a CR or an LF.
bool fitsOnALine(const QString &text) {
    return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
}

} // namespace rules

// Where a key stands in the table; every key the oracle names must be there.
std::size_t indexOf(std::string_view name) {
    const auto key = std::ranges::find(settingsSchema, name, &SettingKey::name);
    check(key != std::end(settingsSchema), "a key the rules name is in the table");
    return static_cast<std::size_t>(key - std::begin(settingsSchema));
}

// The settings as plain values, one per key of the table, in its order.
using Value = std::variant<std::int32_t, bool, QColor, QString>;
using Row = std::vector<Value>;

Row rowOf(const Settings &s) {
    Row row;
    for (const SettingKey &key : settingsSchema) {
        switch (key.type) {
        case SettingType::Integer:
            row.emplace_back(s.*key.integer);
            break;
        case SettingType::Boolean:
            row.emplace_back(s.*key.boolean);
            break;
        case SettingType::Colour:
            row.emplace_back((s.*key.colour).toRgb());
            break;
        case SettingType::Text:
            row.emplace_back(s.*key.text);
            break;
        }
    }
    return row;
}

// What loading the file must give, by the rules alone.
Row expectedRow(const std::vector<std::string> &lines) {
    Row row;
    for (const SettingKey &key : settingsSchema) {
        const std::optional<std::string> text = rules::valueOf(lines, key.name);
        switch (key.type) {
        case SettingType::Integer: {
            const std::optional<std::int32_t> value = text ? rules::integer(*text) : std::nullopt;
            const bool admitted =
                value && *value >= key.fileRange.minimum && *value <= key.fileRange.maximum;
            row.emplace_back(admitted ? *value : key.defaultValue);
            break;
        }
        case SettingType::Boolean:
            row.emplace_back(text && !text->empty() ? text->front() == '1' : key.defaultValue != 0);
            break;
        case SettingType::Colour:
            row.emplace_back(rules::colour(text, key.defaultValue));
            break;
        case SettingType::Text:
            row.emplace_back(text ? rules::utf8(*text) : QString());
            break;
        }
    }
    return row;
}

// What saving current over a file holding before and loading it back must give: out-of-range
// integers as their defaults, the colour without its alpha (an invalid one as black), a text that
// no line can hold as it was before.
Row savedRow(const Settings &current, const Row &before) {
    Row row = rowOf(current);
    for (std::size_t i = 0; i < row.size(); ++i) {
        const SettingKey &key = settingsSchema[i];
        if (key.type == SettingType::Integer) {
            const std::int32_t value = std::get<std::int32_t>(row[i]);
            if (value < key.fileRange.minimum || value > key.fileRange.maximum)
                row[i] = key.defaultValue;
        } else if (key.type == SettingType::Colour) {
            const QColor colour = std::get<QColor>(row[i]);
            row[i] = colour.isValid() ? QColor(colour.red(), colour.green(), colour.blue())
                                      : QColor(Qt::black);
        } else if (key.type == SettingType::Text &&
                   !rules::fitsOnALine(std::get<QString>(row[i]))) {
            row[i] = before[i];
        }
    }
    return row;
}

// A text of any characters: blanks and quotes at either end, line breaks, letters beyond Latin-1
// and beyond the 16-bit plane; or a piece of the input read as UTF-8.
QString drawnText(std::mt19937 &random, const QByteArray &input) {
    if (random() % 4 == 0) {
        const qsizetype from = input.isEmpty() ? 0 : random() % input.size();
        return QString::fromUtf8(input.mid(from, random() % 64));
    }
    static const QString alphabet[] = {
        QStringLiteral(" "),         QStringLiteral("\t"),     QStringLiteral("\""),
        QStringLiteral("'"),         QStringLiteral("/"),      QStringLiteral("a"),
        QStringLiteral("="),         QStringLiteral(";"),      QStringLiteral("["),
        QStringLiteral("]"),         QStringLiteral("\r"),     QStringLiteral("\n"),
        QStringLiteral("\u00e9"),    QStringLiteral("\u0141"), QStringLiteral("\u6570"),
        QStringLiteral("\U0001F600")};
    QString text;
    for (std::uint32_t length = random() % 12; length > 0; --length)
        text += alphabet[random() % std::size(alphabet)];
    return text;
}

// Settings of every kind, drawn from the input: in and out of range, any colour, any text.
Settings drawnSettings(const QByteArray &input) {
    std::mt19937 random(static_cast<std::uint32_t>(qHash(input)));
    const auto integer = [&random](IntegerRange range) {
        switch (random() % 4) {
        case 0:
            return range.minimum - 2 +
                   static_cast<std::int32_t>(random() % 5); // around the minimum
        case 1:
            return range.maximum - 2 +
                   static_cast<std::int32_t>(random() % 5); // around the maximum
        case 2:
            return static_cast<std::int32_t>(random()); // anything
        default:
            return range.minimum +
                   static_cast<std::int32_t>(
                       random() % (static_cast<std::uint32_t>(range.maximum - range.minimum) + 1));
        }
    };
    Settings s;
    for (const SettingKey &key : settingsSchema) {
        switch (key.type) {
        case SettingType::Integer:
            s.*key.integer = integer(key.fileRange);
            break;
        case SettingType::Boolean:
            s.*key.boolean = random() % 2 == 0;
            break;
        case SettingType::Colour:
            switch (random() % 3) {
            case 0:
                s.*key.colour = QColor(); // invalid
                break;
            case 1:
                s.*key.colour = QColor::fromHsv(random() % 360, random() % 256, random() % 256);
                break;
            default:
                s.*key.colour =
                    QColor::fromRgb(random() % 256, random() % 256, random() % 256, random() % 256);
            }
            break;
        case SettingType::Text:
            s.*key.text = drawnText(random, input);
            break;
        }
    }
    return s;
}

// Loading, then saving the loaded settings and drawn ones, each loaded back from the bytes the
// save produced.
void checkLoadAndSave(const QByteArray &input, const std::vector<std::string> &lines) {
    IniFile ini = IniFile::fromBytes(input);
    const Settings loaded = loadSettings(ini);
    check(rowOf(loaded) == expectedRow(lines), "each key loads as the rules say");

    SaveResult saved = saveSettings(ini, loaded);
    check(!saved.outcome.ok() == (saved.keysWritten > 0),
          "a copy without a file fails exactly the saves that have something to write");
    check(rowOf(loadSettings(IniFile::fromBytes(ini.serialized()))) == rowOf(loaded),
          "the loaded settings, saved, load as themselves");
    check(saveSettings(ini, loaded).keysWritten <= 1,
          "a second save of the same settings writes at most the colour");

    const Settings drawn = drawnSettings(input);
    saved = saveSettings(ini, drawn);
    const QByteArray written = ini.serialized();
    check(rowOf(loadSettings(IniFile::fromBytes(written))) == savedRow(drawn, rowOf(loaded)),
          "any settings, saved, load within range");
    const std::vector<std::string> writtenLines =
        rules::linesOf(std::string_view(written.constData(), written.size()));
    for (const SettingKey &key : settingsSchema) {
        if (key.type != SettingType::Text)
            continue;
        const QString text = drawn.*key.text;
        if (!rules::fitsOnALine(text)) {
            check(!saved.outcome.ok(), "a text no line holds fails the save");
            continue;
        }
        const std::optional<std::string> value = rules::valueOf(writtenLines, key.name);
        check(value ? rules::utf8(*value) == text : text.isEmpty(),
              "a saved text reads back as itself by the rules");
    }
}

// The Options page's edits: the value an edit's text gives and the message it shows.
void checkOptionEdits(const QByteArray &input, const std::vector<std::string> &lines,
                      const Row &loaded) {
    // Each edit and the key it edits; its default and the range the page admits are the key's.
    constexpr std::pair<OptionEdit, std::string_view> edits[] = {
        {OptionEdit::DelayStart, "delay_for_stimulus_showup_start"},
        {OptionEdit::DelayEnd, "delay_for_stimulus_showup_end"},
        {OptionEdit::NumberOfMeasurements, "number_of_measurements"}};
    std::vector<std::string> texts{input.toStdString()};
    for (const SettingKey &key : settingsSchema) {
        if (key.type != SettingType::Integer)
            continue;
        if (const auto text = rules::valueOf(lines, key.name))
            texts.push_back(*text);
    }
    const auto loadedValue = [&loaded](std::string_view name) {
        return std::get<std::int32_t>(loaded[indexOf(name)]);
    };
    for (const auto &[edit, name] : edits) {
        const SettingKey &key = settingsSchema[indexOf(name)];
        // The other bound: the loaded end for the start edit, the loaded start for the end edit.
        const std::int32_t other = edit == OptionEdit::DelayStart
                                       ? loadedValue("delay_for_stimulus_showup_end")
                                       : loadedValue("delay_for_stimulus_showup_start");
        for (const std::string &text : texts) {
            const EditOutcome outcome = readOptionEdit(edit, rules::latin1(text), other);
            const std::int32_t value = rules::integer(text).value_or(key.defaultValue);
            const IntegerRange page = key.pageRange;
            QString message;
            if ((edit == OptionEdit::DelayStart && value >= other) ||
                (edit == OptionEdit::DelayEnd && value <= other))
                message = QStringLiteral("'from' time must be less than 'to' time");
            else if (text.empty() || value < page.minimum || value > page.maximum)
                message = QStringLiteral("Please enter value from %1 to %2")
                              .arg(page.minimum)
                              .arg(page.maximum);
            check(outcome.value == value, "an edit's value is its text's integer or the default");
            check(outcome.message == message, "an edit shows the message its value calls for");
        }
    }
}

// What a key press in an edit does, for the keys that matter and for keys drawn from the input.
void checkKeyFilter(const QByteArray &input) {
    std::vector<int> keys{Qt::Key_Delete,
                          Qt::Key_Backspace,
                          Qt::Key_Left,
                          Qt::Key_Right,
                          Qt::Key_Return,
                          Qt::Key_Enter,
                          Qt::Key_Up,
                          Qt::Key_Space,
                          Qt::Key_Tab,
                          Qt::Key_Minus,
                          '/',
                          '0',
                          '5',
                          '9',
                          ':',
                          'A'};
    for (qsizetype i = 0; i + 4 <= input.size() && i < 64; i += 4) {
        std::uint32_t key = 0;
        std::memcpy(&key, input.constData() + i, 4);
        keys.push_back(static_cast<int>(key));
    }
    for (const int key : keys) {
        for (const int length : {0, 61, 62, static_cast<int>(input.size())}) {
            KeyAction expected = KeyAction::Discard;
            if (key == Qt::Key_Delete || key == Qt::Key_Backspace || key == Qt::Key_Left ||
                key == Qt::Key_Right)
                expected = KeyAction::Pass;
            else if (key == Qt::Key_Return || key == Qt::Key_Enter)
                expected = KeyAction::ValidateAndPass;
            else if (length <= 61 && key >= '0' && key <= '9')
                expected = KeyAction::Pass;
            check(filterOptionKey(key, length) == expected, "a key does what its kind allows");
        }
    }
}

// The file's value texts, and the input itself, read as integers as the rules say; a colour's
// display form reads as that colour.
void checkValueTexts(const QByteArray &input, const std::vector<std::string> &lines) {
    std::vector<std::string> texts{input.toStdString()};
    for (const auto &line : lines) {
        if (const auto pair = rules::keyAndValue(line))
            texts.emplace_back(rules::stripBlanks(pair->second));
    }
    for (const std::string &text : texts) {
        check(parseIntegerText(rules::latin1(text)) == rules::integer(text),
              "an integer text reads as the rules say");
        if (const std::optional<ColourValue> colour = parseColourText(rules::latin1(text)))
            check(parseColourText(colourDisplayForm(*colour)) == colour,
                  "a colour's display form reads as that colour");
    }
}

// The written file: CR LF after every line, the byte-order mark as read, empty lines only right
// before a section line that does not open the file. Returns its lines without the empty ones.
std::vector<std::string> writtenLines(std::string_view written, bool byteOrderMarkRead) {
    check(written.starts_with(rules::byteOrderMark) == byteOrderMarkRead,
          "byte-order mark kept as read");
    if (byteOrderMarkRead)
        written.remove_prefix(rules::byteOrderMark.size());
    check(written.empty() || written.ends_with("\r\n"), "CR LF after the last line");
    std::vector<std::string_view> pieces;
    for (std::size_t from = 0; from < written.size();) {
        const std::size_t end = written.find("\r\n", from);
        const std::string_view piece = written.substr(from, end - from);
        check(piece.find_first_of("\r\n") == std::string_view::npos, "CR LF line ends only");
        pieces.push_back(piece);
        from = end + 2;
    }
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!pieces[i].empty()) {
            lines.emplace_back(pieces[i]);
            continue;
        }
        if (i == 0 && !byteOrderMarkRead && pieces.size() > 1 &&
            pieces[1].starts_with(rules::byteOrderMark))
            continue; // keeps a junk line at the start from reading as a byte-order mark
        check(i > 0 && !pieces[i - 1].empty() && i + 1 < pieces.size() &&
                  rules::sectionName(pieces[i + 1]),
              "one empty line before a section line only");
    }
    return lines;
}

// Whether line is key=value for key in some letter case (an old line keeps its name's spelling).
bool isWrittenKeyLine(std::string_view line, std::string_view key, std::string_view value) {
    const std::size_t equals = line.find('=');
    return equals != std::string_view::npos && rules::sameName(line.substr(0, equals), key) &&
           line.substr(equals + 1) == value;
}

// The rewrite differs from the input in one place only: the written key's line replaced, or that
// line inserted (after the section line, when the section was new).
void checkOneLineChanged(const std::vector<std::string> &before,
                         const std::vector<std::string> &after, std::string_view key,
                         std::string_view value) {
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const std::vector<std::string> removed(before.begin() + prefix, before.end() - suffix);
    const std::vector<std::string> added(after.begin() + prefix, after.end() - suffix);

    check(removed.size() <= 1, "at most one line of the input replaced");
    if (removed.size() == 1) {
        const auto pair = rules::keyAndValue(removed[0]);
        check(pair && rules::sameName(pair->first, key), "only the written key's line replaced");
        check(added.size() == 1 && isWrittenKeyLine(added[0], key, value),
              "replaced by name=value");
    } else if (added.size() == 2) {
        check(added[0] == "[" + std::string(rules::section) + "]" &&
                  added[1] == std::string(key) + "=" + std::string(value),
              "a new section holds the new key");
    } else {
        check(added.size() <= 1, "one new line at most");
        check(added.empty() || isWrittenKeyLine(added[0], key, value), "the new line is the key");
    }
}

// Every key the program reads reads as the rules say; one written value changes one line.
void checkIniLayer(const QByteArray &input, const std::vector<std::string> &lines) {
    std::vector<std::string_view> keys;
    for (const SettingKey &key : settingsSchema)
        keys.push_back(key.name);

    IniFile ini = IniFile::fromBytes(input);
    const QString section = rules::latin1(rules::section);
    const QString missing = QStringLiteral("\x01missing");
    const auto read = [&](const IniFile &file, std::string_view key) {
        return file.readString(section, rules::latin1(key), missing);
    };
    const auto expected = [&](std::string_view key) {
        const std::optional<std::string> value = rules::valueOf(lines, key);
        return value ? rules::latin1(*value) : missing;
    };
    for (const std::string_view key : keys)
        check(read(ini, key) == expected(key), "a key reads as the rules say");

    // One changed value: the key picked by the input's size.
    const std::string_view written = keys[static_cast<std::size_t>(input.size()) % keys.size()];
    const std::optional<std::string> old = rules::valueOf(lines, written);
    const std::optional<std::int32_t> number = old ? rules::integer(*old) : std::nullopt;
    const std::string value = std::to_string(static_cast<std::int64_t>(number.value_or(-1)) + 1);
    check(!ini.writeString(section, rules::latin1(written), QString::fromStdString(value)).ok(),
          "no file, no write");
    for (const std::string_view key : keys) {
        check(read(ini, key) == (key == written ? QString::fromStdString(value) : expected(key)),
              "the written key reads its value, the others theirs");
    }

    const QByteArray output = ini.serialized();
    const bool byteOrderMarkRead =
        input.startsWith(QByteArrayView(rules::byteOrderMark.data(), rules::byteOrderMark.size()));
    std::vector<std::string> before;
    for (const std::string &line : lines) {
        if (!rules::stripBlanks(line).empty())
            before.push_back(line);
    }
    checkOneLineChanged(
        before,
        writtenLines(std::string_view(output.constData(), output.size()), byteOrderMarkRead),
        written, value);
    const IniFile reread = IniFile::fromBytes(output);
    check(reread.serialized() == output, "the rewrite reads back as itself");
    for (const std::string_view key : keys)
        check(read(reread, key) == read(ini, key), "the rewrite reads as the copy it came from");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::vector<std::string> lines =
        rules::linesOf(std::string_view(input.constData(), input.size()));
    checkIniLayer(input, lines);
    checkLoadAndSave(input, lines);
    checkOptionEdits(input, lines, expectedRow(lines));
    checkKeyFilter(input);
    checkValueTexts(input, lines);
    return 0;
}
