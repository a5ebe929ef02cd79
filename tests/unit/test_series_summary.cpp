// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/SeriesSummary.h"

#include <QTest>

#include <cmath>

using Rows = QList<RecordedMeasurement>;
// Qt Test stores each data column by its meta type, so both types are declared before addColumn
// and QFETCH use them. The macro specialises a Qt template and therefore has to stay at global
// scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(TimeStatistics)

namespace {

// Rows numbered from 1, both times given column by column.
Rows rows(const QList<double> &stimulus, const QList<double> &secondButton) {
    // The stimulus list sets the number of rows, so secondButton must be at least as long. The
    // braces fill the measurement by position: number, stimulus time, second button time.
    Rows result;
    for (qsizetype i = 0; i < stimulus.size(); ++i)
        result.append({static_cast<int>(i + 1), stimulus[i], secondButton[i]});
    return result;
}

// sd < 0: undefined.
TimeStatistics expected(int n, double mean, double median, double sd, double min, double max) {
    TimeStatistics statistics{n, mean, median, std::nullopt, min, max};
    // Zero is a real deviation (equal values), so only a negative sd leaves the optional empty.
    if (sd >= 0)
        statistics.standardDeviation = sd;
    return statistics;
}

// QCOMPARE returns only from this helper when it fails, so a caller has to ask currentTestFailed()
// before going on. Doubles are compared with a relative tolerance, which shrinks to nothing when
// the wanted value is 0.
void compareStatistics(const TimeStatistics &actual, const TimeStatistics &wanted) {
    QCOMPARE(actual.n, wanted.n);
    QCOMPARE(actual.mean, wanted.mean);
    QCOMPARE(actual.median, wanted.median);
    // Checked before the values: once both sides agree, testing wanted alone is enough to
    // dereference both.
    QCOMPARE(actual.standardDeviation.has_value(), wanted.standardDeviation.has_value());
    if (wanted.standardDeviation)
        QCOMPARE(*actual.standardDeviation, *wanted.standardDeviation);
    QCOMPARE(actual.minimum, wanted.minimum);
    QCOMPARE(actual.maximum, wanted.maximum);
}

} // namespace

