// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "settings/IniFile.h"

#include "storage/SafeFile.h"

#include <QDir>

#include <optional>
#include <utility>

namespace {

// Keeps an INI file as a list of classified lines, looks values up in it, edits it and writes it
// back. Each line retains its text, so comments and lines that are neither section nor key survive
// a save, while blank lines are dropped by parse and set anew by serialized. parseLine serves both
// directions: it classifies what was read, and setString uses it to test what it is about to
// store. A failed read is remembered and blocks save.
const QByteArrayView byteOrderMark("\xEF\xBB\xBF");
const QByteArrayView lineEnd("\r\n");

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// [from, to) of text without the blanks at either end.
std::pair<qsizetype, qsizetype> trimmed(QByteArrayView text, qsizetype from, qsizetype to) {
    // Text of blanks alone ends with from equal to to, an empty range; the second loop stops there
    // too.
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return {from, to};
}

char asciiLower(char c) {
    // Only A to Z are folded, whatever the locale: "Ä" and "ä" remain different names.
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

// The Latin-1 bytes of text, or nothing when text holds a character outside Latin-1.
std::optional<QByteArray> latin1(const QString &text) {
    QByteArray bytes = text.toLatin1();
    // The conversion cannot keep a character such as "€", so comparing the way back with the
    // original reveals the loss.
    if (QString::fromLatin1(bytes) != text)
        return std::nullopt;
    return bytes;
}

} // namespace

IniFile::IniFile(const QString &path) : m_path(path) {
    if (m_path.isEmpty())
        return;
    const FileRead read = readRegularFile(m_path, maxFileSize);
    // After a failed read there are no lines, so lookups give their defaults. A read that succeeds
    // without a value is parsed as empty and leaves save possible.
    if (!read.ok())
        m_readOutcome = read.outcome();
    else
        parse(read.value().value_or(QByteArray()));
}

IniFile IniFile::fromBytes(const QByteArray &bytes) {
    IniFile ini;
    ini.parse(bytes);
    return ini;
}

void IniFile::parse(QByteArrayView bytes) {
    // Left in place, the mark would precede a "[" on the first line and keep it from being seen as
    // a section. The flag lets serialized put it back.
    if (bytes.startsWith(byteOrderMark)) {
        m_byteOrderMark = true;
        bytes = bytes.sliced(byteOrderMark.size());
    }
    qsizetype from = 0;
    while (from < bytes.size()) {
        // A last line without a line end counts as well: to stops at the size, and from then lands
        // one past it, which ends the loop.
        qsizetype to = from;
        while (to < bytes.size() && bytes[to] != '\n' && bytes[to] != '\r')
            ++to;
        const QByteArrayView text = bytes.sliced(from, to - from);
        const auto [first, last] = trimmed(text, 0, text.size());
        // parseLine reads the first character that is not blank, so a line must have one before it
        // gets there.
        if (first < last)
            m_lines.append(parseLine(text.toByteArray()));
        // CR LF ends one line; so does a lone LF or a lone CR.
        from = to + (bytes.sliced(to).startsWith(lineEnd) ? 2 : 1);
    }
}

IniFile::Line IniFile::parseLine(const QByteArray &text) {
    Line line{text};
    const auto [first, last] = trimmed(text, 0, text.size());
    if (text[first] == ';')
        return line;
    // Blanks inside the brackets are not part of the name: "[ Main ]" is the section "Main", and
    // "[]" is one with an empty name.
    if (text[first] == '[' && text[last - 1] == ']' && last - first >= 2) {
        const auto [nameFrom, nameTo] = trimmed(text, first + 1, last - 1);
        line.kind = LineKind::Section;
        line.nameFrom = nameFrom;
        line.nameSize = nameTo - nameFrom;
        return line;
    }
    // The first "=" divides the line: "a=b=c" is the key "a" with the value "b=c".
    const qsizetype equals = text.indexOf('=', first);
    if (equals >= 0) {
        const auto [nameFrom, nameTo] = trimmed(text, first, equals);
        line.kind = LineKind::Key;
        line.nameFrom = nameFrom;
        line.nameSize = nameTo - nameFrom;
    }
    return line;
}

qsizetype IniFile::findSection(QByteArrayView section) const {
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Line &line = m_lines.at(i);
        // The first match wins; keys under a later section of the same name are not looked up.
        if (line.kind == LineKind::Section && equalsIgnoringAsciiCase(line.name(), section))
            return i;
    }
    return -1;
}

qsizetype IniFile::sectionEnd(qsizetype sectionLine) const {
    qsizetype i = sectionLine + 1;
    // For the last section this gives the size of the list, so an insertion there appends.
    while (i < m_lines.size() && m_lines.at(i).kind != LineKind::Section)
        ++i;
    return i;
}

