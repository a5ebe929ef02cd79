// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "experiment/DelayDraw.h"
#include "experiment/InstructionTexts.h"
#include "experiment/PresentedFrame.h"
#include "experiment/SeriesSettings.h"
#include "experiment/StateRecord.h"
#include "experiment/TrialEngine.h"
#include "experiment/TrialView.h"
#include "platform/PreciseTimerSchedule.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <utility>

using namespace std::chrono_literals;

namespace {

// A clock that moves only when the test says so. A test can also give the code after the next
// reading some time to take: the clock moves on by it once that reading is taken.
class TestClock final : public Clock {
public:
    std::chrono::nanoseconds now() const override {
        const std::chrono::nanoseconds reading = m_now;
        m_now += std::exchange(m_workAfterNextReading, 0ns);
        return reading;
    }
    void advance(std::chrono::nanoseconds by) { m_now += by; }
    void set(std::chrono::nanoseconds at) { m_now = at; }
    void workAfterNextReading(std::chrono::nanoseconds takes) { m_workAfterNextReading = takes; }
    bool isSteadyClock() const override { return steady; }

    bool steady = true;

private:
    mutable std::chrono::nanoseconds m_now{std::chrono::hours(1)};
    mutable std::chrono::nanoseconds m_workAfterNextReading{0};
};

struct Row {
    QString number, visual, second;
    bool operator==(const Row &) const = default;
};

class FakeView final : public TrialView {
public:
    bool isArmed() const override { return armed; }
    void setArmed(bool on) override { armed = on; }
    void setStimulusVisible(bool visible) override { circleVisible = visible; }
    void setInstructions(const QString &text) override { caption = text; }
    void repaintInstructions() override { ++repaints; }
    void processPendingEvents() override {
        // Runs queued input once, as the event loop would.
        if (auto queued = std::exchange(pending, nullptr))
            queued();
    }
    // The table row as the window writes it, and the measurement as it was handed over.
    void writeResultRow(const RecordedMeasurement &m) override {
        rows[m.number] = {QString::number(m.number), m.stimulusText, m.secondButtonText};
        recorded.push_back(m);
    }
    bool askForPresentation(std::uint32_t request) override {
        askedFor.push_back(request);
        return framesReported;
    }
    void awaitPresentation(std::uint32_t request) override { awaited.push_back(request); }
    void seriesCompleted() override { completedAtRow.push_back(recorded.back().number); }
    bool autoViewDataTable() const override { return autoView; }
    void showDataPage() override { dataPageShown = true; }

    bool armed = true;
    bool framesReported = false;
    std::vector<std::uint32_t> askedFor; // each trial's request for its frame
    std::vector<std::uint32_t> awaited;  // the requests rows were held back for
    std::vector<int> completedAtRow;     // the row each completion came after
    bool circleVisible = false;
    QString caption;
    int repaints = 0;
    std::map<int, Row> rows;
    std::vector<RecordedMeasurement> recorded;
    bool autoView = true;
    bool dataPageShown = false;
    std::function<void()> pending;
};

// The settings in force, as the Options page leaves them; a test changes them between the
// engine's reads as a user would.
struct TestSeriesSettings final : SeriesSettings {
    std::int32_t numberOfMeasurements() const override { return number_of_measurements; }
    std::int32_t delayForStimulusShowupStart() const override {
        return delay_for_stimulus_showup_start;
    }
    std::int32_t delayForStimulusShowupEnd() const override {
        return delay_for_stimulus_showup_end;
    }

    std::int32_t number_of_measurements = 30;
    std::int32_t delay_for_stimulus_showup_start = 500;
    std::int32_t delay_for_stimulus_showup_end = 500;
};

// The engine with the state window creation leaves: 30 measurements, armed, row 1 next, the
// series started now. The delay bounds are equal, so every trial's delay is known.
struct Rig {
    explicit Rig(const QString &separator = QStringLiteral("."))
        : engine(settings, view, clock, separator) {
        engine.rewindSeries();
    }

    void press(MouseButton b) { engine.mouseDown(b); }
    void release(MouseButton b) { engine.mouseUp(b); }
    // One timer period later, then its tick; the tick's own work takes the given time after its
    // first reading of the clock (while the delay stopwatch pauses).
    void tick(std::chrono::nanoseconds after = 20ms, std::chrono::nanoseconds work = 0ns) {
        clock.advance(after);
        clock.workAfterNextReading(work);
        engine.timerTick();
        clock.workAfterNextReading(0ns);
    }
    // Left press, ticks until the circle shows, the subject's reaction, right press.
    void trial(std::chrono::nanoseconds visual, std::chrono::nanoseconds second) {
        press(MouseButton::Left);
        while (!state.stimulus_shown)
            tick();
        clock.advance(visual);
        release(MouseButton::Left);
        clock.advance(second);
        press(MouseButton::Right);
    }

    TestClock clock;
    TestSeriesSettings settings;
    FakeView view;
    TrialEngine engine;
    StateRecord &state = engine.state();
};

// Plays a series of steps, one letter each, from the series start. The delay is 500 ms and the
// timer's period 20 ms, so a trial's circle shows 520 ms after its press.
//   t  a recorded trial: circle at 520 ms, release 200 ms later, right press 100 ms after that
//   p  a premature release 100 ms after the press
//   a  a page switch gives up a trial whose circle shows (600 ms in); its release comes after
//   h  the same while the trial waits for its circle (100 ms in)
//   r  a right press at a moment that records nothing
//   q  a release queued behind a left press, then ticks until that trial's circle (520 ms)
//   d  a quick click queued behind the release of a shown circle (600 ms in): its press gives
//      that trial up, its release ends the new one early; the right press records nothing
//   n  "Start new measurement"
//   w  a second passes
void play(Rig &rig, const QString &steps) {
    const auto circle = [&rig] {
        while (!rig.state.stimulus_shown)
            rig.tick();
    };
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 't':
            rig.trial(200ms, 100ms);
            break;
        case 'p':
            rig.press(MouseButton::Left);
            rig.tick(100ms);
            rig.release(MouseButton::Left);
            break;
        case 'a':
        case 'h':
            rig.press(MouseButton::Left);
            rig.tick(step == QLatin1Char('a') ? 600ms : 100ms);
            rig.engine.abandonTrial();
            rig.release(MouseButton::Left);
            break;
        case 'r':
            rig.press(MouseButton::Right);
            break;
        case 'q':
            rig.view.pending = [&rig] { rig.release(MouseButton::Left); };
            rig.press(MouseButton::Left);
            circle();
            break;
        case 'd':
            rig.press(MouseButton::Left);
            rig.tick(600ms);
            rig.view.pending = [&rig] {
                rig.press(MouseButton::Left);
                rig.release(MouseButton::Left);
            };
            rig.release(MouseButton::Left);
            rig.press(MouseButton::Right);
            break;
        case 'n':
            rig.engine.startNewSeries();
            break;
        case 'w':
            rig.clock.advance(1s);
            break;
        default:
            QFAIL(qPrintable(QStringLiteral("no step ") + step));
        }
    }
}

} // namespace

