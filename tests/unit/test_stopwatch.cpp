// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "experiment/Stopwatch.h"
#include "tests/support/FakeClock.h"

#include <QTest>

using namespace std::chrono_literals;

// Exercises a stopwatch that adds up separate running intervals and reports the total in seconds,
// with time moved by explicit advances of a fake clock. Each slot builds its own clock and watch,
// so no test depends on another. The clock is declared before the watch that reads it, so it is
// destroyed after it.
class TestStopwatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void accumulatesOverIntervals() {
        FakeClock clock;
        Stopwatch watch(clock);
        watch.start();
        clock.advance(300ms);
        watch.stop();
        clock.advance(5s); // stopped: not counted
        watch.start();
        clock.advance(200ms);
        QCOMPARE(watch.elapsed(), 0.5L); // open interval included while running
        watch.stop();
        QCOMPARE(watch.elapsed(), 0.5L);
    }

    void startWhileRunningAndStopWhileStoppedChangeNothing() {
        FakeClock clock;
        Stopwatch watch(clock);
        watch.start();
        clock.advance(100ms);
        watch.start(); // must not reopen the interval
        clock.advance(100ms);
        watch.stop();
        clock.advance(100ms);
        // A stop that counted the 100 ms since the first one would give 0.3 s instead of 0.2.
        watch.stop();
        QCOMPARE(watch.elapsed(), 0.2L);
    }

    void clearStopsAndZeroes() {
        FakeClock clock;
        Stopwatch watch(clock);
        watch.start();
        clock.advance(1s);
        watch.clear();
        QVERIFY(!watch.isRunning());
        // Were the watch still running after the clear, this second would show up as 1.0.
        clock.advance(1s);
        QCOMPARE(watch.elapsed(), 0.0L);
    }

    void resolvesOneMicrosecond() {
        FakeClock clock;
        Stopwatch watch(clock);
        watch.start();
        clock.advance(1us);
        watch.stop();
        QCOMPARE(watch.elapsed() * 1e6L, 1.0L);
    }
};

QTEST_APPLESS_MAIN(TestStopwatch)
#include "test_stopwatch.moc"
