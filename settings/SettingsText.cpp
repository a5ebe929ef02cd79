// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "settings/SettingsText.h"

#include <array>

namespace {

// The value of an ASCII digit in bases up to 16, or -1.
int digitValue(QChar c) {
    // Comparing the code unit with ASCII ranges leaves out the digits of other scripts, which
    // QChar's own digit test would accept.
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    // Letters give 10 to 15 whatever the base in use, so the caller must still compare the result
    // with its base: "1a" fails in decimal because 10 is not below 10.
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool isX(QChar c) {
    return c == u'x' || c == u'X';
}

struct NamedColour {
    const char16_t *name;
    ColourValue value;
};

// The set top bit keeps these values apart from RGB colours, whose top byte is 0: index 15 becomes
// 0x8000000F.
constexpr ColourValue systemColour(ColourValue index) {
    return 0x80000000u + index;
}

// Names are looked up from the top; for a value with several names the first one is its display
// form. The RGB names are unique per value; the Windows aliases of a system colour follow it.
constexpr std::array colourNames{
    NamedColour{u"clBlack", 0x000000},
    NamedColour{u"clMaroon", 0x000080},
    NamedColour{u"clGreen", 0x008000},
    NamedColour{u"clOlive", 0x008080},
    NamedColour{u"clNavy", 0x800000},
    NamedColour{u"clPurple", 0x800080},
    NamedColour{u"clTeal", 0x808000},
    NamedColour{u"clGray", 0x808080},
    NamedColour{u"clSilver", 0xC0C0C0},
    NamedColour{u"clRed", 0x0000FF},
    NamedColour{u"clLime", 0x00FF00},
    NamedColour{u"clYellow", 0x00FFFF},
    NamedColour{u"clBlue", 0xFF0000},
    NamedColour{u"clFuchsia", 0xFF00FF},
    NamedColour{u"clAqua", 0xFFFF00},
    NamedColour{u"clWhite", 0xFFFFFF},
    NamedColour{u"clMoneyGreen", 0xC0DCC0},
    NamedColour{u"clSkyBlue", 0xF0CAA6},
    NamedColour{u"clCream", 0xF0FBFF},
    NamedColour{u"clMedGray", 0xA4A0A0},
    NamedColour{u"clNone", 0x1FFFFFFF},
    NamedColour{u"clDefault", 0x20000000},
    // The classic Windows system colour indexes (index 25 is unused there).
    NamedColour{u"clScrollBar", systemColour(0)},
    NamedColour{u"clBackground", systemColour(1)},
    NamedColour{u"clActiveCaption", systemColour(2)},
    NamedColour{u"clInactiveCaption", systemColour(3)},
    NamedColour{u"clMenu", systemColour(4)},
    NamedColour{u"clWindow", systemColour(5)},
    NamedColour{u"clWindowFrame", systemColour(6)},
    NamedColour{u"clMenuText", systemColour(7)},
    NamedColour{u"clWindowText", systemColour(8)},
    NamedColour{u"clCaptionText", systemColour(9)},
    NamedColour{u"clActiveBorder", systemColour(10)},
    NamedColour{u"clInactiveBorder", systemColour(11)},
    NamedColour{u"clAppWorkspace", systemColour(12)},
    NamedColour{u"clHighlight", systemColour(13)},
    NamedColour{u"clHighlightText", systemColour(14)},
    NamedColour{u"clBtnFace", systemColour(15)},
    NamedColour{u"clBtnShadow", systemColour(16)},
    NamedColour{u"clGrayText", systemColour(17)},
    NamedColour{u"clBtnText", systemColour(18)},
    NamedColour{u"clInactiveCaptionText", systemColour(19)},
    NamedColour{u"clBtnHighlight", systemColour(20)},
    NamedColour{u"cl3DDkShadow", systemColour(21)},
    NamedColour{u"cl3DLight", systemColour(22)},
    NamedColour{u"clInfoText", systemColour(23)},
    NamedColour{u"clInfoBk", systemColour(24)},
    NamedColour{u"clHotLight", systemColour(26)},
    NamedColour{u"clGradientActiveCaption", systemColour(27)},
    NamedColour{u"clGradientInactiveCaption", systemColour(28)},
    NamedColour{u"clMenuHighlight", systemColour(29)},
    NamedColour{u"clMenuBar", systemColour(30)},
    // Windows' alternative names for some of the indexes above: read, never displayed.
    NamedColour{u"clDesktop", systemColour(1)},
    NamedColour{u"cl3DFace", systemColour(15)},
    NamedColour{u"cl3DShadow", systemColour(16)},
    NamedColour{u"cl3DHighlight", systemColour(20)},
};

} // namespace

std::optional<std::int32_t> parseIntegerText(QStringView text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Blanks are skipped only here, before the sign; one after the sign, after the prefix or at
    // the end reaches the digit loop and makes the text unreadable.
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        i += 1;
    } else if (i < n && isX(text[i])) {
        base = 16;
        i += 1;
    } else if (i + 1 < n && text[i] == u'0' && isX(text[i + 1])) {
        base = 16;
        i += 2;
    } else if (i < n && text[i] == u'&') {
        base = 8;
        i += 1;
    } else if (i < n && text[i] == u'%') {
        base = 2;
        i += 1;
    }
    // Stops an empty text, a lone sign or a bare prefix such as "$" or "0x", which would otherwise
    // pass the loop without a digit and read as 0.
    if (i == n)
        return std::nullopt;

