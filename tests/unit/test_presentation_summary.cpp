// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/PresentationSummary.h"

#include <QTest>

#include <limits>

using Rows = QList<RecordedMeasurement>;
// The alias gives the macro a single name for the list type, so that a whole series can be one
// cell of the test table.
Q_DECLARE_METATYPE(Rows)

namespace {

// At 60 Hz, frame n is presented n * 16.667 ms after the series start.
constexpr double frameMs = 16.667;

// A trial whose circle was painted paintMs after its onset and shown delayMs after it, on frame
// `frame`, presented at presentedMs from the series' start.
RecordedMeasurement shown(std::uint64_t frame, double delayMs, double paintMs,
                          double presentedMs = -1) {
    // A negative time means none was given, and the frame number then sets it: frame 100 is
    // presented at 1666.7 ms. The row with the jump passes 280 * 20 = 5600 ms instead, so its pair
    // with frame 220 gives (5600 - 3666.74) / 60 = 32.2 ms a frame.
    if (presentedMs < 0)
        presentedMs = static_cast<double>(frame) * frameMs;
    RecordedMeasurement row;
    // The onset is worked back so that onset plus delay lands on presentedMs: frame 100 with a
    // delay of 10 ms has its onset at 1.6567 s. Changing the delay alone therefore does not move
    // the frame.
    row.onsetSeconds = (presentedMs - delayMs) / 1000.0;
    row.paintMs = paintMs;
    row.presentationDelayMs = delayMs;
    // The response is taken to come 300 ms after the onset, so a delay of 10 ms leaves 290 ms
    // counted from the frame.
    row.stimulusPresentedMs = 300.0 - delayMs;
    row.frameOutcome = FrameOutcome::shown;
    row.presentedFrame = frame;
    return row;
}

// The paint is timed but there is no delay and no frame. Such a row counts as a trial and under
// its outcome, but adds nothing to the delays, the interval or the late count.
RecordedMeasurement without(FrameOutcome outcome) {
    RecordedMeasurement row;
    row.paintMs = 2.0;
    row.frameOutcome = outcome;
    return row;
}

// NaN stands for a paint that was not timed.
const double noPaint = std::numeric_limits<double>::quiet_NaN();
// The verdict is one sentence, while the page shows the same words as two lines, split after the
// colon and with a capital at the start.
const QString noReports = QStringLiteral("the display system does not report when frames are "
                                         "shown: visual times include up to one frame");

} // namespace

