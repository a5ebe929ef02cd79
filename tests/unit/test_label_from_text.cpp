// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/BidsDataset.h"
#include "results/LabelFromText.h"

#include <QTest>

// What a typed or pasted text becomes as a label, and every change named.
class TestLabelFromText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives the typed text, the label expected from it, and the two lists
    // eachChangeIsNamed compares. The lists are compared position by position, so the order in
    // which changes are named is part of what is tested.
    void eachChangeIsNamed_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("spelled");
        QTest::addColumn<QStringList>("leftOut");
        QTest::newRow("a label as it is")
            << QStringLiteral("Ann01") << QStringLiteral("Ann01") << QStringList() << QStringList();
        // The text holds two spaces but the last list has one entry: a character is named once,
        // however often it was left out.
        QTest::newRow("umlauts spelled out, spaces left out")
            << QStringLiteral("J\u00F6rg M\u00FCller 01") << QStringLiteral("JoergMueller01")
            << QStringList{QStringLiteral("\u00F6 as oe"), QStringLiteral("\u00FC as ue")}
            << QStringList{QStringLiteral("space")};
        // The sharp s occurs twice, so the label gets "ss" twice while the list names it once.
        QTest::newRow("capital umlauts and sharp s, each named once")
            << QStringLiteral("\u00C4\u00D6\u00DCstra\u00DFe\u00DF")
            << QStringLiteral("AeOeUestrassess")
            << QStringList{QStringLiteral("\u00C4 as Ae"), QStringLiteral("\u00D6 as Oe"),
                           QStringLiteral("\u00DC as Ue"), QStringLiteral("\u00DF as ss")}
            << QStringList();
        // Here the text holds a plain u followed by U+0308. The change is still expected under the
        // single letter U+00FC, so both ways of typing it give the same message.
        QTest::newRow("an umlaut typed as a letter and a combining mark")
            << QStringLiteral("Mu\u0308ller") << QStringLiteral("Mueller")
            << QStringList{QStringLiteral("\u00FC as ue")} << QStringList();
        // Only the umlauts get an added e. Other accented letters fall back to their base letter,
        // so U+00C5 becomes "A", not "Aa".
        QTest::newRow("other accents dropped")
            << QStringLiteral("Jos\u00E9 \u00C5s\u00E7") << QStringLiteral("JoseAsc")
            << QStringList{QStringLiteral("\u00E9 as e"), QStringLiteral("\u00C5 as A"),
                           QStringLiteral("\u00E7 as c")}
            << QStringList{QStringLiteral("space")};
        // U+1F600 takes two UTF-16 units in a QString but must be named as one character. U+00F8
        // has no Unicode decomposition into o and a mark, so it is left out, not turned into "o".
        QTest::newRow("what no letter stands for left out")
            << QStringLiteral("sub-7_\u03A9\U0001F600\u00F8") << QStringLiteral("sub7")
            << QStringList()
            << QStringList{QStringLiteral("\"-\""), QStringLiteral("\"_\""),
                           QStringLiteral("\"\u03A9\""), QStringLiteral("\"\U0001F600\""),
                           QStringLiteral("\"\u00F8\"")};
        // With no usable character the label is empty, and the list still says what was dropped,
        // in order of first appearance.
        QTest::newRow("nothing a label can hold")
            << QStringLiteral("- -") << QString() << QStringList()
            << QStringList{QStringLiteral("\"-\""), QStringLiteral("space")};
    }
    void eachChangeIsNamed() {
        QFETCH(QString, text);
        QFETCH(QString, label);
        const LabelFromText taken = labelFromText(text);
        QCOMPARE(taken.label, label);
        // QTEST fetches the expected value from the named column itself, so these two columns need
        // no QFETCH.
        QTEST(taken.spelled, "spelled");
        QTEST(taken.leftOut, "leftOut");
        // An empty label is let through here because the last row expects one; a label with
        // content must also pass isBidsLabel.
        QVERIFY(label.isEmpty() || isBidsLabel(taken.label));
    }
};

QTEST_APPLESS_MAIN(TestLabelFromText)
#include "test_label_from_text.moc"
