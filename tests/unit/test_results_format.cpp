// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/ResultsFormat.h"
#include "tests/support/CommaLocale.h"

#include <QTest>

#include <limits>

// Both types are used as columns of the test tables, which keep their values through Qt's meta
// type system.
Q_DECLARE_METATYPE(RecordedMeasurement)
Q_DECLARE_METATYPE(ResultsFormat)

namespace {

// The three arguments are what the CSV shows. The rest is fixed, so the other TSV columns stay the
// same from row to row, and the timing evidence keeps its defaults, which are written as "n/a".
RecordedMeasurement trial(int number, double stimulusMs, double secondButtonMs) {
    RecordedMeasurement row;
    row.number = number;
    row.stimulusMs = stimulusMs;
    row.secondButtonMs = secondButtonMs;
    row.drawnDelayMs = 1234;
    row.foreperiodMs = 1250.125;
    row.prematureReleases = 2;
    // Seven decimals, one more than the table writes, so that the expected 12.345679 also shows
    // the rounding.
    row.onsetSeconds = 12.3456789;
    return row;
}

// Neither NaN nor an infinity is a measured value; both must come out as "n/a", never as "nan" or
// "inf".
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace

// Headers and rows are compared byte for byte, line end included, because other programs read
// these files by column name and position.
class TestResultsFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The header names every column a reader looks up by name; R and pandas read the first line.
    void headers() {
        QCOMPARE(resultsHeader(ResultsFormat::Csv),
                 QByteArray("number,stimulus_ms,second_button_ms\n"));
        // The rows below must give their 13 fields in this order. The anticipation column has no
        // value set in trial(); it follows from the stimulus time.
        QCOMPARE(resultsHeader(ResultsFormat::Tsv),
                 QByteArray("trial_number\tdrawn_delay_ms\tforeperiod_ms\tstimulus_ms\t"
                            "second_button_ms\tpremature_releases\tanticipation\tonset\t"
                            "onset_lateness_ms\tpaint_ms\tpresentation_delay_ms\t"
                            "stimulus_presented_ms\tpresentation_frame\n"));
    }