// Qt Test runs each _data slot first, then calls the slot of the same name once per row. The rows
// pass through summarizeSeries(), whose result is checked as numbers, as the anticipation count
// and as the text lines made by summaryLines().
class TestSeriesSummary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Expected values from Python's statistics module (exact fractions), not from this code.
    void statistics_data() {
        QTest::addColumn<Rows>("series");
        QTest::addColumn<TimeStatistics>("stimulus");
        QTest::addColumn<TimeStatistics>("secondButton");

        // With n = 1 the divisor n - 1 is 0, hence the -1 that stands for no deviation.
        QTest::newRow("one row: no standard deviation")
            << rows({250}, {120}) << expected(1, 250, 250, -1, 250, 250)
            << expected(1, 120, 120, -1, 120, 120);
        // The middle entry as given is 198.77, but 250 once sorted, so a median taken without
        // sorting fails here.
        QTest::newRow("odd n, unsorted: the middle value")
            << rows({312.456, 198.77, 250}, {100, 150.5, 120.25})
            << expected(3, 253.742, 250, 56.93530163264265, 198.77, 312.456)
            << expected(3, 123.58333333333333, 120.25, 25.414480780321547, 100, 150.5);
        // Sorted, the stimulus times are 200, 250, 300, 400, so the median is (250 + 300) / 2 =
        // 275; the unsorted middle pair would give 300.
        QTest::newRow("even n, unsorted: the mean of the middle two")
            << rows({300, 200, 400, 250}, {120.5, 99.999, 180, 141.25})
            << expected(4, 287.5, 275, 85.39125638299666, 200, 400)
            << expected(4, 135.43725, 130.875, 34.14975720143068, 99.999, 180);
        QTest::newRow("equal values: standard deviation 0")
            << rows({215.125, 215.125, 215.125, 215.125, 215.125}, {90.5, 90.5, 90.5, 90.5, 90.5})
            << expected(5, 215.125, 215.125, 0, 215.125, 215.125)
            << expected(5, 90.5, 90.5, 0, 90.5, 90.5);
        // The deviations are -0.5 and 0.5, their squares add up to 0.5, and 0.5 / 1 has the root
        // 0.7071; dividing by n would give 0.5.
        QTest::newRow("two rows: n - 1 in the denominator")
            << rows({100, 101}, {99.999, 100.0005})
            << expected(2, 100.5, 100.5, 0.7071067811865476, 100, 101)
            << expected(2, 99.99975, 99.99975, 0.0010606601717848857, 99.999, 100.0005);
        // The squared deviations add up to about 0.0000047, while the squares themselves add up to
        // about 3e12, where neighbouring doubles lie about 0.0005 apart. Subtracting such large
        // sums would lose the spread.
        QTest::newRow("large times, small spread: no cancellation")
            << rows({1000000.001, 1000000.002, 1000000.004}, {1, 2, 4})
            << expected(3, 1000000.0023333334, 1000000.002, 0.0015275251898879255, 1000000.001,
                        1000000.004)
            << expected(3, 2.3333333333333335, 2, 1.5275252316519468, 1, 4);
        // An empty series yields zeros, not NaN from dividing by 0.
        QTest::newRow("nothing recorded")
            << Rows() << expected(0, 0, 0, -1, 0, 0) << expected(0, 0, 0, -1, 0, 0);
    }
    void statistics() {
        QFETCH(Rows, series);
        QFETCH(TimeStatistics, stimulus);
        QFETCH(TimeStatistics, secondButton);
        const SeriesSummary summary = summarizeSeries(series);
        compareStatistics(summary.stimulus, stimulus);
        // Without this return the second comparison would still run after a failed first one.
        if (QTest::currentTestFailed())
            return;
        compareStatistics(summary.secondButton, secondButton);
    }

    // Only the stimulus time can anticipate the stimulus; the limit itself is a reaction.
    void anticipations_data() {
        QTest::addColumn<Rows>("series");
        QTest::addColumn<int>("anticipations");
        QTest::newRow("99.999 is one") << rows({99.999}, {300}) << 1;
        QTest::newRow("100 is not") << rows({100}, {300}) << 0;
        QTest::newRow("0 is one") << rows({0}, {300}) << 1;
        QTest::newRow("a fast 2nd button is none") << rows({250}, {50}) << 0;
        // 99.999 and 12.5 count, giving 2; the second button times of 1 add nothing.
        QTest::newRow("counted among others")
            << rows({99.999, 100, 250, 12.5, 100.001}, {1, 1, 1, 1, 1}) << 2;
    }
    void anticipations() {
        QFETCH(Rows, series);
        QFETCH(int, anticipations);
        QCOMPARE(summarizeSeries(series).anticipations, anticipations);
    }

    // Checks the predicate directly at the same boundary the counts above rely on.
    void anticipationLimit() {
        QVERIFY(isAnticipation(99.999));
        QVERIFY(!isAnticipation(100.0));
        QVERIFY(!isAnticipation(100.001));
    }

    // The expected texts fix the order and wording of the seven lines. Whole values carry no
    // trailing zeros: in the comma row a mean of 99.99983 rounds to plain 100, and a deviation of
    // 0.00076 shows as 0,001.
    void lines_data() {
        QTest::addColumn<Rows>("series");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("nothing recorded: dashes")
            << Rows() << "."
            << QStringList{QStringLiteral("Stimulus (ms)"),
                           QStringLiteral(u"n 0 \u00B7 mean - \u00B7 median -"),
                           QStringLiteral(u"SD - \u00B7 min - \u00B7 max -"),
                           QStringLiteral("2nd button (ms)"),
                           QStringLiteral(u"n 0 \u00B7 mean - \u00B7 median -"),
                           QStringLiteral(u"SD - \u00B7 min - \u00B7 max -"),
                           QStringLiteral("Anticipations (stimulus below 100 ms): 0")};
        // The mean and the rest exist from the first row on; only the deviation still shows a
        // dash.
        QTest::newRow("one row: no SD yet")
            << rows({99.999}, {312.456}) << "."
            << QStringList{QStringLiteral("Stimulus (ms)"),
                           QStringLiteral(u"n 1 \u00B7 mean 99.999 \u00B7 median 99.999"),
                           QStringLiteral(u"SD - \u00B7 min 99.999 \u00B7 max 99.999"),
                           QStringLiteral("2nd button (ms)"),
                           QStringLiteral(u"n 1 \u00B7 mean 312.456 \u00B7 median 312.456"),
                           QStringLiteral(u"SD - \u00B7 min 312.456 \u00B7 max 312.456"),
                           QStringLiteral("Anticipations (stimulus below 100 ms): 1")};
        // Means and deviations rounded to 0.001 ms, shown with the locale's comma.
        QTest::newRow("comma locale, rounded to 0.001")
            << rows({100, 100, 101}, {99.999, 100, 100.0005}) << ","
            << QStringList{QStringLiteral("Stimulus (ms)"),
                           QStringLiteral(u"n 3 \u00B7 mean 100,333 \u00B7 median 100"),
                           QStringLiteral(u"SD 0,577 \u00B7 min 100 \u00B7 max 101"),
                           QStringLiteral("2nd button (ms)"),
                           QStringLiteral(u"n 3 \u00B7 mean 100 \u00B7 median 100"),
                           QStringLiteral(u"SD 0,001 \u00B7 min 99,999 \u00B7 max 100,001"),
                           QStringLiteral("Anticipations (stimulus below 100 ms): 0")};
    }
    void lines() {
        QFETCH(Rows, series);
        QFETCH(QString, separator);
        QTEST(summaryLines(summarizeSeries(series), separator), "lines");
    }
};

QTEST_APPLESS_MAIN(TestSeriesSummary)
#include "test_series_summary.moc"
