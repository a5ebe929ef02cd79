// libFuzzer target: any bytes as the settings file. Reads every key the program uses, reads the
// values as integer and colour texts, writes one changed value and checks that the rewrite kept
// every line it does not own, in order. A broken invariant aborts, so the fuzzer reports it.

#include "settings/IniFile.h"
#include "settings/SettingsText.h"

#include <QByteArrayList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

const QString section = QStringLiteral("Quillon");
const QString keys[] = {
    QStringLiteral("number_of_measurements"),
    QStringLiteral("delay_for_stimulus_showup_start"),
    QStringLiteral("delay_for_stimulus_showup_end"),
    QStringLiteral("show_instructions"),
    QStringLiteral("show_fixation_point"),
    QStringLiteral("auto_view_data_table"),
    QStringLiteral("show_virtual_mouse_buttons"),
    QStringLiteral("stimulus_color"),
};
constexpr int keyCount = sizeof(keys) / sizeof(keys[0]);
const QByteArray byteOrderMark("\xEF\xBB\xBF");

void check(bool holds, const char *invariant) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", invariant);
        std::abort();
    }
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringAsciiCase(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// The lines of a file that has no byte-order mark, split at CR LF, LF or a lone CR, blank ones
// left out: what a rewrite must keep.
QByteArrayList nonBlankLines(QByteArrayView bytes) {
    QByteArrayList lines;
    qsizetype from = 0;
    while (from < bytes.size()) {
        qsizetype to = from;
        while (to < bytes.size() && bytes[to] != '\r' && bytes[to] != '\n')
            ++to;
        const QByteArrayView line = bytes.sliced(from, to - from);
        if (!trimmed(line).isEmpty())
            lines.append(line.toByteArray());
        from = to + (bytes.sliced(to).startsWith("\r\n") ? 2 : 1);
    }
    return lines;
}

bool isSectionLine(QByteArrayView line) {
    const QByteArrayView t = trimmed(line);
    return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

// Whether line is key=value for key in some letter case (the old line's name may be written back
// in its own spelling).
bool isWrittenKeyLine(QByteArrayView line, const QByteArray &key, const QByteArray &value) {
    const qsizetype equals = line.indexOf('=');
    return equals >= 0 && equalsIgnoringAsciiCase(line.first(equals), key) &&
           line.sliced(equals + 1) == value;
}

// The written file: CR LF after every line, the byte-order mark as read, empty lines only right
// before a section line that does not open the file. Returns its lines without the empty ones.
QByteArrayList writtenLines(QByteArrayView written, bool byteOrderMarkRead) {
    check(written.startsWith(byteOrderMark) == byteOrderMarkRead, "byte-order mark kept as read");
    if (byteOrderMarkRead)
        written = written.sliced(byteOrderMark.size());
    check(written.isEmpty() || written.endsWith("\r\n"), "CR LF after the last line");
    const QByteArrayList pieces = QByteArray(written.data(), written.size()).split('\n');
    // The last piece is what follows the last LF: nothing.
    const auto text = [&pieces](qsizetype i) {
        const QByteArray &piece = pieces.at(i);
        return piece.endsWith('\r') ? piece.chopped(1) : piece;
    };
    QByteArrayList lines;
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        check(pieces.at(i).endsWith('\r') && pieces.at(i).count('\r') == 1, "CR LF line ends only");
        if (text(i).isEmpty()) {
            if (i == 0 && !byteOrderMarkRead && text(1).startsWith(byteOrderMark))
                continue; // keeps a junk line at the start from reading as a byte-order mark
            check(i > 0 && !text(i - 1).isEmpty() && i + 2 < pieces.size() &&
                      isSectionLine(text(i + 1)),
                  "one empty line before a section line only");
        } else {
            lines.append(text(i));
        }
    }
    return lines;
}

// The rewrite differs from the input in one place only: the written key's line replaced, or that
// line inserted (after the section line, when the section was new).
void checkOneLineChanged(const QByteArrayList &before, const QByteArrayList &after,
                         const QByteArray &key, const QByteArray &value) {
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    const QByteArrayList removed = before.mid(prefix, before.size() - prefix - suffix);
    const QByteArrayList added = after.mid(prefix, after.size() - prefix - suffix);

    check(removed.size() <= 1, "at most one line of the input replaced");
    if (removed.size() == 1) {
        const qsizetype equals = removed[0].indexOf('=');
        check(equals >= 0 && equalsIgnoringAsciiCase(trimmed(removed[0].first(equals)), key),
              "only the written key's line replaced");
        check(added.size() == 1 && isWrittenKeyLine(added[0], key, value),
              "replaced by name=value");
    } else if (added.size() == 2) {
        check(added[0] == "[" + section.toLatin1() + "]" && added[1] == key + "=" + value,
              "a new section holds the new key");
    } else {
        check(added.size() <= 1, "one new line at most");
        check(added.isEmpty() || isWrittenKeyLine(added[0], key, value), "the new line is the key");
    }
}

void fuzzIntegerText(const QString &text) {
    const std::optional<std::int32_t> value = parseIntegerText(text);
    if (value)
        check(parseIntegerText(QString::number(*value)) == value, "integer text reads its decimal");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    fuzzIntegerText(QString::fromLatin1(input));

    IniFile ini = IniFile::fromBytes(input);
    const QString missing = QStringLiteral("\x01missing");
    QString valuesBefore[keyCount];
    for (int i = 0; i < keyCount; ++i) {
        valuesBefore[i] = ini.readString(section, keys[i], missing);
        fuzzIntegerText(valuesBefore[i]);
        if (const std::optional<ColourValue> colour = parseColourText(valuesBefore[i])) {
            check(parseColourText(colourDisplayForm(*colour)) == colour,
                  "a colour's display form reads as that colour");
        }
    }

    // One changed value: the key picked by the input's size.
    const int written = static_cast<int>(size % keyCount);
    const std::optional<std::int32_t> old = parseIntegerText(valuesBefore[written]);
    const QString value = QString::number(static_cast<std::int64_t>(old.value_or(-1)) + 1);
    check(!ini.writeString(section, keys[written], value), "no file, no write");

    for (int i = 0; i < keyCount; ++i) {
        check(ini.readString(section, keys[i], missing) == (i == written ? value : valuesBefore[i]),
              "the written key reads its value, the others theirs");
    }

    const QByteArray output = ini.serialized();
    const bool byteOrderMarkRead = input.startsWith(byteOrderMark);
    const QByteArrayList before =
        nonBlankLines(byteOrderMarkRead ? input.sliced(byteOrderMark.size()) : input);
    checkOneLineChanged(before, writtenLines(output, byteOrderMarkRead), keys[written].toLatin1(),
                        value.toLatin1());
    const IniFile reread = IniFile::fromBytes(output);
    check(reread.serialized() == output, "the rewrite reads back as itself");
    for (const QString &key : keys) {
        check(reread.readString(section, key, missing) == ini.readString(section, key, missing),
              "the rewrite reads as the copy it was written from");
    }
    return 0;
}