// The rows go through summarizePresentation once, and the page's lines and the sidecar's verdict
// are both made from that one summary, so the two cannot be tested against different counts.
class TestPresentationSummary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The series' frames from its rows: the interval from the frames' own count, the delays'
    // spread, the late ones among those that can be judged, and what is missing, in the Data
    // page's lines and the verdict the sidecar takes.
    void summary_data() {
        // One row checks both outputs: the lines for the page and the single string for the
        // sidecar.
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("verdict");
        // The figures come as UTF-16 literals because of the middle dot between them, U+00B7.
        // These two helpers hold the fixed start of each line, so a row shows only its numbers.
        const auto spread = [](const char16_t *figures) {
            return QStringLiteral("Presentation delay (ms): ") + QString::fromUtf16(figures);
        };
        const auto frames = [](const char16_t *figures) {
            return QStringLiteral("Frame interval ") + QString::fromUtf16(figures);
        };
        const QString every = QStringLiteral("the display system reported the frame of every "
                                             "trial");

        // Without rows there is nothing to say on the page, but the sidecar still gets "n/a" in
        // place of an empty text.
        QTest::newRow("no rows") << Rows{} << QStringList{} << QStringLiteral("n/a");
        QTest::newRow("nothing reported")
            << Rows{without(FrameOutcome::notTold), without(FrameOutcome::notTold)}
            << QStringList{QStringLiteral("The display system does not report when frames are "
                                          "shown:"),
                           QStringLiteral("visual times include up to one frame")}
            << noReports;
        // Late: more than a frame after the paint was handed over (2 + 16.667 ms).
        QTest::newRow("every frame reported, one late")
            << Rows{shown(100, 10, 2), shown(160, 18.7, 2), shown(220, 18.6, 2)}
            << QStringList{spread(u"median 18.6 \u00B7 p95 18.7 \u00B7 max 18.7"),
                           frames(u"16.667 ms \u00B7 late 1 of 3")}
            << every;
        // The delay of 30 ms still counts in the spread, where the median of 5 and 30 is 17.5. It
        // cannot be called late without its paint time, so only the second trial is judged, and 5
        // ms is below its limit of 2 + 16.667.
        QTest::newRow("a paint not timed is not judged")
            << Rows{shown(100, 30, noPaint), shown(160, 5, 2)}
            << QStringList{spread(u"median 17.5 \u00B7 p95 30 \u00B7 max 30"),
                           frames(u"16.667 ms \u00B7 late 0 of 1")}
            << every;
        // A pair across a jump of the count gives a wrong interval; the median outvotes it.
        QTest::newRow("a count that jumps is outvoted")
            << Rows{shown(100, 5, 2), shown(160, 5, 2), shown(220, 5, 2),
                    shown(280, 5, 2, 280 * 20.0)}
            << QStringList{spread(u"median 5 \u00B7 p95 5 \u00B7 max 5"),
                           frames(u"16.667 ms \u00B7 late 0 of 4")}
            << every;
        // Another display's count, or one started again: that pair tells nothing.
        QTest::newRow("a count that goes back is left out")
            << Rows{shown(100, 5, 2), shown(40, 5, 2, 160 * frameMs),
                    shown(100, 5, 2, 220 * frameMs)}
            << QStringList{spread(u"median 5 \u00B7 p95 5 \u00B7 max 5"),
                           frames(u"16.667 ms \u00B7 late 0 of 3")}
            << every;
        // An interval needs two frames. Without one there is no limit for late, so even 40 ms is
        // not judged, and the dash keeps "unknown" apart from a count of 0.
        QTest::newRow("one frame: no interval, nothing judged late")
            << Rows{shown(100, 40, 2)}
            << QStringList{spread(u"median 40 \u00B7 p95 40 \u00B7 max 40"),
                           frames(u"- ms \u00B7 late -")}
            << every;
        // The interval comes from frames 100 and 220, 120 counts apart, so the unreported trials
        // between them do not disturb it. The causes are listed in a fixed order, not in that of
        // the rows: the other clock comes before the one not reported.
        QTest::newRow("some frames missing, said how many of how many")
            << Rows{shown(100, 5, 2),
                    without(FrameOutcome::discarded),
                    shown(220, 7, 2),
                    without(FrameOutcome::notTold),
                    without(FrameOutcome::otherClock),
                    without(FrameOutcome::discarded)}
            << QStringList{spread(u"median 6 \u00B7 p95 7 \u00B7 max 7"),
                           frames(u"16.667 ms \u00B7 late 0 of 2"),
                           QStringLiteral("The display system reported the frames of 2 of 6 "
                                          "trials (2 discarded, 1 on another clock, 1 not "
                                          "reported):"),
                           QStringLiteral("the others' visual times include up to one frame")}
            << QStringLiteral("the display system reported the frames of 2 of 6 trials (2 "
                              "discarded, 1 on another clock, 1 not reported): the others' visual "
                              "times include up to one frame");
        // A discarded frame is still a report, so the text for a system that reports nothing must
        // not appear. There are no delays to give, hence no figure lines, and causes that count 0
        // are left out.
        QTest::newRow("only discarded frames: reported, none shown")
            << Rows{without(FrameOutcome::discarded)}
            << QStringList{QStringLiteral("The display system reported the frames of 0 of 1 "
                                          "trials (1 discarded):"),
                           QStringLiteral("the others' visual times include up to one frame")}
            << QStringLiteral("the display system reported the frames of 0 of 1 trials (1 "
                              "discarded): the others' visual times include up to one frame");
    }
    void summary() {
        QFETCH(Rows, rows);
        const PresentationSummary summary = summarizePresentation(rows);
        // The decimal separator is passed in, so the expected lines hold whatever the locale of
        // the machine.
        QTEST(presentationLines(summary, QStringLiteral(".")), "lines");
        QTEST(presentationVerdict(summary), "verdict");
        // Each trial falls under exactly one of the four outcomes; one counted twice or not at all
        // breaks this sum.
        QCOMPARE(summary.trials,
                 summary.shown + summary.discarded + summary.otherClock + summary.notTold);
    }

    // The counts and figures the sidecar writes, and the system's decimal separator on the page.
    void countsAndFigures() {
        // The two shown frames are 61 counts apart, and the other three outcomes occur once each,
        // so the counts can be told from one another by position in the sum.
        const PresentationSummary summary = summarizePresentation(
            {shown(100, 5.25, 2), without(FrameOutcome::discarded), shown(161, 20, 2),
             without(FrameOutcome::notTold), without(FrameOutcome::otherClock)});
        QCOMPARE(summary.trials, 5);
        QCOMPARE(summary.shown, 2);
        QCOMPARE(summary.discarded, 1);
        QCOMPARE(summary.otherClock, 1);
        QCOMPARE(summary.notTold, 1);
        // An optional is compared with ==, without the tolerance QCOMPARE has for plain doubles,
        // so the interval has to be exactly 16.667.
        QCOMPARE(summary.frameIntervalMs, std::optional<double>(16.667));
        QCOMPARE(summary.delayMs.n, 2);
        QCOMPARE(summary.delayMs.maximum, 20.0);
        QCOMPARE(summary.judged, 2);
        // The limit is the paint plus one frame, 2 + 16.667 = 18.667 ms: 20 is late, 5.25 is not.
        QCOMPARE(summary.late, 1);
        // Only the two lines with figures are compared; those about missing frames follow them.
        // The median of 5.25 and 20 is 12.625, written with the comma, and the whole number 20
        // gets no decimals.
        QCOMPARE(presentationLines(summary, QStringLiteral(",")).mid(0, 2),
                 (QStringList{QStringLiteral(u"Presentation delay (ms): median 12,625 \u00B7 p95 "
                                             u"20 \u00B7 max 20"),
                              QStringLiteral(u"Frame interval 16,667 ms \u00B7 late 1 of 2")}));
    }
};

QTEST_GUILESS_MAIN(TestPresentationSummary)
#include "test_presentation_summary.moc"
