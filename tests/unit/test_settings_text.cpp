// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "settings/SettingsText.h"

#include <QTest>

#include <limits>

// What the settings file's texts read as, and how a colour is shown when the file is compared at
// close.
class TestSettingsText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a text, whether it reads and the value. For a failing row the value is only a
    // filler that integerText() does not compare.
    void integerText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<int>("value");
        const auto row = [](const char *name, const QString &text, int value) {
            QTest::newRow(name) << text << true << value;
        };
        const auto fails = [](const char *name, const QString &text) {
            QTest::newRow(name) << text << false << 0;
        };
        // Out-of-range values still read: the load checks ranges.
        row("decimal", QStringLiteral("10000"), 10000);
        row("above a load range", QStringLiteral("10001"), 10001);
        row("negative", QStringLiteral("-1"), -1);
        row("zero", QStringLiteral("0"), 0);
        // There is no negative zero in an integer, so the sign is accepted and has no effect.
        row("minus zero", QStringLiteral("-0"), 0);
        // The limit is on the value, not on the number of digits: 21 digits read as 42.
        row("leading zeros", QStringLiteral("000000000000000000042"), 42);
        // Blanks come first, then one sign, then an optional prefix, then the digits. The rows
        // that change this order fail further down.
        row("leading space and plus", QStringLiteral(" +5"), 5);
        row("leading tab and minus", QStringLiteral("\t-7"), -7);
        row("spaces and tabs", QStringLiteral(" \t \t12"), 12);
        // 6 * 16 + 4 = 100. The forms "$", "0x" and "x" all mean base 16, and the letters may be
        // in either case.
        row("dollar hex", QStringLiteral("$64"), 100);
        row("0x hex", QStringLiteral("0x1F"), 31);
        row("x hex, lower-case digits", QStringLiteral("x1f"), 31);
        row("0X hex, mixed digits", QStringLiteral("0X1f"), 31);
        row("X hex", QStringLiteral("X1F"), 31);
        // "&" means base 8: 1 * 8 + 7 = 15.
        row("octal", QStringLiteral("&17"), 15);
        // "%" means base 2: 4 + 0 + 1 = 5.
        row("binary", QStringLiteral("%101"), 5);
        // The sign applies to the finished number: $10 is 16, so the result is -16.
        row("sign before prefix", QStringLiteral("-$10"), -16);
        row("plus before prefix", QStringLiteral("+0x10"), 16);
        row("minus before octal", QStringLiteral("-&10"), -8);
        row("minus before binary", QStringLiteral("-%11"), -3);
        row("hex with leading zeros", QStringLiteral("$0000000000FF"), 255);

        // Decimal covers exactly the signed 32-bit range.
        row("largest decimal", QStringLiteral("2147483647"), 2147483647);
        // 2^31 has no positive signed form. In decimal it is refused, whereas the same bits
        // written in hex are accepted below.
        fails("decimal one past the largest", QStringLiteral("2147483648"));
        // The negative side reaches one further than the positive, so a parser that builds the
        // positive value in 32 signed bits first would overflow on this valid text.
        row("smallest decimal", QStringLiteral("-2147483648"), std::numeric_limits<int>::min());
        fails("decimal one below the smallest", QStringLiteral("-2147483649"));
        fails("decimal 2^32 - 1", QStringLiteral("4294967295"));
        fails("decimal 2^32", QStringLiteral("4294967296"));
        // 4294967296 + 5 cut down to 32 bits leaves 5, a plausible value, so the overflow has to
        // be noticed before the number is narrowed.
        fails("decimal 2^32 + 5 would wrap to 5", QStringLiteral("4294967301"));
        // Too long for a 64-bit total as well, so checking only after the last digit would not be
        // enough.
        fails("very long digit string", QString(400, u'9'));
        fails("very long negative digit string", QStringLiteral("-") + QString(400, u'9'));

        // Other bases: any 32-bit pattern, in two's complement; a "-" negates modulo 2^32.
        row("hex all ones is -1", QStringLiteral("$FFFFFFFF"), -1);
        // The top bit alone is 2^31 as a pattern, which reads as -2^31 in two's complement.
        row("hex top bit is the smallest", QStringLiteral("$80000000"),
            std::numeric_limits<int>::min());
        row("hex largest positive", QStringLiteral("0x7FFFFFFF"), 2147483647);
        // 2^32 - 4294967295 = 1.
        row("negated all ones is 1", QStringLiteral("-$FFFFFFFF"), 1);
        // 2^32 - 2^31 is 2^31 again, the same pattern, so the sign changes nothing here.
        row("negated top bit stays the smallest", QStringLiteral("-$80000000"),
            std::numeric_limits<int>::min());
        fails("hex 33 bits", QStringLiteral("$100000000"));
        // Without the check the lost 33rd bit would leave 0x10, that is 16.
        fails("hex 33 bits would wrap to 0x10", QStringLiteral("$100000010"));
        fails("very long hex", QStringLiteral("$") + QString(300, u'F'));
        // The leading 3 gives two bits and the ten sevens give thirty, 32 in all.
        row("octal 32 bits", QStringLiteral("&37777777777"), -1);
        // 4 * 8^10 = 2^32, the first value that no longer fits. It has as many digits as the row
        // above, so counting digits cannot replace a check of the value.
        fails("octal 33 bits", QStringLiteral("&40000000000"));
        row("binary 32 bits", QStringLiteral("%") + QString(32, u'1'), -1);
        // A one and 32 zeros is 2^32, one more than the 32 ones above.
        fails("binary 33 bits", QStringLiteral("%1") + QString(32, u'0'));

        fails("letters", QStringLiteral("abc"));
        fails("empty", QString());
        fails("only a space", QStringLiteral(" "));
        fails("trailing letter", QStringLiteral("5x"));
        // Blanks are skipped only in front; after the digits any further character makes the whole
        // text fail.
        fails("trailing space", QStringLiteral("1 "));
        fails("only plus", QStringLiteral("+"));
        fails("only minus", QStringLiteral("-"));
        // A prefix needs at least one digit after it and does not read as zero.
        fails("only dollar", QStringLiteral("$"));
        fails("only 0x", QStringLiteral("0x"));
        fails("only x", QStringLiteral("x"));
        fails("only ampersand", QStringLiteral("&"));
        fails("only percent", QStringLiteral("%"));
        fails("minus and prefix only", QStringLiteral("-$"));
        fails("sign after prefix", QStringLiteral("$-10"));
        fails("two signs", QStringLiteral("+-5"));
        fails("space after sign", QStringLiteral("- 5"));
        fails("two prefixes", QStringLiteral("$0x10"));
        // The zero of "0x" must directly follow the blanks and sign. With two zeros the text is
        // decimal and stops at the x.
        fails("zero before x prefix", QStringLiteral("00x10"));
        // Only space and tab count as leading blanks, so a general whitespace test such as
        // QChar::isSpace would accept too much.
        fails("newline is not a leading blank", QStringLiteral("\n5"));
        fails("hex letter in decimal", QStringLiteral("1F"));
        fails("beyond hex digits", QStringLiteral("$1G"));
        fails("8 in octal", QStringLiteral("&18"));
        fails("2 in binary", QStringLiteral("%102"));
        fails("decimal point", QStringLiteral("1.5"));
        fails("exponent", QStringLiteral("1e3"));
        // QChar::isDigit is true for this character and for the fullwidth ones below, so digits
        // have to be matched as ASCII.
        fails("Arabic-Indic digit", QStringLiteral("\u0663"));
        fails("fullwidth digits", QStringLiteral("\uFF11\uFF12"));
        // A QString can hold a NUL as an ordinary character, so the parser must go by the length
        // and not stop there as for a C string.
        fails("NUL after digits", QStringLiteral("5") + QChar(u'\0'));
    }
    void integerText() {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(int, value);
        const std::optional<std::int32_t> result = parseIntegerText(text);
        // Whether the text reads is settled first: the optional may be dereferenced only when it
        // holds a value.
        QCOMPARE(result.has_value(), reads);
        if (reads)
            QCOMPARE(*result, value);
    }

    // The two result columns separate a text that decides the value itself from one that leaves it
    // to the default: only the empty text gives different results.
    void booleanText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("whenDefaultFalse");
        QTest::addColumn<bool>("whenDefaultTrue");
        QTest::newRow("1") << QStringLiteral("1") << true << true;
        QTest::newRow("1x: only the first character counts")
            << QStringLiteral("1x") << true << true;
        QTest::newRow("10") << QStringLiteral("10") << true << true;
        QTest::newRow("0") << QStringLiteral("0") << false << false;
        QTest::newRow("true") << QStringLiteral("true") << false << false;
        QTest::newRow("yes") << QStringLiteral("yes") << false << false;
        QTest::newRow("2") << QStringLiteral("2") << false << false;
        // No blanks are skipped here, unlike for integers: the first character is the space, so
        // the result is false even when the default is true.
        QTest::newRow("space before 1") << QStringLiteral(" 1") << false << false;
        QTest::newRow("empty gives the default") << QString() << false << true;
    }
    // Runs the same text with both defaults, so a fallback used by mistake shows in one of the
    // two.
    void booleanText() {
        QFETCH(QString, text);
        QTEST(parseBooleanText(text, false), "whenDefaultFalse");
        QTEST(parseBooleanText(text, true), "whenDefaultTrue");
    }

    // Every name with its value: read in its own and in other letter cases; shown by value.
    void namedColours_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<ColourValue>("value");
        QTest::addColumn<QString>("shownAs");
        // For these rows the name is also the expected display form; the aliases at the end are
        // added by hand because theirs differs.
        const auto named = [](const char *name, ColourValue value) {
            QTest::newRow(name) << QString::fromLatin1(name) << value << QString::fromLatin1(name);
        };
        named("clBlack", 0x000000);
        // The low byte is red, then green, then blue, so 0x000080 is a red of 128. Written in the
        // usual RGB order it would be a dark blue.
        named("clMaroon", 0x000080);
        named("clGreen", 0x008000);
        named("clOlive", 0x008080);
        named("clNavy", 0x800000);
        named("clPurple", 0x800080);
        named("clTeal", 0x808000);
        named("clGray", 0x808080);
        named("clSilver", 0xC0C0C0);
        named("clRed", 0x0000FF);
        named("clLime", 0x00FF00);
        named("clYellow", 0x00FFFF);
        named("clBlue", 0xFF0000);
        named("clFuchsia", 0xFF00FF);
        named("clAqua", 0xFFFF00);
        named("clWhite", 0xFFFFFF);
        named("clMoneyGreen", 0xC0DCC0);
        // Blue 0xF0, green 0xCA and red 0xA6, the colour RGB(166, 202, 240).
        named("clSkyBlue", 0xF0CAA6);
        named("clCream", 0xF0FBFF);
        named("clMedGray", 0xA4A0A0);
        // This value and the next have a top byte other than 0, so they have a name but no RGB
        // colour.
        named("clNone", 0x1FFFFFFF);
        named("clDefault", 0x20000000);
        // From here on the value is 0x80000000 plus an index, not a mix of red, green and blue.
        named("clScrollBar", 0x80000000);
        named("clBackground", 0x80000001);
        named("clActiveCaption", 0x80000002);
        named("clInactiveCaption", 0x80000003);
        named("clMenu", 0x80000004);
        named("clWindow", 0x80000005);
        named("clWindowFrame", 0x80000006);
        named("clMenuText", 0x80000007);
        named("clWindowText", 0x80000008);
        named("clCaptionText", 0x80000009);
        named("clActiveBorder", 0x8000000A);
        named("clInactiveBorder", 0x8000000B);
        named("clAppWorkspace", 0x8000000C);
        named("clHighlight", 0x8000000D);
        named("clHighlightText", 0x8000000E);
        named("clBtnFace", 0x8000000F);
        named("clBtnShadow", 0x80000010);
        named("clGrayText", 0x80000011);
        named("clBtnText", 0x80000012);
        named("clInactiveCaptionText", 0x80000013);
        named("clBtnHighlight", 0x80000014);
        named("cl3DDkShadow", 0x80000015);
        named("cl3DLight", 0x80000016);
        named("clInfoText", 0x80000017);
        named("clInfoBk", 0x80000018);
        // Index 0x19 is skipped and has no name; unnamedDisplayForm checks that it is shown in
        // hex.
        named("clHotLight", 0x8000001A);
        named("clGradientActiveCaption", 0x8000001B);
        named("clGradientInactiveCaption", 0x8000001C);
        named("clMenuHighlight", 0x8000001D);
        named("clMenuBar", 0x8000001E);
        // Aliases read, but the value shows its first name.
        QTest::newRow("clDesktop") << QStringLiteral("clDesktop") << ColourValue(0x80000001)
                                   << QStringLiteral("clBackground");
        // Two names share 0x8000000F, so looking up by value has to prefer one of them
        // consistently. The display form is compared with the file's text, and a different choice
        // would make an unchanged colour look changed.
        QTest::newRow("cl3DFace") << QStringLiteral("cl3DFace") << ColourValue(0x8000000F)
                                  << QStringLiteral("clBtnFace");
        QTest::newRow("cl3DShadow") << QStringLiteral("cl3DShadow") << ColourValue(0x80000010)
                                    << QStringLiteral("clBtnShadow");
        QTest::newRow("cl3DHighlight") << QStringLiteral("cl3DHighlight") << ColourValue(0x80000014)
                                       << QStringLiteral("clBtnHighlight");
    }
    void namedColours() {
        QFETCH(QString, name);
        QFETCH(ColourValue, value);
        QFETCH(QString, shownAs);
        // Reading ignores letter case, but the display form below keeps the one fixed spelling
        // whichever case was read.
        for (const QString &text : {name, name.toLower(), name.toUpper()}) {
            const std::optional<ColourValue> read = parseColourText(text);
            QVERIFY2(read.has_value(), qPrintable(text));
            QCOMPARE(*read, value);
        }
        QCOMPARE(colourDisplayForm(value), shownAs);
    }

    // A text is either a colour name or an integer as parseIntegerText reads it, so the prefixes
    // and blanks allowed there work for colours too.
    void colourText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<ColourValue>("value");
        const auto row = [](const char *name, const QString &text, ColourValue value) {
            QTest::newRow(name) << text << true << value;
        };
        const auto fails = [](const char *name, const QString &text) {
            QTest::newRow(name) << text << false << ColourValue(0);
        };
        row("red by name", QStringLiteral("clRed"), 0x0000FF);
        row("red by lower-case name", QStringLiteral("clred"), 0x0000FF);
        row("red in decimal", QStringLiteral("255"), 0x0000FF);
        row("white in hex", QStringLiteral("$00FFFFFF"), 16777215);
        row("white in decimal", QStringLiteral("16777215"), 16777215);
        row("white by name", QStringLiteral("clWhite"), 16777215);
        row("system colour by name", QStringLiteral("clBtnFace"), 0x8000000F);
        row("system colour in hex", QStringLiteral("$8000000F"), 0x8000000F);
        // The signed result is taken over bit for bit: -1 becomes 0xFFFFFFFF. This is also how
        // $8000000F, negative as a signed number, keeps its value.
        row("negative integer keeps its bits", QStringLiteral("-1"), 0xFFFFFFFF);
        row("integer text with a leading blank", QStringLiteral(" 255"), 0x0000FF);
        fails("plain word", QStringLiteral("white"));
        fails("too large for 32 bits", QStringLiteral("99999999999"));
        fails("empty", QString());
        fails("name with a trailing space", QStringLiteral("clRed "));
        // A blank in front is allowed for an integer but not for a name, so the text must not be
        // trimmed before the name is looked up.
        fails("name with a leading space", QStringLiteral(" clRed"));
        fails("name without its prefix", QStringLiteral("Red"));
        fails("prefix only", QStringLiteral("cl"));
        fails("longer than a name", QStringLiteral("clRedd"));
        // Only "$", "0x" and "x" introduce hex digits, so the "#" form common elsewhere is
        // refused.
        fails("hash notation", QStringLiteral("#FFFFFFFF"));
    }
    void colourText() {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(ColourValue, value);
        const std::optional<ColourValue> result = parseColourText(text);
        // A text that does not read gives an empty optional, which differs from black, whose value
        // is 0.
        QCOMPARE(result.has_value(), reads);
        if (reads)
            QCOMPARE(*result, value);
    }

    // Values without a name: "$" and eight upper-case hex digits, which read back as the value.
    void unnamedDisplayForm_data() {
        QTest::addColumn<ColourValue>("colour");
        QTest::addColumn<QString>("shown");
        // Always padded to eight digits: 0x80FF becomes 000080FF. The display form is compared as
        // text, so a shorter spelling would not match.
        QTest::newRow("orange") << ColourValue(0x0080FF) << QStringLiteral("$000080FF");
        QTest::newRow("one below white") << ColourValue(0xFFFFFE) << QStringLiteral("$00FFFFFE");
        QTest::newRow("smallest non-black") << ColourValue(1) << QStringLiteral("$00000001");
        // The gap between clInfoBk at 0x18 and clHotLight at 0x1A.
        QTest::newRow("unused system index")
            << ColourValue(0x80000019) << QStringLiteral("$80000019");
        QTest::newRow("past the system indexes")
            << ColourValue(0x8000001F) << QStringLiteral("$8000001F");
        QTest::newRow("all bits") << ColourValue(0xFFFFFFFF) << QStringLiteral("$FFFFFFFF");
        QTest::newRow("lower-case digits would differ")
            << ColourValue(0xABCDEF) << QStringLiteral("$00ABCDEF");
    }
    void unnamedDisplayForm() {
        QFETCH(ColourValue, colour);
        QFETCH(QString, shown);
        QCOMPARE(colourDisplayForm(colour), shown);
        // Reading back works for all 32 bits because hex accepts any pattern: $FFFFFFFF passes
        // through -1 and returns as 0xFFFFFFFF.
        const std::optional<ColourValue> readBack = parseColourText(shown);
        QVERIFY(readBack.has_value());
        QCOMPARE(*readBack, colour);
    }

    // A value is an RGB colour only if its top byte is 0. The QColor() in the other rows is a
    // filler that is not compared.
    void rgbColourOfValue_data() {
        QTest::addColumn<ColourValue>("colour");
        QTest::addColumn<bool>("isRgb");
        QTest::addColumn<QColor>("rgb");
        QTest::newRow("white") << ColourValue(0xFFFFFF) << true << QColor(255, 255, 255);
        QTest::newRow("black") << ColourValue(0) << true << QColor(0, 0, 0);
        QTest::newRow("low byte is red") << ColourValue(0x0000FF) << true << QColor(255, 0, 0);
        QTest::newRow("high byte is blue") << ColourValue(0xFF0000) << true << QColor(0, 0, 255);
        // 0x0080FF splits into red 0xFF = 255, green 0x80 = 128 and blue 0.
        QTest::newRow("orange") << ColourValue(0x0080FF) << true << QColor(255, 128, 0);
        QTest::newRow("clNone") << ColourValue(0x1FFFFFFF) << false << QColor();
        QTest::newRow("clDefault") << ColourValue(0x20000000) << false << QColor();
        QTest::newRow("clBtnFace") << ColourValue(0x8000000F) << false << QColor();
        // The lower three bytes alone would be white, so dropping the top byte without looking at
        // it would turn this value into a colour.
        QTest::newRow("lowest bit of the top byte") << ColourValue(0x01FFFFFF) << false << QColor();
        QTest::newRow("all bits") << ColourValue(0xFFFFFFFF) << false << QColor();
    }
    void rgbColourOfValue() {
        QFETCH(ColourValue, colour);
        QFETCH(bool, isRgb);
        QFETCH(QColor, rgb);
        const std::optional<QColor> result = rgbColour(colour);
        QCOMPARE(result.has_value(), isRgb);
        if (isRgb) {
            QCOMPARE(*result, rgb);
            // Converting back must give the same number, so loading an RGB colour and saving it
            // loses nothing.
            QCOMPARE(colourValue(*result), colour);
        }
    }

    void valueOfQColor_data() {
        QTest::addColumn<QColor>("color");
        QTest::addColumn<ColourValue>("value");
        QTest::newRow("orange") << QColor(255, 128, 0) << ColourValue(0x0080FF);
        QTest::newRow("white") << QColor(Qt::white) << ColourValue(16777215);
        QTest::newRow("blue") << QColor(0, 0, 255) << ColourValue(0xFF0000);
        // 3 * 65536 + 2 * 256 + 1 = 0x030201. The transparency has no place in the value; left in
        // the top byte, it would stop the value from being RGB.
        QTest::newRow("alpha dropped") << QColor(1, 2, 3, 0) << ColourValue(0x030201);
        // Hue 0 at full saturation and value is pure red. The colour is stored as HSV, so its RGB
        // components have to be asked for and not taken from the stored fields.
        QTest::newRow("from HSV") << QColor::fromHsv(0, 255, 255) << ColourValue(0x0000FF);
        // A default QColor has all components 0, so it cannot be told from black once converted.
        QTest::newRow("invalid is black") << QColor() << ColourValue(0);
    }
    void valueOfQColor() {
        QFETCH(QColor, color);
        QTEST(colourValue(color), "value");
    }
};

// Needs no application object, since parsing text and converting QColor values use neither an
// event loop nor a display.
QTEST_APPLESS_MAIN(TestSettingsText)
#include "test_settings_text.moc"
