// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "experiment/DelayDraw.h"

#include <QTest>

// Reference outputs of MT19937 come from an independent implementation of the generator.
class TestDelayDraw : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this slot first and then runs firstOutput once for each row, fetching the
    // columns by name.
    void firstOutput_data() {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<quint32>("output");
        QTest::newRow("reference seed 5489") << 5489u << 3499211612u;
        QTest::newRow("seed 1") << 1u << 1791095845u;
        QTest::newRow("seed 0") << 0u << 2357136044u;
        QTest::newRow("largest tick count") << 4294967295u << 419326371u;
    }
    void firstOutput() {
        QFETCH(quint32, seed);
        QFETCH(quint32, output);
        QCOMPARE(firstMt19937Output(seed), output);
    }

    // The expected results follow u * n / 2^32 with the fraction dropped: 3499211612 / 2^32 is
    // about 0.8147, so n = 9000 gives about 7332.5 and the result 7332.
    void randomBelow_data() {
        QTest::addColumn<quint32>("u");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("result");
        QTest::newRow("lowest output, n > 0") << 0u << 9000 << 0;
        QTest::newRow("highest output stays below n") << 4294967295u << 9000 << 8999;
        QTest::newRow("upper half of the product") << 3499211612u << 9000 << 7332;
        QTest::newRow("n = 0 gives 0") << 4294967295u << 0 << 0;
        QTest::newRow("n = 1 gives 0") << 4294967295u << 1 << 0;
        QTest::newRow("n < 0: lowest output gives 0") << 0u << -2000 << 0;
        // The scaled product lies just above -2000, so the result is -1999 and n itself is not
        // reached.
        QTest::newRow("n < 0: highest output gives n + 1") << 4294967295u << -2000 << -1999;
        QTest::newRow("n < 0 rounds toward minus infinity") << 3499211612u << -2000 << -1629;
    }
    void randomBelow() {
        QFETCH(quint32, u);
        QFETCH(int, n);
        QFETCH(int, result);
        // The leading :: is needed because this slot has the function's name and hides it inside
        // the class.
        QCOMPARE(::randomBelow(u, n), result);
    }

    void drawDelay_data() {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("delay");
        // The span is 10000 - 1000 = 9000; this seed's first output scales to 7332, and 1000 +
        // 7332 = 8332.
        QTest::newRow("default bounds") << 5489u << 1000 << 10000 << 8332;
        QTest::newRow("equal bounds give that delay") << 5489u << 500 << 500 << 500;
        QTest::newRow("both bounds 0") << 1u << 0 << 0 << 0;
        // The span is -2000, which scales to -1629, and 5000 - 1629 = 3371.
        QTest::newRow("end below start: from end + 1 to start") << 5489u << 5000 << 3000 << 3371;
    }
    void drawDelay() {
        QFETCH(quint32, seed);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, delay);
        QCOMPARE(::drawDelay(seed, start, end), delay);
    }

    // State carried over from one draw to the next could make the second call differ.
    void sameTickSameDelay() {
        QCOMPARE(::drawDelay(777, 1000, 10000), ::drawDelay(777, 1000, 10000));
    }
};

// The functions take and return plain numbers, so no application object is created.
QTEST_APPLESS_MAIN(TestDelayDraw)
#include "test_delay_draw.moc"