namespace {

// Plays trials with the display's reports of their frames, one letter a step; times count from
// the current trial's onset, and the frame is the one given.
//   L  a left press and ticks until the circle shows
//   p  the circle painted 2 ms after the onset, and its frame asked for
//   f  the frame told: at `frame.at` after the onset, shown or discarded, on its clock
//   o  a frame told for an earlier request
//   F  after the trial's row went on without it, its frame told after all
//   r  the left release, 250 ms after the onset
//   R  the right press, 350 ms after the onset
//   b  the wait for the frame is over
//   n  "Start new measurement"
// Returns, per step, how many rows had been handed to the view after it.
QList<int> playFrames(Rig &rig, const QString &steps, PresentedFrame frame) {
    QList<int> rowsAfter;
    std::chrono::nanoseconds onset{0};
    const auto asked = [&rig] { return rig.view.askedFor.empty() ? 0u : rig.view.askedFor.back(); };
    const auto tell = [&](std::uint32_t request) {
        PresentedFrame told = frame;
        told.request = request;
        told.at = onset + frame.at;
        rig.engine.framePresented(told);
    };
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'L':
            rig.press(MouseButton::Left);
            while (!rig.state.stimulus_shown)
                rig.tick();
            onset = rig.clock.now();
            break;
        case 'p':
            rig.clock.set(onset + 2ms);
            if (rig.engine.takePaintAwaited())
                rig.engine.circlePainted();
            break;
        case 'f':
            tell(asked());
            break;
        case 'o':
            tell(asked() - 1);
            break;
        case 'F':
            tell(asked());
            break;
        case 'r':
            rig.clock.set(onset + 250ms);
            rig.release(MouseButton::Left);
            break;
        case 'R':
            rig.clock.set(onset + 350ms);
            rig.press(MouseButton::Right);
            break;
        case 'b':
            if (!rig.view.awaited.empty())
                rig.engine.presentationWaitOver(rig.view.awaited.back());
            break;
        case 'n':
            rig.engine.startNewSeries();
            break;
        default:
            qFatal("no step %c", step.toLatin1());
        }
        rowsAfter.push_back(int(rig.view.recorded.size()));
    }
    return rowsAfter;
}

QString presentationText(double ms) {
    return std::isnan(ms) ? QStringLiteral("n/a") : QString::number(ms);
}

} // namespace

Q_DECLARE_METATYPE(PresentedFrame)
Q_DECLARE_METATYPE(FrameOutcome)

class TestTrialEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void leftPressDrawsTheDelayFromTheTickCount() {
        Rig rig;
        rig.settings.delay_for_stimulus_showup_start = 1000;
        rig.settings.delay_for_stimulus_showup_end = 10000;
        rig.clock.set(5489ms);
        rig.press(MouseButton::Left);
        QCOMPARE(rig.state.delay_for_stimulus_showup, drawDelay(5489, 1000, 10000));
        QCOMPARE(rig.state.delay_for_stimulus_showup_in_seconds, 8.332);
        QCOMPARE(rig.view.caption, InstructionTexts::leftPressed());
        QVERIFY(rig.state.first_button_clicked);
    }

    void onsetAtTheFirstTickAfterTheDelay() {
        Rig rig;
        rig.press(MouseButton::Left);
        rig.tick(499ms);
        rig.tick(1ms); // exactly the delay: not yet past it
        QVERIFY(!rig.view.circleVisible);
        QVERIFY(!rig.state.stimulus_shown);
        rig.tick(1us);
        QVERIFY(rig.view.circleVisible);
        QVERIFY(rig.state.stimulus_shown);
        QCOMPARE(rig.state.delay_for_stimulus_showup, 0);
        QVERIFY(rig.state.stop_watch_visual.isRunning());

        // Later ticks leave the running visual interval alone.
        rig.tick(40ms);
        QCOMPARE(rig.state.stop_watch_visual.elapsed(), 0.04L);
    }

    void bothBoundsZeroShowAtTheFirstTick() {
        Rig rig;
        rig.settings.delay_for_stimulus_showup_start = 0;
        rig.settings.delay_for_stimulus_showup_end = 0;
        rig.press(MouseButton::Left);
        rig.tick();
        QVERIFY(rig.view.circleVisible);
    }

    void validTrialRecordsTheMeasuredTimes_data() {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("visual");
        QTest::addColumn<QString>("second");
        QTest::newRow("point") << QStringLiteral(".") << QStringLiteral("312.456")
                               << QStringLiteral("198.77");
        QTest::newRow("comma locale")
            << QStringLiteral(",") << QStringLiteral("312,456") << QStringLiteral("198,77");
    }
    void validTrialRecordsTheMeasuredTimes() {
        QFETCH(QString, separator);
        QFETCH(QString, visual);
        QFETCH(QString, second);
        Rig rig(separator);
        rig.trial(312456us, 198770us);

        QCOMPARE(rig.view.rows.size(), std::size_t(1));
        QCOMPARE(rig.view.rows.at(1), (Row{QStringLiteral("1"), visual, second}));
        // The same measurement, as numbers, for keeping it on disk.
        QCOMPARE(rig.view.recorded.size(), std::size_t(1));
        QCOMPARE(rig.view.recorded[0].number, 1);
        QCOMPARE(rig.view.recorded[0].stimulusMs, 312.456);
        QCOMPARE(rig.view.recorded[0].secondButtonMs, 198.77);
        QCOMPARE(rig.view.caption, InstructionTexts::reactionTimes(visual, second));
        QCOMPARE(rig.state.step_data_point, 2);
        QVERIFY(!rig.view.circleVisible);
        QVERIFY(rig.state.second_button_clicked);
        QVERIFY(rig.view.armed);
    }

    void perTrialCaptionHasFourLinesEachWithABlankBeforeItsBreak() {
        const QString caption =
            InstructionTexts::reactionTimes(QStringLiteral("312.456"), QStringLiteral("198.77"));
        QCOMPARE(caption, QStringLiteral("Reaction times are: \r\n312.456 ms (visual stimulus) \r\n"
                                         "198.77 ms (second button) \r\n"
                                         "Press left mouse button for next measurement."));
    }

    void prematureReleaseIsToldAndRecordsNothing() {
        Rig rig;
        rig.press(MouseButton::Left);
        rig.tick(100ms);
        rig.release(MouseButton::Left);
        QCOMPARE(rig.view.caption, InstructionTexts::prematureRelease());
        QVERIFY(!rig.state.first_button_clicked);
        rig.tick(1s); // the abandoned trial never shows its stimulus
        QVERIFY(!rig.view.circleVisible);

        rig.press(MouseButton::Right);
        QVERIFY(rig.view.rows.empty());
        QCOMPARE(rig.view.caption, InstructionTexts::prematureRelease());

        // The next press starts over with a fresh delay.
        rig.trial(250ms, 150ms);
        QCOMPARE(rig.view.rows.at(1),
                 (Row{QStringLiteral("1"), QStringLiteral("250"), QStringLiteral("150")}));
    }

    // A right press at any moment other than after a valid release records nothing and changes
    // nothing: no rows of zeros, no stale visual time.
    void rightPressOutsideItsMomentChangesNothing_data() {
        QTest::addColumn<int>("situation");
        QTest::newRow("at start-up, before any trial") << 0;
        QTest::newRow("while the delay runs") << 1;
        QTest::newRow("while the circle shows, left still held") << 2;
        QTest::newRow("a second time after a recorded trial") << 3;
        QTest::newRow("after a press abandoned a released trial") << 4;
    }
    void rightPressOutsideItsMomentChangesNothing() {
        QFETCH(int, situation);
        Rig rig;
        if (situation >= 1)
            rig.press(MouseButton::Left);
        if (situation >= 2)
            rig.tick(600ms);
        if (situation == 3) {
            rig.clock.advance(100ms);
            rig.release(MouseButton::Left);
            rig.press(MouseButton::Right);
        }
        if (situation == 4) {
            rig.release(MouseButton::Left);
            rig.press(MouseButton::Left);
        }
        const auto rowsBefore = rig.view.rows;
        const QString captionBefore = rig.view.caption;
        const int stepBefore = rig.state.step_data_point;
        const bool circleBefore = rig.view.circleVisible;
        const long double secondBefore = rig.state.stop_watch_2nd_button.elapsed();

        rig.press(MouseButton::Right);

        QCOMPARE(rig.view.rows, rowsBefore);
        QCOMPARE(rig.view.recorded.size(), rowsBefore.size());
        QCOMPARE(rig.view.caption, captionBefore);
        QCOMPARE(rig.state.step_data_point, stepBefore);
        QCOMPARE(rig.view.circleVisible, circleBefore);
        QCOMPARE(rig.state.stop_watch_2nd_button.elapsed(), secondBefore);
    }

    void trialInterruptedByARightPressStillMeasuresItsOwnTimes() {
        Rig rig;
        rig.press(MouseButton::Left);
        rig.tick(600ms);
        rig.clock.advance(100ms);
        rig.press(MouseButton::Right); // too early: ignored
        QVERIFY(rig.view.circleVisible);
        rig.clock.advance(200ms);
        rig.release(MouseButton::Left);
        rig.clock.advance(80ms);
        rig.press(MouseButton::Right);
        QCOMPARE(rig.view.rows.at(1),
                 (Row{QStringLiteral("1"), QStringLiteral("300"), QStringLiteral("80")}));
    }

    void otherButtonsDoNothing_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("down");
        QTest::newRow("right release") << int(MouseButton::Right) << false;
        QTest::newRow("middle press") << int(MouseButton::Middle) << true;
        QTest::newRow("middle release") << int(MouseButton::Middle) << false;
        QTest::newRow("extra 1 press") << int(MouseButton::Extra1) << true;
        QTest::newRow("extra 2 release") << int(MouseButton::Extra2) << false;
        QTest::newRow("unknown button press") << int(MouseButton::Other) << true;
    }
    void otherButtonsDoNothing() {
        QFETCH(int, button);
        QFETCH(bool, down);
        // In the middle of a released trial, where a stray event would do the most harm.
        Rig rig;
        rig.press(MouseButton::Left);
        rig.tick(600ms);
        rig.clock.advance(100ms);
        rig.release(MouseButton::Left);
        const QString caption = rig.view.caption;
        const int repaints = rig.view.repaints;

        rig.clock.advance(50ms);
        down ? rig.press(MouseButton(button)) : rig.release(MouseButton(button));
        QCOMPARE(rig.view.caption, caption);
        QCOMPARE(rig.view.repaints, repaints);
        QVERIFY(rig.state.second_button_awaited);

        rig.clock.advance(50ms);
        rig.press(MouseButton::Right);
        QCOMPARE(rig.view.rows.at(1).second, QStringLiteral("100"));
    }

    void leftPressAfterAReleaseAbandonsThatTrial() {
        Rig rig;
        rig.press(MouseButton::Left);
        rig.tick(600ms);
        rig.release(MouseButton::Left);
        rig.press(MouseButton::Left); // in place of the right press
        QCOMPARE(rig.view.caption, InstructionTexts::leftPressed());
        rig.trial(222ms, 111ms);
        QCOMPARE(rig.view.rows.size(), std::size_t(1));
        QCOMPARE(rig.view.rows.at(1).visual, QStringLiteral("222"));
    }

    void leftPressWhileTheCircleShowsKeepsItVisible() {
        Rig rig;
        rig.press(MouseButton::Left);
        rig.tick(600ms);
        rig.press(MouseButton::Left);
        QVERIFY(rig.view.circleVisible);
        QVERIFY(!rig.state.stimulus_shown);
        QVERIFY(rig.state.first_button_clicked);
    }

    // A right press queued behind a left press runs inside that press's event processing; the
    // press has already given up the released trial, so nothing is recorded.
    void rightPressQueuedBehindALeftPressRecordsNothing() {
        Rig rig;
        rig.press(MouseButton::Left);
        rig.tick(600ms);
        rig.release(MouseButton::Left);
        rig.view.pending = [&rig] { rig.press(MouseButton::Right); };
        rig.press(MouseButton::Left);
        QVERIFY(rig.view.rows.empty());
        QVERIFY(rig.state.first_button_clicked);
    }

    // A release queued behind a left press sees the flags from before it: the trial then waits
    // with the button already up, as the engine's ordering implies.
    void releaseQueuedBehindALeftPressLeavesTheTrialWaiting() {
        Rig rig;
        rig.view.pending = [&rig] { rig.release(MouseButton::Left); };
        rig.press(MouseButton::Left);
        QVERIFY(rig.state.first_button_clicked);
        QVERIFY(rig.view.rows.empty());
    }

    // A left press while the engine still thinks the button held over a shown circle (its
    // release was lost, e.g. to a page switch): the release queued behind the press ends that
    // stale trial inside the press's event processing; the press then begins a new trial, so a
    // right press records no row (before, a row with the stale visual time and 0 ms).
    void releaseQueuedBehindAPressAfterALostReleaseRecordsNothing() {
        Rig rig;
        rig.press(MouseButton::Left);
        rig.tick(600ms);
        rig.clock.advance(300ms);
        rig.view.pending = [&rig] { rig.release(MouseButton::Left); };
        rig.press(MouseButton::Left);
        rig.clock.advance(100ms);
        rig.press(MouseButton::Right);
        QVERIFY(rig.view.rows.empty());
        QVERIFY(rig.state.first_button_clicked);
    }

    // The same with a quick click queued behind the press: its release and a right press both
    // run inside the press's event processing, before the press has set up its own trial. The
    // stale stimulus must not be ended as a valid trial there (a row "1,3000,0" before).
    void quickClicksQueuedBehindAPressAfterALostReleaseRecordNothing() {
        Rig rig;
        rig.press(MouseButton::Left);
        rig.tick(600ms);
        rig.clock.advance(3s);
        rig.view.pending = [&rig] {
            rig.release(MouseButton::Left);
            rig.press(MouseButton::Right);
        };
        rig.press(MouseButton::Left);
        rig.press(MouseButton::Right);
        QVERIFY(rig.view.rows.empty());
        QVERIFY(rig.view.recorded.empty());

        // The press's own trial is measured as usual.
        rig.release(MouseButton::Left); // premature: ends it
        rig.trial(250ms, 120ms);
        QCOMPARE(rig.view.rows.at(1),
                 (Row{QStringLiteral("1"), QStringLiteral("250"), QStringLiteral("120")}));
    }

    // Whatever moment a trial is at, abandoning it leaves nothing that a later release or right
    // press could record, and the next trial is measured from its own press.
    void abandonedTrialRecordsNothing_data() {
        QTest::addColumn<int>("moment");
        QTest::newRow("waiting for the circle") << 0;
        QTest::newRow("circle shown, button held") << 1;
        QTest::newRow("released, right press awaited") << 2;
    }
    void abandonedTrialRecordsNothing() {
        QFETCH(int, moment);
        Rig rig;
        rig.press(MouseButton::Left);
        if (moment >= 1)
            rig.tick(600ms);
        if (moment >= 2)
            rig.release(MouseButton::Left);
        rig.engine.abandonTrial();
        QVERIFY(!rig.view.circleVisible);
        QVERIFY(!rig.state.stop_watch_visual.isRunning());
        QVERIFY(!rig.state.stop_watch_2nd_button.isRunning());

        rig.tick(1s); // no onset for the abandoned trial
        QVERIFY(!rig.view.circleVisible);
        rig.release(MouseButton::Left);
        rig.press(MouseButton::Right);
        QVERIFY(rig.view.rows.empty());
        rig.trial(210ms, 105ms);
        QCOMPARE(rig.view.rows.at(1),
                 (Row{QStringLiteral("1"), QStringLiteral("210"), QStringLiteral("105")}));
    }

    void releaseWithoutAPendingTrialDoesNotRestartTheSecondInterval() {
        Rig rig;
        rig.press(MouseButton::Left);
        rig.tick(600ms);
        rig.clock.advance(300ms);
        rig.release(MouseButton::Left);
        rig.clock.advance(50ms);
        rig.release(MouseButton::Left); // its press never reached us
        rig.clock.advance(100ms);
        rig.press(MouseButton::Right);
        QCOMPARE(rig.view.rows.at(1),
                 (Row{QStringLiteral("1"), QStringLiteral("300"), QStringLiteral("150")}));
    }

    void seriesCompletesAfterN_data() {
        QTest::addColumn<bool>("autoView");
        QTest::newRow("auto view ticked") << true;
        QTest::newRow("auto view unticked") << false;
    }
    void seriesCompletesAfterN() {
        QFETCH(bool, autoView);
        Rig rig;
        rig.view.autoView = autoView;
        rig.settings.number_of_measurements = 3;
        for (int i = 0; i < 3; ++i)
            rig.trial(200ms, 100ms);

        QCOMPARE(rig.view.rows.size(), std::size_t(3));
        QCOMPARE(rig.view.rows.at(3).number, QStringLiteral("3"));
        QCOMPARE(rig.view.caption, InstructionTexts::seriesCompleted());
        QVERIFY(!rig.view.armed);
        QCOMPARE(rig.view.dataPageShown, autoView);
        QCOMPARE(rig.state.step_data_point, 4);
        QCOMPARE(rig.view.completedAtRow, std::vector<int>{3});

        // Disarmed: every mouse event and tick is ignored.
        rig.press(MouseButton::Left);
        rig.tick(2s);
        rig.release(MouseButton::Left);
        rig.press(MouseButton::Right);
        QVERIFY(!rig.state.first_button_clicked);
        QCOMPARE(rig.view.rows.size(), std::size_t(3));
        QCOMPARE(rig.view.caption, InstructionTexts::seriesCompleted());

        // Re-armed, the next series starts with a left press.
        rig.view.armed = true;
        rig.state.step_data_point = 1;
        rig.trial(210ms, 90ms);
        QCOMPARE(rig.view.rows.at(1).visual, QStringLiteral("210"));
    }

    // The number in force decides, whenever it changed: the series is complete at the first row
    // that reaches it, and only then.
    void theNumberInForceCompletesTheSeries_data() {
        QTest::addColumn<int>("atStart");
        QTest::addColumn<int>("afterFirstRow");
        QTest::addColumn<int>("completedAt");
        QTest::newRow("raised from 2 to 3") << 2 << 3 << 3;
        QTest::newRow("lowered from 4 to 2") << 4 << 2 << 2;
        QTest::newRow("lowered below the rows recorded") << 6 << 1 << 2;
    }
    void theNumberInForceCompletesTheSeries() {
        QFETCH(int, atStart);
        QFETCH(int, afterFirstRow);
        QFETCH(int, completedAt);
        Rig rig;
        rig.settings.number_of_measurements = atStart;
        rig.trial(200ms, 100ms);
        rig.settings.number_of_measurements = afterFirstRow;
        while (rig.view.armed && rig.view.recorded.size() < 10)
            rig.trial(200ms, 100ms);
        QCOMPARE(rig.view.rows.size(), std::size_t(completedAt));
        QCOMPARE(rig.view.completedAtRow, std::vector<int>{completedAt});
        QCOMPARE(rig.view.caption, InstructionTexts::seriesCompleted());
    }

    // The foreperiod is what the subject really waited, on the clock of the reaction times: from
    // the start of the delay (after the caption's wait) to the start of the visual interval. The
    // delay stopwatch pauses while each tick works, so it falls short of it.
    void foreperiodIsTheRealTimeFromTheDelayToTheOnset_data() {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<std::chrono::nanoseconds>("period");
        QTest::addColumn<std::chrono::nanoseconds>("tickWork");
        QTest::addColumn<std::chrono::nanoseconds>("captionWait");
        QTest::addColumn<double>("foreperiodMs");
        using ns = std::chrono::nanoseconds;
        QTest::newRow("ticks that take no time") << 500 << ns(20ms) << ns(0ns) << ns(0ns) << 520.0;
        // The delay stopwatch sees 26 periods (520 ms); the subject also waited 26 ticks' work.
        QTest::newRow("each tick works 1 ms") << 500 << ns(20ms) << ns(1ms) << ns(0ns) << 546.0;
        QTest::newRow("7 ms ticks working 250 us")
            << 500 << ns(7ms) << ns(250us) << ns(0ns) << 522.0;
        QTest::newRow("the caption's wait comes before the delay")
            << 500 << ns(20ms) << ns(0ns) << ns(30ms) << 520.0;
        QTest::newRow("no delay: the first tick") << 0 << ns(20ms) << ns(1ms) << ns(0ns) << 21.0;
        QTest::newRow("sub-microsecond work rounds to 0.001 ms")
            << 500 << ns(20ms) << ns(1234ns) << ns(0ns) << 520.032;
    }
    void foreperiodIsTheRealTimeFromTheDelayToTheOnset() {
        QFETCH(int, delayMs);
        QFETCH(std::chrono::nanoseconds, period);
        QFETCH(std::chrono::nanoseconds, tickWork);
        QFETCH(std::chrono::nanoseconds, captionWait);
        QFETCH(double, foreperiodMs);
        Rig rig;
        rig.settings.delay_for_stimulus_showup_start = delayMs;
        rig.settings.delay_for_stimulus_showup_end = delayMs;
        rig.view.pending = [&rig, captionWait] { rig.clock.advance(captionWait); };
        rig.press(MouseButton::Left);
        const std::chrono::nanoseconds delayStart = rig.clock.now();
        while (!rig.state.stimulus_shown)
            rig.tick(period, tickWork);
        rig.clock.advance(250ms);
        rig.release(MouseButton::Left);
        const std::chrono::nanoseconds released = rig.clock.now();
        rig.clock.advance(100ms);
        rig.press(MouseButton::Right);

        QCOMPARE(rig.view.recorded.size(), std::size_t(1));
        const RecordedMeasurement &m = rig.view.recorded[0];
        QCOMPARE(m.foreperiodMs, foreperiodMs);
        QCOMPARE(m.drawnDelayMs, delayMs);
        // The foreperiod ends where the visual interval begins: together they are the press to
        // the release, with nothing lost or counted twice between them (each is rounded to
        // 0.001 ms).
        const std::chrono::duration<double, std::milli> pressToRelease = released - delayStart;
        QVERIFY2(qAbs(m.foreperiodMs + m.stimulusMs - pressToRelease.count()) <= 0.001,
                 qPrintable(QString::number(pressToRelease.count(), 'f', 6)));
    }

    // Each row's timing evidence: how far the delay stopwatch had run past the drawn delay at the
    // onset tick (it pauses while ticks work, so their work is not in it), and the visual
    // stopwatch once the circle's first paint was flushed; n/a when no paint was done while the
    // stopwatch ran. Only the first paint after the onset counts.
    void rowCarriesOnsetLatenessAndPaintTime_data() {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<std::chrono::nanoseconds>("period");
        QTest::addColumn<std::chrono::nanoseconds>("tickWork");
        QTest::addColumn<QString>("paint"); // p: paint event, f: flushed, r: release, 3: 3 ms
        QTest::addColumn<double>("latenessMs");
        QTest::addColumn<double>("paintMs");
        using ns = std::chrono::nanoseconds;
        const double none = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("painted 3 ms after the onset")
            << 500 << ns(20ms) << ns(0ns) << QStringLiteral("3pf3r") << 20.0 << 3.0;
        QTest::newRow("the ticks' work is not lateness")
            << 500 << ns(20ms) << ns(1ms) << QStringLiteral("p3fr") << 20.0 << 3.0;
        QTest::newRow("a 7 ms timer, 4 ms past a 500 ms delay")
            << 500 << ns(7ms) << ns(0ns) << QStringLiteral("pf3r") << 4.0 << 0.0;
        QTest::newRow("a later paint does not count")
            << 500 << ns(20ms) << ns(0ns) << QStringLiteral("3pf3pfr") << 20.0 << 3.0;
        QTest::newRow("released before the paint was flushed")
            << 510 << ns(20ms) << ns(0ns) << QStringLiteral("p3rf") << 10.0 << none;
        QTest::newRow("never painted")
            << 500 << ns(20ms) << ns(0ns) << QStringLiteral("3r") << 20.0 << none;
    }
    void rowCarriesOnsetLatenessAndPaintTime() {
        QFETCH(int, delayMs);
        QFETCH(std::chrono::nanoseconds, period);
        QFETCH(std::chrono::nanoseconds, tickWork);
        QFETCH(QString, paint);
        QFETCH(double, latenessMs);
        QFETCH(double, paintMs);
        Rig rig;
        rig.settings.delay_for_stimulus_showup_start = delayMs;
        rig.settings.delay_for_stimulus_showup_end = delayMs;
        rig.press(MouseButton::Left);
        while (!rig.state.stimulus_shown)
            rig.tick(period, tickWork);
        bool paintQueued = false;
        for (const QChar step : paint) {
            if (step == QLatin1Char('p'))
                paintQueued = rig.engine.takePaintAwaited();
            else if (step == QLatin1Char('f') && std::exchange(paintQueued, false))
                rig.engine.circlePainted();
            else if (step == QLatin1Char('r'))
                rig.release(MouseButton::Left);
            else
                rig.clock.advance(3ms);
        }
        rig.clock.advance(100ms);
        rig.press(MouseButton::Right);

        QCOMPARE(rig.view.recorded.size(), std::size_t(1));
        const RecordedMeasurement &m = rig.view.recorded[0];
        QCOMPARE(m.onsetLatenessMs, latenessMs);
        if (std::isnan(paintMs))
            QVERIFY2(std::isnan(m.paintMs), qPrintable(QString::number(m.paintMs)));
        else
            QCOMPARE(m.paintMs, paintMs);
    }

    // The lateness of every tick a trial waits on, past when it was due: one period after the
    // timer started, then as the system's timers have the next one due, which differs after a
    // tick a period late or more: Linux's a period after that tick, Windows' on the grid of
    // periods from the start. Ticks before the left press and while disarmed time no trial; each
    // tick belongs to the row the next measurement fills.
    void ticksAreTimedAgainstWhenTheyWereDue_data() {
        QTest::addColumn<bool>("onStartGrid");   // Windows' rule, else Linux's
        QTest::addColumn<int>("pressMs");        // the left press, from the timer's start
        QTest::addColumn<QList<int>>("ticksMs"); // from the timer's start; -1: disarmed from here
        QTest::addColumn<QList<double>>("latenessMs");
        for (const bool grid : {false, true}) {
            const auto row = [grid](const char *name) -> QTestData & {
                return QTest::addRow("%s, %s", grid ? "Windows" : "Linux", name) << grid;
            };
            row("on time") << 0 << QList<int>{20, 40, 60} << QList<double>{0, 0, 0};
            row("one late, the next on time again")
                << 0 << QList<int>{20, 45, 60} << QList<double>{0, 5, 0};
            row("early, as another clock sees it")
                << 0 << QList<int>{19, 40} << QList<double>{-1, 0};
            row("disarmed: not timed") << 0 << QList<int>{20, -1, 100} << QList<double>{0};
            row("before the left press: not timed, yet due as ever")
                << 50 << QList<int>{20, 45, 60} << QList<double>{0};
        }
        QTest::newRow("Linux, a period late or more: due again a period after it")
            << false << 0 << QList<int>{20, 130, 150, 171} << QList<double>{0, 90, 0, 1};
        QTest::newRow("Windows, a period late or more: due at the next moment of the grid")
            << true << 0 << QList<int>{20, 130, 140, 161} << QList<double>{0, 90, 0, 1};
        QTest::newRow("Windows, late by whole periods: due at the next moment after it")
            << true << 0 << QList<int>{20, 80, 100} << QList<double>{0, 40, 0};
        // The timer's own moments run 5 ms (Linux) or 4 ms (Windows) behind those counted from
        // the clock reading before its start; a tick a period late is taken for a later moment
        // than its own, and the next comes sooner than the rule has it due.
        QTest::newRow("Linux, a tick sooner than due after a late one: the moment before's")
            << false << 0 << QList<int>{25, 62, 65, 85} << QList<double>{5, 22, 3, 3};
        QTest::newRow("Windows, a tick sooner than due after a late one: the moment before's")
            << true << 0 << QList<int>{24, 61, 64, 84} << QList<double>{4, 21, 4, 4};
    }
    void ticksAreTimedAgainstWhenTheyWereDue() {
        QFETCH(bool, onStartGrid);
        QFETCH(int, pressMs);
        QFETCH(QList<int>, ticksMs);
        QFETCH(QList<double>, latenessMs);
        Rig rig;
        rig.engine.timerTick(); // before the timer started: nothing to time it against
        const std::chrono::nanoseconds started = rig.clock.now();
        rig.engine.timerStarted(20ms, onStartGrid ? &nextDueOnStartGrid : &nextDueFromLateTick);
        bool pressed = false;
        for (const int at : ticksMs) {
            if (at < 0) {
                rig.view.armed = false;
                continue;
            }
            if (!pressed && at > pressMs) {
                rig.clock.set(started + std::chrono::milliseconds(pressMs));
                rig.press(MouseButton::Left);
                pressed = true;
            }
            rig.clock.set(started + std::chrono::milliseconds(at));
            rig.engine.timerTick();
        }
        QList<double> timed;
        for (const TimingRecord::Tick &tick : rig.engine.timingRecord().ticks) {
            timed << static_cast<double>(tick.latenessNs) / 1e6;
            QCOMPARE(tick.trial, 1);
        }
        QCOMPARE(timed, latenessMs);
    }

    // A trial's ticks and paint are the trial's: a tick counts for the row the next measurement
    // fills, the paint time is the row's own, and a new record starts empty.
    void timingRecordFollowsTheTrials() {
        Rig rig;
        rig.engine.timerStarted(20ms, &preciseTimerNextDue);
        rig.trial(200ms, 100ms); // 26 ticks to 520 ms
        rig.press(MouseButton::Left);
        rig.tick();
        const TimingRecord &record = rig.engine.timingRecord();
        QCOMPARE(record.ticks.size(), std::size_t(27));
        QCOMPARE(record.ticks.front().trial, 1);
        QCOMPARE(record.ticks.back().trial, 2);
        // Those of the waiting trial are timed by the delay stopwatch's own readings, on time;
        // the next trial's first tick comes 300 ms after it was due.
        for (std::size_t i = 0; i + 1 < record.ticks.size(); ++i)
            QCOMPARE(record.ticks[i].latenessNs, std::int64_t(0));
        QCOMPARE(record.ticks.back().latenessNs, std::int64_t(300'000'000));
        QCOMPARE(record.paints.size(), std::size_t(1));
        QCOMPARE(record.paints.front().trial, 1);
        QVERIFY(std::isnan(record.paints.front().ms)); // never painted here
        rig.engine.restartTimingRecord();
        QVERIFY(record.ticks.empty() && record.paints.empty());
    }

    // Every recorded row tells the premature releases since the previous row of its series and
    // its onset from the series start, whatever came between, queued input included; and its
    // foreperiod and drawn delay stay its own.
    void eachRowCarriesItsTrialsContext_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QList<int>>("premature");
        QTest::addColumn<QList<double>>("onsets");
        QTest::newRow("first trial a second after window creation")
            << QStringLiteral("wt") << QList<int>{0} << QList<double>{1.52};
        QTest::newRow("premature releases before the first trial")
            << QStringLiteral("ppt") << QList<int>{2} << QList<double>{0.72};
        QTest::newRow("each recorded row starts the count again")
            << QStringLiteral("pptptt") << QList<int>{2, 1, 0} << QList<double>{0.72, 1.64, 2.46};
        QTest::newRow("a new series starts the count and the clock again")
            << QStringLiteral("tpwnwt") << QList<int>{0, 0} << QList<double>{0.52, 1.52};
        QTest::newRow("trials given up are not premature and keep the count")
            << QStringLiteral("paht") << QList<int>{1} << QList<double>{1.32};
        QTest::newRow("stray right presses change nothing")
            << QStringLiteral("rprpt") << QList<int>{2} << QList<double>{0.72};
        QTest::newRow("a release queued behind a press is not premature")
            << QStringLiteral("qt") << QList<int>{0} << QList<double>{1.04};
        QTest::newRow("a quick click queued behind a valid release")
            << QStringLiteral("dt") << QList<int>{1} << QList<double>{1.12};
    }
    void eachRowCarriesItsTrialsContext() {
        QFETCH(QString, steps);
        QFETCH(QList<int>, premature);
        QFETCH(QList<double>, onsets);
        Rig rig;
        play(rig, steps);

        QCOMPARE(rig.view.recorded.size(), std::size_t(premature.size()));
        for (std::size_t i = 0; i < rig.view.recorded.size(); ++i) {
            const RecordedMeasurement &m = rig.view.recorded[i];
            QCOMPARE(m.prematureReleases, premature[qsizetype(i)]);
            QCOMPARE(m.onsetSeconds, onsets[qsizetype(i)]);
            QCOMPARE(m.foreperiodMs, 520.0);
            QCOMPARE(m.drawnDelayMs, 500);
        }
    }

    // The design sets delay_for_stimulus_showup to 0 at the onset; the row keeps the delay that
    // was drawn, and the foreperiod runs to the first tick past it. A press queued behind a press
    // draws the delay that counts.
    void drawnDelaySurvivesTheOnset_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("queuedPress");
        QTest::newRow("drawn between the bounds") << 1000 << 10000 << false;
        QTest::newRow("equal bounds") << 730 << 730 << false;
        QTest::newRow("bounds reversed") << 3000 << 200 << false;
        QTest::newRow("a press queued behind the press") << 1000 << 10000 << true;
    }
    void drawnDelaySurvivesTheOnset() {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(bool, queuedPress);
        Rig rig;
        rig.settings.delay_for_stimulus_showup_start = start;
        rig.settings.delay_for_stimulus_showup_end = end;
        rig.clock.set(5489ms);
        if (queuedPress) {
            rig.view.pending = [&rig] {
                rig.clock.advance(7ms);
                rig.press(MouseButton::Left);
            };
        }
        const int drawn = drawDelay(queuedPress ? 5496 : 5489, start, end);

        rig.press(MouseButton::Left);
        while (!rig.state.stimulus_shown)
            rig.tick();
        QCOMPARE(rig.state.delay_for_stimulus_showup, 0);
        rig.clock.advance(250ms);
        rig.release(MouseButton::Left);
        rig.press(MouseButton::Right);

        QCOMPARE(rig.view.recorded.size(), std::size_t(1));
        QCOMPARE(rig.view.recorded[0].drawnDelayMs, drawn);
        QCOMPARE(rig.view.recorded[0].foreperiodMs, 20.0 * (drawn / 20 + 1));
    }

    // Judged on the time as recorded, rounded to 0.001 ms, as the table and the summary show it.
    // A trial's frame as the display system tells it: the delay from the onset to the frame and
    // the visual time from that frame, on the stopwatches' clock, whether the report comes before
    // the right press or after it (the row waits for it); n/a, never a guess, for a discarded
    // frame, one never told, a report of another trial's frame, a clock that is not the
    // stopwatches', or a system that tells nothing. The release is 250 ms after the onset.
    void rowTakesTheFrameThatShowedTheCircle_data() {
        QTest::addColumn<bool>("steadyStopwatches");
        QTest::addColumn<bool>("framesReported");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<PresentedFrame>("frame");
        QTest::addColumn<double>("delayMs");
        QTest::addColumn<double>("presentedMs");
        QTest::addColumn<int>("writtenAtStep");
        QTest::addColumn<FrameOutcome>("outcome");
        const double na = std::numeric_limits<double>::quiet_NaN();
        const PresentedFrame shown{.frame = 4711, .at = 16500us};
        const PresentedFrame discarded{.frame = 4711, .at = 16500us, .shown = false};
        const PresentedFrame otherClock{.frame = 4711, .at = 16500us, .onSteadyClock = false};
        const FrameOutcome notTold = FrameOutcome::notTold;
        QTest::newRow("told before the release")
            << true << true << "LpfrR" << shown << 16.5 << 233.5 << 4 << FrameOutcome::shown;
        QTest::newRow("told after the right press: the row waits for it")
            << true << true << "LprRf" << shown << 16.5 << 233.5 << 4 << FrameOutcome::shown;
        QTest::newRow("a frame 1 us after the onset")
            << true << true << "LpfrR" << PresentedFrame{.frame = 4711, .at = 1us} << 0.001
            << 249.999 << 4 << FrameOutcome::shown;
        QTest::newRow("released before the frame: below 0")
            << true << true << "LprfR" << PresentedFrame{.frame = 4711, .at = 300ms} << 300.0
            << -50.0 << 4 << FrameOutcome::shown;
        QTest::newRow("a discarded frame")
            << true << true << "LpfrR" << discarded << na << na << 4 << FrameOutcome::discarded;
        QTest::newRow("a discarded frame, told after the right press")
            << true << true << "LprRf" << discarded << na << na << 4 << FrameOutcome::discarded;
        QTest::newRow("a frame never told: the row goes on after the wait")
            << true << true << "LprRb" << shown << na << na << 4 << notTold;
        QTest::newRow("another trial's frame changes nothing")
            << true << true << "LporRb" << shown << na << na << 5 << notTold;
        QTest::newRow("another trial's frame, then its own")
            << true << true << "LporRf" << shown << 16.5 << 233.5 << 5 << FrameOutcome::shown;
        QTest::newRow("a frame on another clock")
            << true << true << "LpfrR" << otherClock << na << na << 4 << FrameOutcome::otherClock;
        QTest::newRow("a frame that may not be the circle's first: not known")
            << true << true << "LprRf"
            << PresentedFrame{.frame = 4711, .at = 16500us, .firstKnown = false} << na << na << 4
            << notTold;
        QTest::newRow("a frame before the onset is on another clock")
            << true << true << "LpfrR" << PresentedFrame{.frame = 4711, .at = -1us} << na << na << 4
            << FrameOutcome::otherClock;
        QTest::newRow("stopwatches on a clock that is not the frames'")
            << false << true << "LpfrR" << shown << na << na << 4 << FrameOutcome::otherClock;
        QTest::newRow("the display system tells nothing")
            << true << false << "LprR" << shown << na << na << 3 << notTold;
        QTest::newRow("released before the paint: no frame asked")
            << true << true << "LrR" << shown << na << na << 2 << notTold;
    }
    void rowTakesTheFrameThatShowedTheCircle() {
        QFETCH(bool, steadyStopwatches);
        QFETCH(bool, framesReported);
        QFETCH(QString, steps);
        QFETCH(PresentedFrame, frame);
        QFETCH(double, delayMs);
        QFETCH(double, presentedMs);
        QFETCH(int, writtenAtStep);
        QFETCH(FrameOutcome, outcome);
        Rig rig;
        rig.clock.steady = steadyStopwatches;
        rig.view.framesReported = framesReported;
        const QList<int> rowsAfter = playFrames(rig, steps, frame);
        QCOMPARE(rowsAfter.indexOf(1), writtenAtStep);
        QCOMPARE(rowsAfter.back(), 1);
        const RecordedMeasurement &row = rig.view.recorded[0];
        QCOMPARE(presentationText(row.presentationDelayMs), presentationText(delayMs));
        QCOMPARE(presentationText(row.stimulusPresentedMs), presentationText(presentedMs));
        // What became of the frame, and which one it was where it was shown: the series'
        // figures count them.
        QCOMPARE(row.frameOutcome, outcome);
        QCOMPARE(row.presentedFrame, outcome == FrameOutcome::shown ? frame.frame : 0u);
        // The table's time stays the stopwatch's own.
        QCOMPARE(row.stimulusMs, 250.0);
    }

    // A row that waits for its frame keeps its place: the next row goes after it (and it goes on
    // without its frame then), the series' completion waits for its last row, and "Start new
    // measurement" lets it go on rather than lose it. A frame told after its row went on changes
    // nothing.
    void heldRowsKeepTheirOrder_data() {
        QTest::addColumn<int>("measurements");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("delays");
        QTest::addColumn<bool>("completed");
        QTest::newRow("the next row goes after a held one")
            << 30
            << "LprR"
               "LpfrRF"
            << QStringList{QStringLiteral("n/a"), QStringLiteral("16.5")} << false;
        QTest::newRow("the last row waits for its frame") << 1 << "LprR" << QStringList{} << false;
        QTest::newRow("the last row completes the series as it goes on")
            << 1 << "LprRf" << QStringList{QStringLiteral("16.5")} << true;
        QTest::newRow("the last row, its wait over")
            << 1 << "LprRb" << QStringList{QStringLiteral("n/a")} << true;
        QTest::newRow("Start new measurement lets a held row go on")
            << 30 << "LprRnF" << QStringList{QStringLiteral("n/a")} << false;
    }
    void heldRowsKeepTheirOrder() {
        QFETCH(int, measurements);
        QFETCH(QString, steps);
        Rig rig;
        rig.settings.number_of_measurements = measurements;
        rig.view.framesReported = true;
        playFrames(rig, steps, PresentedFrame{.at = 16500us});
        QStringList delays;
        for (const RecordedMeasurement &row : rig.view.recorded) {
            QCOMPARE(row.number, int(delays.size()) + 1);
            delays << presentationText(row.presentationDelayMs);
        }
        QTEST(delays, "delays");
        QFETCH(bool, completed);
        QCOMPARE(rig.view.completedAtRow, completed ? std::vector<int>{1} : std::vector<int>{});
        QCOMPARE(rig.view.dataPageShown, completed);
        // The subject is told at once that the series is complete.
        QCOMPARE(rig.view.armed, measurements > 1);
    }

    void anticipationIsAStimulusTimeBelow100Ms_data() {
        QTest::addColumn<std::chrono::nanoseconds>("visual");
        QTest::addColumn<bool>("anticipation");
        using ns = std::chrono::nanoseconds;
        QTest::newRow("99.999 ms") << ns(99999us) << true;
        QTest::newRow("99.9996 ms, recorded as 100") << ns(99999600ns) << false;
        QTest::newRow("250 ms") << ns(250ms) << false;
    }
    void anticipationIsAStimulusTimeBelow100Ms() {
        QFETCH(std::chrono::nanoseconds, visual);
        QFETCH(bool, anticipation);
        Rig rig;
        rig.trial(visual, 100ms);
        QCOMPARE(rig.view.recorded.size(), std::size_t(1));
        QCOMPARE(rig.view.recorded[0].isAnticipation(), anticipation);
    }
};

QTEST_APPLESS_MAIN(TestTrialEngine)
#include "test_trial_engine.moc"