qsizetype IniFile::findKey(qsizetype sectionLine, QByteArrayView key) const {
    const qsizetype end = sectionEnd(sectionLine);
    for (qsizetype i = sectionLine + 1; i < end; ++i) {
        const Line &line = m_lines.at(i);
        if (line.kind == LineKind::Key && equalsIgnoringAsciiCase(line.name(), key))
            return i;
    }
    return -1;
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const {
    const std::optional<QByteArray> section8 = latin1(section);
    const std::optional<QByteArray> key8 = latin1(key);
    if (!section8 || !key8)
        return defaultValue;
    const qsizetype sectionLine = findSection(*section8);
    if (sectionLine < 0)
        return defaultValue;
    const qsizetype keyLine = findKey(sectionLine, *key8);
    if (keyLine < 0)
        return defaultValue;
    const QByteArray &text = m_lines.at(keyLine).text;
    auto [from, to] = trimmed(text, text.indexOf('=') + 1, text.size());
    // One pair of like quotes is taken off, which keeps blanks inside it. The length test stops a
    // lone quote from serving as both ends.
    if (to - from >= 2 && (text[from] == '"' || text[from] == '\'') && text[to - 1] == text[from]) {
        ++from;
        --to;
    }
    return QString::fromLatin1(QByteArrayView(text).sliced(from, to - from));
}

bool IniFile::setString(const QString &section, const QString &key, const QString &value) {
    const std::optional<QByteArray> section8 = latin1(section);
    const std::optional<QByteArray> key8 = latin1(key);
    const std::optional<QByteArray> value8 = latin1(value);
    if (!section8 || !key8 || !value8)
        return false;
    for (const QByteArray *text : {&*section8, &*key8, &*value8}) {
        // parseLine does not look for line ends, but the next reading would split the text at one.
        if (text->contains('\r') || text->contains('\n'))
            return false;
    }
    // Names that would read back as something else (an "=" in the key, blanks around, a leading
    // ";" or "[") are refused rather than written as junk or a stray section.
    const Line sectionText = parseLine('[' + *section8 + ']');
    // Tested with its value, because the end of the line matters too: the key "[a" with the value
    // "b]" would form a section.
    const Line keyText = parseLine(*key8 + '=' + *value8);
    if (sectionText.kind != LineKind::Section || sectionText.name() != *section8 ||
        keyText.kind != LineKind::Key || keyText.name() != *key8)
        return false;

    qsizetype sectionLine = findSection(*section8);
    if (sectionLine < 0) {
        // The size before the append is the index the new section line gets.
        sectionLine = m_lines.size();
        m_lines.append(sectionText);
    }
    const qsizetype keyLine = findKey(sectionLine, *key8);
    if (keyLine >= 0) {
        Line &line = m_lines[keyLine];
        // The key keeps the spelling it has in the file, but blanks around it go: "Width = 3" set
        // to 4 under the key "width" becomes "Width=4".
        line = parseLine(line.name().toByteArray() + '=' + *value8);
    } else {
        m_lines.insert(sectionEnd(sectionLine), keyText);
    }
    return true;
}

Outcome IniFile::save() {
    if (m_path.isEmpty())
        return Outcome::failed(QStringLiteral("no file to write to"));
    // Its content is unknown: writing the copy would put defaults over what the user wrote.
    if (!m_readOutcome.ok())
        return m_readOutcome;
    const QByteArray bytes = serialized();
    // Else the next start would refuse to read what was written.
    if (bytes.size() > maxFileSize)
        return Outcome::failed(QStringLiteral("cannot write %1: it would be larger than %2 bytes")
                                   .arg(QDir::toNativeSeparators(m_path))
                                   .arg(maxFileSize));
    return replaceFileAtomically(m_path, bytes);
}

Outcome IniFile::writeString(const QString &section, const QString &key, const QString &value) {
    // A refusal leaves the lines as they were. Once accepted, the change stays in memory even if
    // save fails, and a later save includes it.
    if (!setString(section, key, value))
        return Outcome::failed(
            QStringLiteral("%1 in [%2] cannot be written as it is: it would not read back the "
                           "same")
                .arg(key, section));
    return save();
}

QByteArray IniFile::serialized() const {
    QByteArray bytes;
    if (m_byteOrderMark)
        bytes += byteOrderMark;
    else if (!m_lines.isEmpty() && m_lines.first().text.startsWith(byteOrderMark))
        bytes += lineEnd; // else the junk line would read as a byte-order mark next time
    bool firstLine = true;
    for (const Line &line : m_lines) {
        // As parse drops blank lines, saving repeatedly does not pile up these separators.
        if (line.kind == LineKind::Section && !firstLine)
            bytes += lineEnd;
        firstLine = false;
        bytes += line.text;
        bytes += lineEnd;
    }
    return bytes;
}
