// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/TimingCheckReport.h"

#include <QTest>

#include <functional>

namespace {

using Status = TimingCheckLine::Status;

// The count comes last here but first in TimingSpread, so calls read median, p95, maximum:
// spreadOf(0.5, 1.0, 1.1) builds {200, 0.5, 1.0, 1.1}. The default of 200 shows up in the report
// as "(200 ticks)", which reportText() looks for.
TimingSpread spreadOf(double median, double p95, double maximum, int n = 200) {
    return {n, median, p95, maximum};
}

// A computer with nothing to say against it.
TimingCheckFigures sound() {
    // Fields not assigned below, such as onWindows, lateWakeUps, rowSyncProblem and a screen's
    // frameIntervalMs, keep what TimingCheckFigures gives them. Each assigned value has to stay
    // within its limit, since rules() expects the lines a row does not name to be sound.
    TimingCheckFigures f;
    // In microseconds, while the report speaks of milliseconds: 0.02 here is 0.00002 ms, far below
    // the 0.001 ms of the tables' last digit.
    f.clockStepUs = 0.02;
    f.timerLatenessMs = spreadOf(0.5, 1.0, 1.1);
    f.wakeUpMs = spreadOf(0.05, 0.07, 0.5, 800);
    // The screen has to exist before screens[0] is written below.
    f.screens.resize(1);
    f.screens[0].name = QStringLiteral("DP-1");
    f.screens[0].refreshRateHz = 60.0;
    f.screens[0].paintMs = spreadOf(0.5, 0.6, 1.3, 20);
    f.screens[0].framesReported = true;
    f.screens[0].frameSource = QStringLiteral("the X server's Present extension");
    // By position: frames, discarded, intervals, mean interval, SD and farthest deviation, the
    // last three in ms. 180 frames in an unbroken row give 179 intervals, so the first and third
    // numbers have to change together.
    f.screens[0].frameReports = {180, 0, 179, 16.667, 0.02, 0.08};
    f.priority = QStringLiteral("real-time (FIFO 5)");
    f.cpu = {CpuFrequencyPolicy::Kind::Performance, QStringLiteral("performance")};
    f.sessionType = QStringLiteral("X11");
    f.resultsFolder = QStringLiteral("/home/ann/results");
    f.rowSyncMs = spreadOf(0.6, 0.7, 0.7, 20);
    return f;
}

// Finds a line by its exact title, screen suffix included; the first match wins. The pointer leads
// into the caller's vector and is valid only while that vector lives unchanged.
const TimingCheckLine *lineTitled(const std::vector<TimingCheckLine> &lines, const QString &title) {
    // Taken by reference because its address is returned; a copy would be gone by then.
    for (const TimingCheckLine &line : lines)
        if (line.title == title)
            return &line;
    // Callers check for null with QVERIFY2 before they read the line, so a renamed title fails
    // with its name instead of crashing.
    return nullptr;
}

using Change = std::function<void(TimingCheckFigures &)>;

} // namespace

// Makes Change known to Qt's meta-type system, so that a test table can store it and QFETCH can
// take it out again. The macro specializes a Qt template and therefore stands outside the unnamed
// namespace.
Q_DECLARE_METATYPE(Change)

class TestTimingCheckReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each rule on its own: one figure changed from a sound computer's gives that line its status
    // and leaves every other line sound; only a problem fails the check. The limits themselves
    // are sound.
    void rules_data() {
        // The values streamed into a row must follow these columns in order and type. The status
        // travels as an int, and rules() compares it as one.
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said"); // part of what the line says

        // The Change parameter turns each lambda into the column's type; streamed directly, a
        // lambda would have a type of its own that does not match the column.
        const auto row = [](const char *name, Change change, const char *line, Status status,
                            const char *said) {
            QTest::newRow(name) << change << QString::fromUtf8(line) << int(status)
                                << QString::fromUtf8(said);
        };
        const Change nothing = [](TimingCheckFigures &) {};
        row("a sound computer", nothing, "20 ms timer", Status::Sound, "on time");

        // 1 us is 0.001 ms, exactly the last digit shown, and still counts as sound: the limit is
        // inclusive.
        row(
            "clock step at the table's digit", [](auto &f) { f.clockStepUs = 1.0; }, "Clock",
            Status::Sound, "finer than the tables' last digit");
        // 15 us / 1000 = 0.015 ms, which is coarser than the last digit but still good enough for
        // whole milliseconds, hence a note.
        row(
            "clock coarser than the table", [](auto &f) { f.clockStepUs = 15.0; }, "Clock",
            Status::Note, "hold to 0.015 ms");
        // 15600 us is 15.6 ms, an error of the size of the times themselves, so the check has to
        // fail.
        row(
            "clock too coarse for milliseconds", [](auto &f) { f.clockStepUs = 15600.0; }, "Clock",
            Status::Problem, "off by up to 15.6 ms");

        // p95 at 2 ms and maximum at 10 ms together: both limits are inclusive.
        row(
            "ticks at the limits", [](auto &f) { f.timerLatenessMs = spreadOf(0.5, 2.0, 10.0); },
            "20 ms timer", Status::Sound, "on time");
        // Breaks the maximum alone: p95 stays at 1 ms, within its 2 ms.
        row(
            "a tick too late", [](auto &f) { f.timerLatenessMs = spreadOf(0.5, 1.0, 34.0); },
            "20 ms timer", Status::Problem, "up to 34 ms");
        // Breaks p95 alone: 4.7 ms is past 2 ms while the maximum of 4.8 ms is within 10 ms. The
        // text still quotes the maximum.
        row(
            "ticks late throughout", [](auto &f) { f.timerLatenessMs = spreadOf(1.5, 4.7, 4.8); },
            "20 ms timer", Status::Problem, "up to 4.8 ms");
        // An empty spread means nothing was measured, and that must not pass as zero lateness.
        row(
            "no tick at all", [](auto &f) { f.timerLatenessMs = {}; }, "20 ms timer",
            Status::Problem, "no tick");

        // The slash in the expected text is the separator rules() puts between a line's figures
        // and its meaning, so one string checks the end of the first and the start of the second.
        row(
            "wake-ups at the limit", [](auto &f) { f.wakeUpMs = spreadOf(0.1, 0.2, 2.0, 116); },
            "Wake-up of the window's thread", Status::Sound,
            "0 of 116 waited longer than 2 ms / a button press is read within 2 ms");
        row(
            "one wake-up late",
            [](auto &f) {
                // One wait past 2 ms is enough for a problem; p95 at 0.15 ms does not excuse it.
                f.wakeUpMs = spreadOf(0.1, 0.15, 3.8, 116);
                // The count is a figure of its own, as a spread keeps no single waits to count. It
                // has to be set along with the maximum for the text to read "1 of 116".
                f.lateWakeUps = 1;
            },
            "Wake-up of the window's thread", Status::Problem,
            "1 of 116 waited longer than 2 ms / button presses would wait up to 3.8 ms now and "
            "then");

        // p95 at 10 ms and maximum at 20 ms, both exactly at their limits. The 2 ms in the text is
        // the median.
        row(
            "paints at the limits",
            [](auto &f) { f.screens[0].paintMs = spreadOf(2.0, 10.0, 20.0, 20); },
            "Paint to display on DP-1", Status::Sound,
            "handed to the display 2 ms after its onset");
        // Only the maximum is past its limit: 25 ms against 20 ms.
        row(
            "a slow paint", [](auto &f) { f.screens[0].paintMs = spreadOf(2.0, 3.0, 25.0, 20); },
            "Paint to display on DP-1", Status::Problem, "up to 25 ms to be handed to the display");
        // With no screen there is no name to add, so the title is the bare "Paint to display". The
        // line must still appear, or a computer without a screen would pass.
        row(
            "no screen", [](auto &f) { f.screens.clear(); }, "Paint to display", Status::Problem,
            "not be shown");

        // A rate of 0 stands for "not reported" and must be caught before a frame's length is
        // derived from it by division.
        row(
            "refresh rate not reported", [](auto &f) { f.screens[0].refreshRateHz = 0.0; },
            "Refresh rate on DP-1", Status::Note, "photodiode");
        // 60 Hz means a frame every 1000 / 60 = 16.667 ms; the measured 16.9 ms is about 1.4 %
        // longer and still counts as keeping the rate.
        row(
            "frames that keep the rate", [](auto &f) { f.screens[0].frameIntervalMs = 16.9; },
            "Refresh rate on DP-1", Status::Sound, "a frame every 16.9 ms measured");
        // 33.3 ms is about two frames at 60 Hz, as if every second one were missed.
        row(
            "frames that do not keep the rate",
            [](auto &f) { f.screens[0].frameIntervalMs = 33.3; }, "Refresh rate on DP-1",
            Status::Note, "do not keep the reported rate");
        // 1000 / 30 = 33.333 ms. The frame reports still say 16.667 ms, and their line is expected
        // to stay sound: it is not held against the reported rate.
        row(
            "a slow display", [](auto &f) { f.screens[0].refreshRateHz = 30.0; },
            "Refresh rate on DP-1", Status::Note, "33.333 ms");

        row("frames reported steadily", nothing, "Frame reports on DP-1", Status::Sound,
            "reported: a frame every 16.667 ms, SD 0.02 ms, the farthest 0.08 ms from the mean "
            "(179 intervals between successive frames) / by the X server's Present extension. "
            "Each row's presentation_delay_ms");
        row(
            "frames not reported",
            [](auto &f) {
                // With this false, frameSource no longer names who reports the frames but gives
                // the reason why nobody does; the line's meaning opens with it.
                f.screens[0].framesReported = false;
                f.screens[0].frameSource = QStringLiteral("a compositing window manager shows "
                                                          "the window on frames of its own");
            },
            "Frame reports on DP-1", Status::Note,
            "not reported / a compositing window manager shows the window on frames of its own. "
            "Visual times count from the circle's onset");
        // The mean and SD stay as they were, so the farthest deviation alone has to bring the
        // note.
        row(
            "frames reported unsteadily",
            [](auto &f) { f.screens[0].frameReports.maxDeviationMs = 2.5; },
            "Frame reports on DP-1", Status::Note, "the farthest 2.5 ms from the mean");
        // Discarded frames are counted apart from the shown ones, so the total is 180 + 1 = 181.
        row(
            "a frame discarded", [](auto &f) { f.screens[0].frameReports.discarded = 1; },
            "Frame reports on DP-1", Status::Note, "1 of 181 frames discarded");
        // framesReported stays true while all counts are 0: the display can report, yet nothing
        // arrived. This needs words of its own, as there is no interval to quote.
        row(
            "reported, but no frame came", [](auto &f) { f.screens[0].frameReports = {}; },
            "Frame reports on DP-1", Status::Note,
            "reported, but no frame came while the check asked");
        // 90 frames but no interval: without two successive frames there is no mean, and the zeros
        // must not be printed as one.
        row(
            "frames never two in a row",
            [](auto &f) { f.screens[0].frameReports = {90, 0, 0, 0.0, 0.0, 0.0}; },
            "Frame reports on DP-1", Status::Note, "reported: 90 frames, never two in a row");

        row(
            "nice value only", [](auto &f) { f.priority = QStringLiteral("nice -10"); }, "Priority",
            Status::Note, "rtprio 5");
        row(
            "normal on Windows",
            [](auto &f) {
                // Chooses the advice: the same kind of note names a Windows setting here and
                // rtprio on Linux.
                f.onWindows = true;
                f.priority = QStringLiteral("normal");
            },
            "Priority", Status::Note, "Increase scheduling priority");
        // onWindows is left alone here, so the priority's text by itself has to make the line
        // sound.
        row(
            "Windows' high class",
            [](auto &f) { f.priority = QStringLiteral("high priority class"); }, "Priority",
            Status::Sound, "above");

        row(
            "adaptive frequency",
            [](auto &f) {
                f.cpu = {CpuFrequencyPolicy::Kind::Adaptive, QStringLiteral("schedutil")};
            },
            "CPU frequency", Status::Note, "cpupower frequency-set -g performance");
        row(
            "power saving on Windows",
            [](auto &f) {
                // The power plan is the Windows counterpart of the cpupower command expected in
                // the row for Linux.
                f.onWindows = true;
                f.cpu = {CpuFrequencyPolicy::Kind::PowerSaving, QStringLiteral("Power saver")};
            },
            "CPU frequency", Status::Note, "High performance");
        // A default CpuFrequencyPolicy stands for a system that does not tell; that is a note, not
        // a pass.
        row(
            "frequency not known", [](auto &f) { f.cpu = {}; }, "CPU frequency", Status::Note,
            "does not tell");

        row(
            "XWayland", [](auto &f) { f.sessionType = QStringLiteral("XWayland (gnome-shell)"); },
            "Session", Status::Note, "qt6-wayland");

        // A slow save earns only a note, even at 900 ms.
        row(
            "a slow share", [](auto &f) { f.rowSyncMs = spreadOf(140.0, 300.0, 900.0, 20); },
            "Results folder", Status::Note, "network share");
        // The good rowSyncMs of sound() is still in place, so the problem text has to take
        // precedence over the times.
        row(
            "a folder rows cannot be saved in",
            [](auto &f) { f.rowSyncProblem = QStringLiteral("No space left on device"); },
            "Results folder", Status::Problem, "cannot be saved there: No space left on device");
    }
    // Each row starts from a new sound() and applies its one change, so rows cannot influence each
    // other and may be added in any order.
    void rules() {
        QFETCH(Change, change);
        QFETCH(QString, line);
        QFETCH(int, status);
        QFETCH(QString, said);
        TimingCheckFigures figures = sound();
        change(figures);
        const std::vector<TimingCheckLine> lines = judgeTimingCheck(figures);

        const TimingCheckLine *judged = lineTitled(lines, line);
        // QVERIFY2 leaves the function on failure, which keeps the reads of judged below from
        // following a null pointer.
        QVERIFY2(judged, qPrintable(line));
        QCOMPARE(int(judged->status), status);
        // Joined so that the expected text may lie in either part or run across both; the same
        // string is printed on failure.
        QVERIFY2((judged->figures + QStringLiteral(" / ") + judged->meaning).contains(said),
                 qPrintable(judged->figures + QStringLiteral(" / ") + judged->meaning));
        // The judged line is told apart by address. CPU frequency and Priority are left out of the
        // comparison, so a change in their status shows only in rows that name them.
        for (const TimingCheckLine &other : lines)
            if (&other != judged && other.title != QStringLiteral("CPU frequency") &&
                other.title != QStringLiteral("Priority"))
                QVERIFY2(other.status == Status::Sound, qPrintable(other.title));
        // Sound and Note both pass; a note must never fail the check.
        QCOMPARE(timingCheckPassed(lines), status != int(Status::Problem));
    }

    // Each screen has its own lines, with its own figures; screens of one name (separate X
    // screens) are told apart by their place.
    void twoScreens_data() {
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("firstOn");
        QTest::addColumn<QString>("secondOn");
        QTest::newRow("two monitors") << "HDMI-1"
                                      << " on DP-1"
                                      << " on HDMI-1";
        // The number is added to both screens, the first included, and only when names repeat: the
        // row above expects plain names.
        QTest::newRow("two X screens of one name") << "DP-1"
                                                   << " on DP-1 #1"
                                                   << " on DP-1 #2";
    }
    void twoScreens() {
        QFETCH(QString, second);
        QFETCH(QString, firstOn);
        QFETCH(QString, secondOn);
        TimingCheckFigures figures = sound();
        // Copied first and changed afterwards, so the second screen differs only in its name and
        // its frame reports.
        figures.screens.push_back(figures.screens[0]);
        figures.screens[1].name = second;
        figures.screens[1].framesReported = false;
        figures.screens[1].frameSource = QStringLiteral("why not");
        const std::vector<TimingCheckLine> lines = judgeTimingCheck(figures);
        // Three titles for two screens, six lookups. They also guarantee that the two pointers
        // fetched below are not null.
        for (const char *title : {"Paint to display", "Refresh rate", "Frame reports"})
            for (const QString &on : {firstOn, secondOn})
                QVERIFY2(lineTitled(lines, QLatin1String(title) + on),
                         qPrintable(QLatin1String(title) + on));
        const TimingCheckLine *first = lineTitled(lines, QStringLiteral("Frame reports") + firstOn);
        const TimingCheckLine *other =
            lineTitled(lines, QStringLiteral("Frame reports") + secondOn);
        QCOMPARE(int(first->status), int(Status::Sound));
        QVERIFY2(first->figures.contains(QStringLiteral("16.667 ms")), qPrintable(first->figures));
        QCOMPARE(int(other->status), int(Status::Note));
        // The copied frameReports still hold 16.667 ms. An exact comparison shows that these
        // figures are dropped once frames are not reported.
        QCOMPARE(other->figures, QStringLiteral("not reported"));
        QVERIFY2(other->meaning.startsWith(QStringLiteral("why not. ")),
                 qPrintable(other->meaning));
        QVERIFY(timingCheckPassed(lines));
    }

    // Frames asked for one after another: the intervals between those the display counts one
    // apart, a frame the asker missed leaving a gap that counts for nothing, a discarded one
    // counted as such.
    void frameTiming_data() {
        QTest::addColumn<QList<int>>("frames");  // the display's count of each report
        QTest::addColumn<QList<double>>("atMs"); // when it was shown
        QTest::addColumn<QList<bool>>("shown");
        QTest::addColumn<QList<double>>(
            "expected"); // frames, discarded, intervals, mean, SD, max off
        // Four frames 16 ms apart: three intervals, mean 16, no spread.
        QTest::newRow("steady") << QList<int>{10, 11, 12, 13} << QList<double>{0, 16, 32, 48}
                                << QList<bool>{true, true, true, true}
                                << QList<double>{4, 0, 3, 16, 0, 0};
        // Intervals of 15 and 17 ms: mean 16, SD sqrt((1 + 1) / (2 - 1)) = 1.414, so the divisor
        // is n - 1; each is 1 ms off the mean.
        QTest::newRow("unsteady") << QList<int>{10, 11, 12} << QList<double>{0, 15, 32}
                                  << QList<bool>{true, true, true}
                                  << QList<double>{3, 0, 2, 16, 1.4142135623730951, 1};
        // From 11 to 13 is not one apart, so those 32 ms are left out. 16 and 17 ms remain: mean
        // 16.5, SD sqrt(0.5) = 0.707, farthest 0.5.
        QTest::newRow("a frame missed by the asker")
            << QList<int>{10, 11, 13, 14} << QList<double>{0, 16, 48, 65}
            << QList<bool>{true, true, true, true}
            << QList<double>{4, 0, 2, 16.5, 0.7071067811865476, 0.5};
        // Frame 12 was never shown, which leaves 10 to 11 as the only pair one apart. A single
        // interval has an SD of 0, not a division by zero.
        QTest::newRow("a frame discarded")
            << QList<int>{10, 11, 12, 13} << QList<double>{0, 16, 32, 48}
            << QList<bool>{true, true, false, true} << QList<double>{3, 1, 1, 16, 0, 0};
        QTest::newRow("one frame") << QList<int>{10} << QList<double>{0} << QList<bool>{true}
                                   << QList<double>{1, 0, 0, 0, 0, 0};
        QTest::newRow("none") << QList<int>{} << QList<double>{} << QList<bool>{}
                              << QList<double>{0, 0, 0, 0, 0, 0};
    }
    void frameTiming() {
        QFETCH(QList<int>, frames);
        QFETCH(QList<double>, atMs);
        QFETCH(QList<bool>, shown);
        QFETCH(QList<double>, expected);
        std::vector<FrameReport> reports;
        // Milliseconds become nanoseconds on top of 5 s, so 16 ms is 5'016'000'000 ns. Only
        // differences may matter, and a start other than zero would expose code that uses the
        // absolute time.
        for (qsizetype i = 0; i < frames.size(); ++i)
            reports.push_back(
                {std::uint32_t(i), std::uint64_t(frames[i]),
                 std::chrono::nanoseconds(std::int64_t(atMs[i] * 1e6) + 5'000'000'000), shown[i]});
        const FrameReportTiming t = frameReportTiming(reports);
        QCOMPARE(t.frames, int(expected[0]));
        QCOMPARE(t.discarded, int(expected[1]));
        QCOMPARE(t.intervals, int(expected[2]));
        QCOMPARE(t.intervalMs, expected[3]);
        QCOMPARE(t.sdMs, expected[4]);
        QCOMPARE(t.maxDeviationMs, expected[5]);
    }

    // The words claim what was measured and no more: the paint is timed until it is handed to
    // the display, not until it is seen, and a fine clock makes no digit of a time real.
    void claimsNoMoreThanMeasured_data() {
        // Here the column holds a phrase the report must not contain, the reverse of the "said"
        // column in rules_data().
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("claim");
        // Wrapped in Change by hand, as these rows do not go through the row() helper that
        // converts lambdas.
        QTest::newRow("a sound paint")
            << Change([](TimingCheckFigures &) {}) << "reaches the display";
        QTest::newRow("a slow paint")
            << Change([](auto &f) { f.screens[0].paintMs = spreadOf(2.0, 3.0, 25.0, 20); })
            << "to reach the display";
        QTest::newRow("a fine clock")
            << Change([](auto &f) { f.clockStepUs = 0.02; }) << "every digit recorded is real";
        QTest::newRow("a clock at the table's digit")
            << Change([](auto &f) { f.clockStepUs = 1.0; }) << "every digit recorded is real";
    }
    void claimsNoMoreThanMeasured() {
        QFETCH(Change, change);
        QFETCH(QString, claim);
        TimingCheckFigures figures = sound();
        change(figures);
        // The whole report is searched, so a claim is caught in whichever line it turns up.
        const QString text = timingCheckText(judgeTimingCheck(figures), QStringLiteral("Heading"));
        QVERIFY2(!text.contains(claim), qPrintable(text));
    }

    // The report names every line with its status and says the result first; the advice on
    // priority follows the timer's problem when real-time was not obtained.
    void reportText() {
        TimingCheckFigures figures = sound();
        QString text = timingCheckText(judgeTimingCheck(figures), QStringLiteral("Heading"));
        QVERIFY(text.startsWith(QStringLiteral("Heading\n\nResult: sound.")));
        // Trailing zeros are dropped: 1.0 prints as "1". The status tag is padded to ten
        // characters, the width of "[PROBLEM] ", so the titles line up.
        QVERIFY(text.contains(QStringLiteral(u"[ok]      20 ms timer: late by median 0.5 \u00B7 "
                                             u"p95 1 \u00B7 max 1.1 ms (200 ticks)")));

        figures.priority = QStringLiteral("normal");
        // Both p95 and maximum are past their limits, but they belong to one line and count as one
        // problem.
        figures.timerLatenessMs = spreadOf(1.0, 4.7, 12.0);
        figures.wakeUpMs = spreadOf(0.5, 2.0, 4.0);
        figures.lateWakeUps = 12;
        text = timingCheckText(judgeTimingCheck(figures), QStringLiteral("Heading"));
        // The timer and the wake-ups make two; the priority's note is not counted.
        QVERIFY(text.contains(QStringLiteral("Result: 2 problems (marked PROBLEM)")));
        QVERIFY(text.contains(QStringLiteral("[PROBLEM] 20 ms timer")));
        QVERIFY(text.contains(QStringLiteral("[PROBLEM] Wake-up of the window's thread")));
        QVERIFY(text.contains(QStringLiteral("[note]    Priority: normal")));
        QVERIFY(text.contains(QStringLiteral("Close other programs; allow real-time priority")));
        QVERIFY(text.endsWith(QLatin1Char('\n')));
    }
};

// Runs with a QCoreApplication and needs no display. The .moc include below is required because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTimingCheckReport)
#include "test_timing_check_report.moc"