    // One row in both formats, written under a comma locale: "." whatever the locale, the
    // table's digits, "n/a" where a value was not measured, anticipation below 100 ms only.
    void rows_data() {
        // Each measurement is written in both formats, so a row also shows which columns the
        // shorter CSV leaves out.
        QTest::addColumn<RecordedMeasurement>("row");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QByteArray>("tsv");
        QTest::newRow("every column")
            << trial(1, 312.456, 198.77) << QByteArray("1,312.456,198.77\n")
            << QByteArray("1\t1234\t1250.125\t312.456\t198.77\t2\tfalse\t12.345679\tn/a\tn/a\tn/"
                          "a\tn/a\tn/a\n");
        // Trailing zeros are dropped for milliseconds, while the onset in seconds keeps its six
        // decimals, as the all-zero row further down shows.
        QTest::newRow("whole milliseconds, no decimals")
            << trial(2, 250, 100) << QByteArray("2,250,100\n")
            << QByteArray(
                   "2\t1234\t1250.125\t250\t100\t2\tfalse\t12.345679\tn/a\tn/a\tn/a\tn/a\tn/a\n");
        // The closest value below the limit that three decimals can hold; rounding to whole
        // milliseconds before the comparison would turn it into 100 and lose the anticipation.
        QTest::newRow("99.999 ms is an anticipation")
            << trial(3, 99.999, 0.001) << QByteArray("3,99.999,0.001\n")
            << QByteArray("3\t1234\t1250.125\t99.999\t0.001\t2\ttrue\t12.345679\tn/a\tn/a\tn/a\tn/"
                          "a\tn/a\n");
        // The limit itself does not count as an anticipation.
        QTest::newRow("100 ms is not") << trial(4, 100, 1234.5) << QByteArray("4,100,1234.5\n")
                                       << QByteArray("4\t1234\t1250.125\t100\t1234.5\t2\tfalse\t12."
                                                     "345679\tn/a\tn/a\tn/a\tn/a\tn/a\n");
        // 60 * 60 * 1000 ms. A general number format with six digits would write 3.6e+06 here.
        QTest::newRow("an hour, without an exponent")
            << trial(5, 3600000, 0.5) << QByteArray("5,3600000,0.5\n")
            << QByteArray("5\t1234\t1250.125\t3600000\t0.5\t2\tfalse\t12.345679\tn/a\tn/a\tn/a\tn/"
                          "a\tn/a\n");
        // Not measured: no time, and so no telling whether it was an anticipation.
        QTest::newRow("no stimulus time")
            << trial(6, notANumber, 100) << QByteArray("6,n/a,100\n")
            << QByteArray(
                   "6\t1234\t1250.125\tn/a\t100\t2\tn/a\t12.345679\tn/a\tn/a\tn/a\tn/a\tn/a\n");
        // Minus infinity is below 100, so a bare comparison would say "true". Whether the time is
        // finite has to be settled before it is compared.
        QTest::newRow("a stimulus time of minus infinity")
            << trial(7, -infinity, 100) << QByteArray("7,n/a,100\n")
            << QByteArray(
                   "7\t1234\t1250.125\tn/a\t100\t2\tn/a\t12.345679\tn/a\tn/a\tn/a\tn/a\tn/a\n");
        // Each column stands on its own: the anticipation is still "false", since the stimulus
        // time of 250 ms was measured although three other values were not.
        RecordedMeasurement unmeasured = trial(8, 250, infinity);
        unmeasured.foreperiodMs = notANumber;
        unmeasured.onsetSeconds = infinity;
        QTest::newRow("no second-button time, foreperiod or onset")
            << unmeasured << QByteArray("8,250,n/a\n")
            << QByteArray("8\t1234\tn/a\t250\tn/a\t2\tfalse\tn/a\tn/a\tn/a\tn/a\tn/a\tn/a\n");
        // The timing evidence with the table's digits; a paint after the release is unknown.
        RecordedMeasurement timed = trial(10, 250, 100);
        // The same measurement is changed step by step for the next rows. Streaming it into the
        // table stores a copy, so later changes do not reach rows already added.
        timed.onsetLatenessMs = 17.5;
        timed.paintMs = 2.125;
        QTest::newRow("onset lateness and paint time")
            << timed << QByteArray("10,250,100\n")
            << QByteArray("10\t1234\t1250.125\t250\t100\t2\tfalse\t12.345679\t17.5\t2.125\tn/a\tn/"
                          "a\tn/a\n");
        // A lateness of 0 is a measurement and is written as "0"; only an unknown value becomes
        // "n/a".
        timed.onsetLatenessMs = 0;
        timed.paintMs = notANumber;
        QTest::newRow("a tick on time, released before the paint")
            << timed << QByteArray("10,250,100\n")
            << QByteArray(
                   "10\t1234\t1250.125\t250\t100\t2\tfalse\t12.345679\t0\tn/a\tn/a\tn/a\tn/a\n");
        // The frame that showed the circle: its delay and the time from it, with the table's
        // digits, and the display's count of it; a release before that frame is a time below 0.
        timed.presentationDelayMs = 12.345;
        // The stimulus time less the delay: 250 - 12.345 = 237.655.
        timed.stimulusPresentedMs = 237.655;
        // The rows above leave the outcome and the frame at their defaults and get "n/a" in the
        // last column.
        timed.frameOutcome = FrameOutcome::shown;
        // This is 2^32 + 5, so a count cut to 32 bits would be written as 5.
        timed.presentedFrame = 4294967301; // past 32 bits, as a counter of 64 gets
        QTest::newRow("presentation delay and the time from the frame")
            << timed << QByteArray("10,250,100\n")
            << QByteArray("10\t1234\t1250.125\t250\t100\t2\tfalse\t12.345679\t0\tn/"
                          "a\t12.345\t237.655\t4294967301\n");
        timed.presentationDelayMs = 16.5;
        // The stored value is written as it stands, not worked out again from the two others,
        // which would give 250 - 16.5 = 233.5. The minus sign must survive.
        timed.stimulusPresentedMs = -2.25;
        QTest::newRow("released before the frame was shown")
            << timed << QByteArray("10,250,100\n")
            << QByteArray("10\t1234\t1250.125\t250\t100\t2\tfalse\t12.345679\t0\tn/"
                          "a\t16.5\t-2.25\t4294967301\n");
        // A measurement with only its number set. Its times are 0, which counts as measured and is
        // below 100 ms, hence "true", while the timing evidence starts out as not measured.
        RecordedMeasurement zero;
        zero.number = 9;
        QTest::newRow("a row made up elsewhere, all zero")
            << zero << QByteArray("9,0,0\n")
            << QByteArray("9\t0\t0\t0\t0\t0\ttrue\t0.000000\tn/a\tn/a\tn/a\tn/a\tn/a\n");
    }
    void rows() {
        QFETCH(RecordedMeasurement, row);
        // Declared before both calls and alive until the function ends, so each row is written
        // while the comma locale is in place.
        const CommaLocale comma;
        QTEST(resultsRow(ResultsFormat::Csv, row), "csv");
        QTEST(resultsRow(ResultsFormat::Tsv, row), "tsv");
    }

    // "Save data..." goes by the name's extension alone, in any case; anything else is CSV.
    void formatFollowsTheFileName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<ResultsFormat>("format");
        QTest::newRow(".tsv") << QStringLiteral("/lab/series.tsv") << ResultsFormat::Tsv;
        QTest::newRow(".TSV") << QStringLiteral("/lab/SERIES.TSV") << ResultsFormat::Tsv;
        QTest::newRow(".Tsv") << QStringLiteral("series.Tsv") << ResultsFormat::Tsv;
        // A name with nothing before the dot still counts as having the extension.
        QTest::newRow("a name that is only .tsv") << QStringLiteral(".tsv") << ResultsFormat::Tsv;
        QTest::newRow(".csv") << QStringLiteral("/lab/series.csv") << ResultsFormat::Csv;
        QTest::newRow(".txt") << QStringLiteral("/lab/series.txt") << ResultsFormat::Csv;
        QTest::newRow("no extension") << QStringLiteral("/lab/series") << ResultsFormat::Csv;
        // Comparing only the last three letters would get this one wrong; the dot belongs to the
        // extension.
        QTest::newRow("tsv without a dot")
            << QStringLiteral("/lab/seriestsv") << ResultsFormat::Csv;
        // Only the last extension decides.
        QTest::newRow(".tsv before another extension")
            << QStringLiteral("/lab/series.tsv.csv") << ResultsFormat::Csv;
        // The dot must be looked for in the file's name, not in the folders before it.
        QTest::newRow("a folder named .tsv")
            << QStringLiteral("/lab.tsv/series") << ResultsFormat::Csv;
        // An empty path is no failure; it falls to CSV like any other name without the extension.
        QTest::newRow("empty") << QString() << ResultsFormat::Csv;
    }
    void formatFollowsTheFileName() {
        QFETCH(QString, path);
        QTEST(resultsFormatForFile(path), "format");
    }
};

QTEST_APPLESS_MAIN(TestResultsFormat)
#include "test_results_format.moc"
