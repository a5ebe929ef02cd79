// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "settings/OptionsInput.h"

#include <QTest>

// Checks the two decisions behind the option edits: what value and message come out when an edit
// is left, and what happens to a key press while typing. Both are tested as plain function calls
// with tables of rows, without a widget. The metatype declarations let the two enums be used as
// columns.
Q_DECLARE_METATYPE(OptionEdit)
Q_DECLARE_METATYPE(KeyAction)

class TestOptionsInput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void leavingAnEdit_data() {
        QTest::addColumn<OptionEdit>("edit");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("otherBound");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("message");
        const QString order = QStringLiteral("'from' time must be less than 'to' time");
        const QString startRange = QStringLiteral("Please enter value from 1 to 100000");
        const QString endRange = QStringLiteral("Please enter value from 1 to 1000000");
        const QString countRange = QStringLiteral("Please enter value from 1 to 1000");
        const auto start = OptionEdit::DelayStart;
        const auto end = OptionEdit::DelayEnd;
        const auto count = OptionEdit::NumberOfMeasurements;
        // other is the opposite end of the delay range: the end for a start row and the start for
        // an end row. The count rows pass 0, which plays no part in their results.
        auto row = [](const char *name, OptionEdit e, const char *text, int other, int value,
                      const QString &message) {
            QTest::newRow(name) << e << QString::fromLatin1(text) << other << value << message;
        };
        row("start just below the end", start, "9999", 10000, 9999, QString());
        row("start equal to the end", start, "10000", 10000, 10000, order);
        // The value comes back as typed, 150000, and is not cut to the range; only the message
        // reports the problem.
        row("start past its range, below the end", start, "150000", 200000, 150000, startRange);
        row("start at the top of its range", start, "100000", 200000, 100000, QString());
        // An empty edit gives the default together with the range message, although 1000 itself
        // lies within the range.
        row("empty start reads 1000, end above", start, "", 5000, 1000, startRange);
        row("empty start reads 1000, end at 1000", start, "", 1000, 1000, order);
        row("start of 0", start, "0", 10, 0, startRange);
        // 0 breaks both rules, being below 1 and not above the start. The message about the order
        // wins, so that rule is checked before the range.
        row("end of 0 with start 0", end, "0", 0, 0, order);
        row("end at the top of its range", end, "1000000", 1000, 1000000, QString());
        row("end past its range", end, "1000001", 1000, 1000001, endRange);
        row("end not above the start", end, "500", 500, 500, order);
        row("one measurement", count, "1", 0, 1, QString());
        row("a thousand measurements", count, "1000", 0, 1000, QString());
        row("no measurements", count, "0", 0, 0, countRange);
        row("too many measurements", count, "1001", 0, 1001, countRange);
        row("empty number", count, "", 0, 30, countRange);
        // Unlike an empty edit, text that is no number gives the default 30 without a message.
        row("pasted text reads as the default", count, "abc", 0, 30, QString());
        // A leading $ marks hexadecimal, so $10 is 16, which is within the range.
        row("pasted hexadecimal", count, "$10", 0, 16, QString());
        row("pasted negative", count, "-5", 0, -5, countRange);
    }
    void leavingAnEdit() {
        QFETCH(OptionEdit, edit);
        QFETCH(QString, text);
        QFETCH(int, otherBound);
        // The value and the message are checked separately, because a row can have a usable value
        // and a message at once.
        const EditOutcome outcome = readOptionEdit(edit, text, otherBound);
        QTEST(outcome.value, "value");
        QTEST(outcome.message, "message");
    }

    // length is the number of characters already in the edit, before the key takes effect.
    void keyFilter_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("length");
        QTest::addColumn<KeyAction>("action");
        QTest::newRow("digit") << int(Qt::Key_7) << 0 << KeyAction::Pass;
        QTest::newRow("digit at 61 characters") << int(Qt::Key_0) << 61 << KeyAction::Pass;
        // The last digit that passes is typed at 61 characters and makes 62. The limit holds for
        // digits only: backspace and Enter still pass at 62.
        QTest::newRow("digit at 62 characters") << int(Qt::Key_0) << 62 << KeyAction::Discard;
        QTest::newRow("backspace when full") << int(Qt::Key_Backspace) << 62 << KeyAction::Pass;
        QTest::newRow("delete") << int(Qt::Key_Delete) << 3 << KeyAction::Pass;
        QTest::newRow("left") << int(Qt::Key_Left) << 3 << KeyAction::Pass;
        QTest::newRow("right") << int(Qt::Key_Right) << 3 << KeyAction::Pass;
        QTest::newRow("return") << int(Qt::Key_Return) << 3 << KeyAction::ValidateAndPass;
        // Qt has separate codes for the main Return key and the keypad's Enter, and both must
        // validate.
        QTest::newRow("keypad enter when full")
            << int(Qt::Key_Enter) << 62 << KeyAction::ValidateAndPass;
        QTest::newRow("letter") << int(Qt::Key_A) << 0 << KeyAction::Discard;
        // A minus sign cannot be typed, so a negative number gets in only by pasting, which the
        // row "pasted negative" covers.
        QTest::newRow("minus") << int(Qt::Key_Minus) << 0 << KeyAction::Discard;
        QTest::newRow("decimal point") << int(Qt::Key_Period) << 0 << KeyAction::Discard;
        QTest::newRow("space") << int(Qt::Key_Space) << 0 << KeyAction::Discard;
        QTest::newRow("home") << int(Qt::Key_Home) << 0 << KeyAction::Discard;
        QTest::newRow("up") << int(Qt::Key_Up) << 0 << KeyAction::Discard;
        QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << KeyAction::Discard;
    }
    void keyFilter() {
        QFETCH(int, key);
        QFETCH(int, length);
        QTEST(filterOptionKey(key, length), "action");
    }
};

// The filter takes a key code and a length instead of a key event, so the tests need no
// application object.
QTEST_APPLESS_MAIN(TestOptionsInput)
#include "test_options_input.moc"