    // Decimal is bounded by the signed range; the other bases by 32 bits of pattern.
    const std::uint64_t limit = base != 10 ? 0xFFFFFFFFu : negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint64_t magnitude = 0;
    for (; i < n; ++i) {
        const int digit = digitValue(text[i]);
        if (digit < 0 || digit >= base)
            return std::nullopt;
        magnitude = magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Checked after every digit, so magnitude is at most 0xFFFFFFFF when the next one comes;
        // times 16 plus 15 still fits in 64 bits, and no run of digits, however long, can wrap
        // round.
        if (magnitude > limit)
            return std::nullopt;
    }
    auto bits = static_cast<std::uint32_t>(magnitude);
    // Negating in unsigned arithmetic is defined for every pattern. For "-2147483648" the
    // magnitude 0x80000000 gives 0x80000000 again, the smallest signed value, where negating an
    // int would overflow.
    if (negative)
        bits = 0u - bits;
    return static_cast<std::int32_t>(bits); // modulo 2^32, two's complement
}

bool parseBooleanText(QStringView text, bool defaultValue) {
    // Must come before front(), which needs at least one character.
    if (text.isEmpty())
        return defaultValue;
    // Nothing is trimmed and the rest is ignored: "10" is true, " 1" is false.
    return text.front() == u'1';
}

std::optional<ColourValue> parseColourText(QStringView text) {
    // Names go first and must match in full, blanks included. Each begins with "cl", which no
    // integer text does, so the two forms cannot clash.
    for (const NamedColour &entry : colourNames) {
        if (text.compare(QStringView(entry.name), Qt::CaseInsensitive) == 0)
            return entry.value;
    }
    // The signed result turns back into the same 32 bits, so "-2147483633" gives 0x8000000F,
    // clBtnFace. Unprefixed decimals above 2147483647 do not read, so "4294967295" fails although
    // "$FFFFFFFF" is accepted.
    if (const std::optional<std::int32_t> number = parseIntegerText(text))
        return static_cast<ColourValue>(*number);
    return std::nullopt;
}

// Either form reads back through parseColourText as the same value, so showing a colour and
// parsing it again loses nothing.
QString colourDisplayForm(ColourValue colour) {
    for (const NamedColour &entry : colourNames) {
        if (entry.value == colour)
            return QString::fromUtf16(entry.name);
    }
    return QStringLiteral("$%1").arg(colour, 8, 16, QChar(u'0')).toUpper();
}

std::optional<QColor> rgbColour(ColourValue colour) {
    // The low bytes of a system colour hold an index, not red, green and blue; without this test
    // clBtnFace would come out as red 15, almost black.
    if ((colour & 0xFF000000u) != 0)
        return std::nullopt;
    // For clSkyBlue, 0xF0CAA6, this gives red 166, green 202 and blue 240.
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

ColourValue colourValue(const QColor &colour) {
    // 0 is also the value of clBlack, so a caller that must tell an invalid colour from black has
    // to check before calling.
    if (!colour.isValid())
        return 0;
    const QColor rgb = colour.toRgb();
    // Each component is 0 to 255, so the top byte stays 0 and rgbColour accepts the result: red
    // 166, green 202, blue 240 give 0xF0CAA6.
    return static_cast<ColourValue>(rgb.red()) | static_cast<ColourValue>(rgb.green()) << 8 |
           static_cast<ColourValue>(rgb.blue()) << 16;
}
