// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/LabelFromText.h"

namespace {

bool isAsciiLetterOrDigit(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

// German spells its umlauts out where they cannot be written: "Müller" is "Mueller", not "Muller".
QString spelledOut(char32_t c) {
    switch (c) {
    case U'\u00E4': // ä
        return QStringLiteral("ae");
    case U'\u00F6': // ö
        return QStringLiteral("oe");
    case U'\u00FC': // ü
        return QStringLiteral("ue");
    case U'\u00C4': // Ä
        return QStringLiteral("Ae");
    case U'\u00D6': // Ö
        return QStringLiteral("Oe");
    case U'\u00DC': // Ü
        return QStringLiteral("Ue");
    case U'\u00DF': // ß
        return QStringLiteral("ss");
    case U'\u1E9E': // ẞ
        return QStringLiteral("SS");
    default:
        break;
    }
    // Another accented letter is its letter without the accent ("é": "e" and an acute accent).
    const QString decomposed = QString::fromUcs4(&c, 1).normalized(QString::NormalizationForm_D);
    QString letters;
    for (const QChar part : decomposed) {
        if (isAsciiLetterOrDigit(part.unicode()))
            letters += part;
        else if (part.category() != QChar::Mark_NonSpacing)
            return {}; // not a letter with accents: nothing in a label can stand for it
    }
    return letters;
}

void noteOnce(QStringList &list, const QString &entry) {
    if (!list.contains(entry))
        list << entry;
}

} // namespace

LabelFromText labelFromText(const QString &text) {
    LabelFromText result;
    // "ü" typed as "u" and a combining diaeresis counts as "ü".
    const QString composed = text.normalized(QString::NormalizationForm_C);
    for (const char32_t c : composed.toUcs4()) {
        const QString character = QString::fromUcs4(&c, 1);
        if (isAsciiLetterOrDigit(c)) {
            result.label += character;
        } else if (const QString spelled = spelledOut(c); !spelled.isEmpty()) {
            result.label += spelled;
            noteOnce(result.spelled, character + QStringLiteral(" as ") + spelled);
        } else {
            noteOnce(result.leftOut, QChar::isSpace(c)
                                         ? QStringLiteral("space")
                                         : QLatin1Char('"') + character + QLatin1Char('"'));
        }
    }
    return result;
}
