// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "experiment/TimeText.h"

#include <QTest>

// The path of every recorded time: a stopwatch's seconds -> ms with three decimals -> text.
class TestTimeText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // digits is the power of ten of the last place kept: 0 rounds to units, 1 to tens, -3 to
    // thousandths.
    void roundToTiesToEven_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("digits");
        QTest::addColumn<double>("rounded");
        QTest::newRow("2.5 to even 2") << 2.5 << 0 << 2.0;
        QTest::newRow("3.5 to even 4") << 3.5 << 0 << 4.0;
        QTest::newRow("-2.5 to even -2") << -2.5 << 0 << -2.0;
        QTest::newRow("0.5 to even 0") << 0.5 << 0 << 0.0;
        // 245 is 24.5 tens, a tie, so it goes to the even 24 tens, which is 240; rounding halves
        // up would give 250.
        QTest::newRow("250 to tens, tie to even 240") << 245.0 << 1 << 240.0;
        QTest::newRow("three decimals, below half") << 1.0004 << -3 << 1.0;
        QTest::newRow("three decimals, above half") << 1.0006 << -3 << 1.001;
    }
    void roundToTiesToEven() {
        QFETCH(double, x);
        QFETCH(int, digits);
        QFETCH(double, rounded);
        QCOMPARE(static_cast<double>(roundTo(x, digits)), rounded);
    }

    // Stopwatch totals are whole nanoseconds; the table shows microseconds of a millisecond.
    void recordedText_data() {
        // 64 bits are needed: the hour row holds 3.6e12 ns, far beyond a 32-bit int.
        QTest::addColumn<qint64>("nanoseconds");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("text");
        const QString point = QStringLiteral(".");
        const QString comma = QStringLiteral(",");
        QTest::newRow("three decimals") << qint64(312456000) << point << QStringLiteral("312.456");
        QTest::newRow("trailing zero dropped")
            << qint64(198770000) << point << QStringLiteral("198.77");
        QTest::newRow("one decimal") << qint64(198700000) << point << QStringLiteral("198.7");
        QTest::newRow("whole milliseconds, no separator")
            << qint64(250000000) << point << QStringLiteral("250");
        QTest::newRow("zero") << qint64(0) << point << QStringLiteral("0");
        QTest::newRow("one microsecond") << qint64(1000) << point << QStringLiteral("0.001");
        // 999 ns is 0.000999 ms, which is nearest to 0.001 at three decimals; cutting the digits
        // off would give 0.
        QTest::newRow("rounds up to a microsecond")
            << qint64(999) << point << QStringLiteral("0.001");
        // 499 ns is 0.000499 ms and rounds to 0.000; the zeros and the separator are then dropped,
        // leaving a bare 0.
        QTest::newRow("rounds down below half a microsecond")
            << qint64(499) << point << QStringLiteral("0");
        QTest::newRow("sub-microsecond rest rounds")
            << qint64(312456789) << point << QStringLiteral("312.457");
        QTest::newRow("an hour") << qint64(3600000000000) << point << QStringLiteral("3600000");
        QTest::newRow("comma locale") << qint64(312456000) << comma << QStringLiteral("312,456");
        QTest::newRow("comma locale, whole") << qint64(250000000) << comma << QStringLiteral("250");
    }
    void recordedText() {
        QFETCH(qint64, nanoseconds);
        QFETCH(QString, separator);
        // Dividing in long double gives seconds in the type a stopwatch total has. The rounding to
        // three decimals happens before formatTime, so 312456789 ns reaches it as 312.457.
        const double ms = elapsedToMilliseconds(static_cast<long double>(nanoseconds) / 1e9L);
        // QTEST reads the expected value from the row's "text" column itself, so that column is
        // not fetched above.
        QTEST(formatTime(ms, separator), "text");
    }

    void fifteenSignificantDigits() {
        QCOMPARE(formatTime(123456789012.345, QStringLiteral(".")),
                 QStringLiteral("123456789012.345"));
        // In binary the sum is about 0.30000000000000004. Fifteen significant digits hide that
        // error, while seventeen would print it.
        QCOMPARE(formatTime(0.1 + 0.2, QStringLiteral(".")), QStringLiteral("0.3"));
    }
};

QTEST_APPLESS_MAIN(TestTimeText)
#include "test_time_text.moc"
