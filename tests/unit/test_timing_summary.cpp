// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/TimingSummary.h"

#include <QTest>

#include <limits>

namespace {

// Ticks of the given lateness in ms, all in one trial.
void addTicks(TimingRecord &record, int count, double ms, int trial) {
    // Lateness is kept in whole nanoseconds: 0.2 ms becomes 200'000.
    for (int i = 0; i < count; ++i)
        record.ticks.push_back({static_cast<std::int64_t>(ms * 1e6), trial});
}

// Unlike addTicks(), each paint gets a trial of its own, counting up from firstTrial: 40 paints
// from 1 cover trials 1 to 40.
void addPaints(TimingRecord &record, int count, double ms, int firstTrial) {
    for (int i = 0; i < count; ++i)
        record.paints.push_back({ms, firstTrial + i});
}

} // namespace

// The tests build a TimingRecord by hand, let summarizeTiming() reduce it to spreads and doubts,
// and check these directly or as timingVerdict() and timingLines() present them.
class TestTimingSummary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The verdict rules: every figure within the README's limits is sound, a limit itself
    // included; each figure beyond one gives its own plain reason, naming the trials where a
    // single tick or paint went beyond the maximum.
    void verdictRules_data() {
        QTest::addColumn<TimingRecord>("record");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QStringList>("doubts");
        // With neither ticks nor paints the verdict is "n/a", not "sound": nothing was measured.
        TimingRecord none;
        QTest::newRow("nothing timed") << none << QStringLiteral("n/a") << QStringList();

        TimingRecord idle;
        addTicks(idle, 200, 0.2, 1);
        addPaints(idle, 10, 2.5, 1);
        QTest::newRow("an idle computer") << idle << QStringLiteral("sound") << QStringList();

        // Of 100 ticks the 95th in order is the p95: the last of the 2 ms ones. Of 20 paints it is
        // the 19th, at 10 ms. Moving one more tick or paint to the high value would push p95 past
        // its limit.
        TimingRecord limits;
        addTicks(limits, 95, 2.0, 1);
        addTicks(limits, 5, 10.0, 2);
        addPaints(limits, 19, 10.0, 1);
        addPaints(limits, 1, 20.0, 20);
        QTest::newRow("at the limits") << limits << QStringLiteral("sound") << QStringList();

        // 104 ticks put p95 at rank 99, still 0.5 ms, so the four late ticks bring no second doubt
        // about a coarse timer.
        TimingRecord busy;
        addTicks(busy, 100, 0.5, 1);
        addTicks(busy, 1, 12.0, 7);
        addTicks(busy, 1, 34.0, 8);
        addTicks(busy, 1, 20.0, 9);
        addTicks(busy, 1, 9.0, 10); // late, but within the limit
        QTest::newRow("busy during three trials")
            << busy << QStringLiteral("doubtful")
            << QStringList{QStringLiteral(
                   u"ticks up to 34 ms late: the computer was busy during trials 7\u20139")};

        // 10.001 ms is just past the limit and already names trial 3. Trial 4 had no late tick, so
        // the list breaks there, while 5 and 6 join into a range.
        TimingRecord once;
        addTicks(once, 100, 0.5, 1);
        addTicks(once, 1, 10.001, 3);
        addTicks(once, 1, 15.5, 5);
        addTicks(once, 1, 11.0, 6);
        QTest::newRow("trials apart and in a row")
            << once << QStringLiteral("doubtful")
            << QStringList{QStringLiteral(
                   u"ticks up to 15.5 ms late: the computer was busy during trials 3, 5\u20136")};

        // p95 is past 2 ms but no tick is past 10 ms, so the reason names no trials.
        TimingRecord coarse;
        addTicks(coarse, 100, 3.0, 1);
        QTest::newRow("a coarse timer")
            << coarse << QStringLiteral("doubtful")
            << QStringList{QStringLiteral("one tick in twenty 3 ms late or more: the timer is "
                                          "coarse or the computer was busy throughout")};

        TimingRecord slow;
        addTicks(slow, 10, 0.1, 1);
        addPaints(slow, 40, 2.0, 1);
        // Index 3 is trial 4, as the paints start at trial 1. p95 of the 40 is rank 38 and stays
        // at 2 ms, which leaves the maximum as the sole reason.
        slow.paints[3].ms = 45.25;
        QTest::newRow("one slow paint")
            << slow << QStringLiteral("doubtful")
            << QStringList{QStringLiteral("the circle took up to 45.25 ms to paint: the display "
                                          "was slow during trial 4")};

        TimingRecord everything;
        addTicks(everything, 10, 30.0, 2);
        addPaints(everything, 10, 25.0, 1);
        // The order counts, since the lists are compared element by element: ticks before paints,
        // and for each the maximum before p95.
        QTest::newRow("everything beyond its limits")
            << everything << QStringLiteral("doubtful")
            << QStringList{
                   QStringLiteral("ticks up to 30 ms late: the computer was busy during trial 2"),
                   QStringLiteral("one tick in twenty 30 ms late or more: the timer is coarse or "
                                  "the computer was busy throughout"),
                   QStringLiteral(u"the circle took up to 25 ms to paint: the display was slow "
                                  u"during trials 1\u201310"),
                   QStringLiteral("one paint in twenty took 25 ms or more: the display adds "
                                  "that to the reaction times")};

        // A paint not timed (the release came first) is no evidence either way.
        TimingRecord released;
        addTicks(released, 10, 0.1, 1);
        // NaN marks a paint that was not timed. It has to be left out before sorting, because it
        // compares false with everything; the ticks alone then decide the verdict.
        addPaints(released, 3, std::numeric_limits<double>::quiet_NaN(), 1);
        QTest::newRow("no paint timed") << released << QStringLiteral("sound") << QStringList();
    }
    void verdictRules() {
        QFETCH(TimingRecord, record);
        const TimingSummary summary = summarizeTiming(record);
        // QTEST compares with the named column of the current row, so these names must match those
        // in verdictRules_data().
        QTEST(timingVerdict(summary), "verdict");
        QTEST(summary.doubts, "doubts");
    }

    // Median (the middle pair's mean when even), the 95th percentile by nearest rank and the
    // maximum; a tick a little early keeps its sign.
    void figures_data() {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<double>("median");
        QTest::addColumn<double>("p95");
        QTest::addColumn<double>("maximum");
        QList<double> twenty;
        // Filled from 20 down to 1, so the figures come out right only if the values are sorted
        // first.
        for (int i = 20; i >= 1; --i)
            twenty << i;
        // The median is (10 + 11) / 2 = 10.5; p95 is rank 0.95 * 20 = 19.
        QTest::newRow("1 to 20") << twenty << 10.5 << 19.0 << 20.0;
        // The stream operator appends to twenty itself; the row above already holds its own copy.
        // Rank 0.95 * 21 = 19.95 rounds up to 20, and the 11th value is the median.
        QTest::newRow("1 to 21") << (twenty << 21) << 11.0 << 20.0 << 21.0;
        QTest::newRow("one value") << QList<double>{0.25} << 0.25 << 0.25 << 0.25;
        // Rank 0.95 * 3 = 2.85 rounds up to 3, so p95 equals the maximum. Taking absolute values
        // would turn the median into 0.25.
        QTest::newRow("early ticks")
            << QList<double>{-0.5, -0.25, 0.125} << -0.25 << 0.125 << 0.125;
    }
    void figures() {
        QFETCH(QList<double>, values);
        TimingRecord record;
        // The same values go in as ticks, in nanoseconds, and as paints, in milliseconds; both
        // spreads must come out alike in milliseconds.
        for (const double ms : values) {
            record.ticks.push_back({static_cast<std::int64_t>(ms * 1e6), 1});
            record.paints.push_back({ms, 1});
        }
        const TimingSummary summary = summarizeTiming(record);
        for (const TimingSpread &spread : {summary.timerLatenessMs, summary.paintMs}) {
            QCOMPARE(spread.n, values.size());
            QTEST(spread.median, "median");
            QTEST(spread.p95, "p95");
            QTEST(spread.maximum, "maximum");
        }
    }

    // The Data page's lines: the system's decimal separator, "-" for a figure not timed, the
    // verdict, and each reason on a line of its own.
    void lines() {
        TimingRecord record;
        addTicks(record, 99, 0.25, 1);
        // One tick in 100 leaves p95, at rank 95, on 0.25 ms, so trial 4 is the only reason
        // listed.
        addTicks(record, 1, 12.5, 4);
        const TimingSummary busy = summarizeTiming(record);
        // The separator applies to the figures alone: the maximum reads "12,5" while the reason
        // keeps "12.5 ms".
        QCOMPARE(timingLines(busy, QStringLiteral(",")),
                 (QStringList{QStringLiteral(u"Timer lateness (ms): median 0,25 \u00B7 p95 0,25 "
                                             u"\u00B7 max 12,5"),
                              QStringLiteral(u"Paint (ms): median - \u00B7 p95 - \u00B7 max -"),
                              QStringLiteral("Timing doubtful:"),
                              QStringLiteral(u"\u2022 ticks up to 12.5 ms late: the computer was "
                                             u"busy during trial 4")}));
        // Takes away the late tick, which was added last; without it the record is sound and the
        // verdict becomes the final line, with no reasons after it.
        record.ticks.pop_back();
        QCOMPARE(timingLines(summarizeTiming(record), QStringLiteral(".")).last(),
                 QStringLiteral("Timing: sound"));
    }
};

QTEST_GUILESS_MAIN(TestTimingSummary)
#include "test_timing_summary.moc"
