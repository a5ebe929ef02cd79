// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "core/Outcome.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// The settings file in INI syntax, read whole and rewritten whole, keeping what it does not change.
//
// Reading: lines end in LF, CR LF or a lone CR; "[name]" starts a section; name=value is a key;
// a line whose first non-blank character is ";" is a comment; spaces and tabs around names and
// values are ignored; section and key names match ignoring ASCII letter case. Lines before the
// first section belong to no section.
//
// Writing: every line that is not rewritten is kept byte for byte, junk and unknown lines
// included, in its place; empty (or blank) lines are dropped, and one empty line goes before every
// section line that does not open the file; every line ends in CR LF. A byte-order mark that was
// read is written again. Duplicate sections and keys: the first one is read and written, the others
// are kept as they are.
//
// The file is held as bytes, and names and values pass through Latin-1, so no byte is ever lost.
class IniFile {
public:
    // A settings file is a few hundred bytes; a larger one (a log or a disk image put there by
    // mistake) is not read, and no write makes the file larger.
    static constexpr qint64 maxFileSize = 1 << 20;

    // Reads the whole file if it is there; an empty path reads nothing and writes nowhere. Only a
    // regular file (or a link to one) of at most maxFileSize is read: a FIFO, a device or a folder
    // is not even opened, so nothing blocks and nothing reads without end. A file that is there
    // but could not be read reads as empty and is never written: what the user wrote stays.
    explicit IniFile(const QString &path);
    // A copy held in memory only, made from a file's bytes; its writes reach no file.
    static IniFile fromBytes(const QByteArray &bytes);

    // Done when the file was read or is not there at all (a first start); else why it could not
    // be read, for the user ("cannot read <path>: not a regular file").
    const Outcome &readOutcome() const { return m_readOutcome; }

    // The value of key in section, blanks around it removed and one enclosing pair of double or
    // single quotes stripped; defaultValue when the section or the key is missing.
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue) const;

    // Sets the value in the in-memory copy only. An existing key keeps its place and its name's
    // spelling and becomes name=value; a new key goes at the end of its section; a new section at
    // the end. Refused, returning false with nothing changed: a section or key that would not read
    // back as itself (a line break, "=" in the key, blanks around it, a leading ";" or "["), a
    // value with a line break, a character outside Latin-1.
    bool setString(const QString &section, const QString &key, const QString &value);

    // Replaces the whole file with the in-memory copy at once: a crash, a full disk or a failed
    // sync leaves the old file or the new one, never a mix. A new file is the user's alone.
    // Fails, with nothing on disk changed and the reason for the user, when the file could not be
    // written, when it could not be read (it is never written over), when the copy has grown past
    // maxFileSize, and when there is no file (empty path).
    Outcome save();

    // setString, then save when it was accepted.
    Outcome writeString(const QString &section, const QString &key, const QString &value);

    // The file's bytes as they would be written now.
    QByteArray serialized() const;

private:
    enum class LineKind { Section, Key, Other };
    struct Line {
        QByteArray text; // as read, without its line end
        LineKind kind = LineKind::Other;
        qsizetype nameFrom = 0; // the section's or key's name within text, blanks excluded
        qsizetype nameSize = 0;
        QByteArrayView name() const { return QByteArrayView(text).sliced(nameFrom, nameSize); }
    };

    IniFile() = default;
    void parse(QByteArrayView bytes);
    static Line parseLine(const QByteArray &text);
    // Index of the first section line named section, or -1.
    qsizetype findSection(QByteArrayView section) const;
    // Index of the line after the section's last line.
    qsizetype sectionEnd(qsizetype sectionLine) const;
    // Index of the first key line named key within the section, or -1.
    qsizetype findKey(qsizetype sectionLine, QByteArrayView key) const;

    QString m_path;
    Outcome m_readOutcome = Outcome::done();
    bool m_byteOrderMark = false;
    QList<Line> m_lines; // blank lines are not kept
};
