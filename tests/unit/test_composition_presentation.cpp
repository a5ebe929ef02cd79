// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/CompositionPresentation.h"

#include <QTest>

#include <atomic>
#include <condition_variable>

#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
using Outcome = CompositionFrameSearch::Outcome;

Q_DECLARE_METATYPE(std::vector<CompositionTiming>)
Q_DECLARE_METATYPE(Outcome)

namespace {

// A 60 Hz display on a 10 MHz performance counter, as Windows 10 has it: refresh n's vertical
// blank on a grid from an origin of the counter's.
constexpr std::int64_t frequency = 10'000'000;
constexpr std::uint64_t period = 166'667;
constexpr std::uint64_t vblank(std::uint64_t refresh) {
    return 1'000'000'000 + refresh * period;
}
// The paint reached the compositor a third into refresh 1000; frame 500 was composed just after
// that refresh's vertical blank, before the paint, so frame 501 is the first to hold it.
constexpr std::int64_t flushedAt = vblank(1000) + 55'000;
constexpr std::uint64_t composeLag = 12'000;

CompositionTiming reading(std::uint64_t refresh, std::uint64_t frame, std::uint64_t composedAt,
                          std::uint64_t confirmedFrame, std::uint64_t confirmedRefresh) {
    return {.refreshPeriod = period,
            .vblank = vblank(refresh),
            .refresh = refresh,
            .composed = composedAt,
            .frame = frame,
            .confirmedFrame = confirmedFrame,
            .confirmedRefresh = confirmedRefresh};
}

// What the compositor tells when the thread first looks: frame 500 composed, 499 shown.
const CompositionTiming beforeThePaint = reading(1000, 500, vblank(1000) + composeLag, 499, 1000);
// Frame 501, composed after the paint, and shown at the next vertical blank.
const CompositionTiming shownNext = reading(1002, 501, vblank(1001) + composeLag, 501, 1002);

// A flush that holds its caller until the test lets it go, as DwmFlush does while the compositor
// shows nothing.
struct FlushGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;
    bool entered = false;

    void pass() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    void set(bool opened) {
        const std::lock_guard lock(mutex);
        open = opened;
        changed.notify_all();
    }
    bool wasEntered() {
        const std::lock_guard lock(mutex);
        return entered;
    }
};

// Windows' compositor as a script: timing() tells the current reading, each flush() moves to the
// next one (a flush past the script's end returns at once, as a stub does). The counter reads
// what the test set; steady_clock the counter's time, offset where it is another clock.
class PretendComposition final : public CompositionSystem {
public:
    struct State {
        std::int32_t enabledResult = 0;
        bool enabled = true;
        std::int32_t timingResult = 0;
        CompositionTiming current = beforeThePaint;
        std::deque<CompositionTiming> script;
        std::int64_t counter = flushedAt;
        std::int64_t frequency = ::frequency;
        std::chrono::nanoseconds steadyOffset{0};
        std::vector<const char *> calls; // flushDrawing and counter reads, in order
        int timings = 0;                 // readings taken
        int pauses = 0;
        std::shared_ptr<FlushGate> gate = std::make_shared<FlushGate>();
        std::shared_ptr<std::atomic<bool>> gone = std::make_shared<std::atomic<bool>>(false);
    };

    explicit PretendComposition(State state) : m_state(std::move(state)) {}
    ~PretendComposition() override { *m_state.gone = true; }

    std::int32_t compositionEnabled(bool &enabled) const override {
        const std::lock_guard lock(m_mutex);
        enabled = m_state.enabled;
        return m_state.enabledResult;
    }
    std::int32_t timing(CompositionTiming &timing) const override {
        const std::lock_guard lock(m_mutex);
        ++m_state.timings;
        if (m_state.timingResult == 0)
            timing = m_state.current;
        return m_state.timingResult;
    }
    std::int32_t flush() override {
        m_state.gate->pass();
        const std::lock_guard lock(m_mutex);
        if (!m_state.script.empty()) {
            m_state.current = m_state.script.front();
            m_state.script.pop_front();
        }
        return 0;
    }
    void pause() override {
        const std::lock_guard lock(m_mutex);
        ++m_state.pauses;
    }
    void flushDrawing() override {
        const std::lock_guard lock(m_mutex);
        m_state.calls.push_back("flush drawing");
    }
    std::int64_t performanceCounter() const override {
        const std::lock_guard lock(m_mutex);
        m_state.calls.push_back("counter");
        return m_state.counter;
    }
    std::int64_t performanceFrequency() const override {
        const std::lock_guard lock(m_mutex);
        return m_state.frequency;
    }
    std::chrono::nanoseconds steadyNow() const override {
        const std::lock_guard lock(m_mutex);
        if (m_state.frequency <= 0)
            return m_state.steadyOffset;
        return performanceCounterTime(m_state.counter, m_state.frequency) + m_state.steadyOffset;
    }

    // What the test changes or looks at while the presentation's thread runs.
    template <typename Change> auto with(Change change) {
        const std::lock_guard lock(m_mutex);
        return change(m_state);
    }

private:
    mutable std::mutex m_mutex;
    mutable State m_state;
};

// The reports a presentation made, as its thread hands them over.
struct Reports {
    std::mutex mutex;
    std::vector<FrameReport> told;

    FramePresentation::Listener listener() {
        return [this](const FrameReport &report) {
            const std::lock_guard lock(mutex);
            told.push_back(report);
        };
    }
    std::size_t count() {
        const std::lock_guard lock(mutex);
        return told.size();
    }
    FrameReport at(std::size_t index) {
        const std::lock_guard lock(mutex);
        return told.at(index);
    }
};

} // namespace

Q_DECLARE_METATYPE(PretendComposition::State)

class TestCompositionPresentation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The counter's readings in nanoseconds as steady_clock has them: exact at Windows 10's
    // 10 MHz, to the nearest nanosecond at the ACPI timer's and an invariant TSC's rates, and
    // without overflowing after months of uptime.
    void counterTimes_data() {
        QTest::addColumn<qint64>("counter");
        QTest::addColumn<qint64>("frequency");
        QTest::addColumn<qint64>("nanoseconds");
        QTest::newRow("10 MHz") << qint64(103'467'011'886) << qint64(10'000'000)
                                << qint64(10'346'701'188'600);
        QTest::newRow("ACPI timer, rounded down")
            << qint64(5 * 3'579'545 + 1) << qint64(3'579'545) << qint64(5'000'000'279);
        QTest::newRow("a third, rounded down") << qint64(1) << qint64(3) << qint64(333'333'333);
        QTest::newRow("two thirds, rounded up") << qint64(2) << qint64(3) << qint64(666'666'667);
        QTest::newRow("2.4 GHz, 30 days up")
            << qint64(2'400'000'000LL * 86'400 * 30 + 1'200'000'001) << qint64(2'400'000'000)
            << qint64(86'400LL * 30 * 1'000'000'000 + 500'000'000);
        QTest::newRow("10 MHz, a year up")
            << qint64(10'000'000LL * 86'400 * 365 + 7) << qint64(10'000'000)
            << qint64(86'400LL * 365 * 1'000'000'000 + 700);
    }
    void counterTimes() {
        QFETCH(qint64, counter);
        QFETCH(qint64, frequency);
        QFETCH(qint64, nanoseconds);
        QCOMPARE(performanceCounterTime(counter, frequency).count(), nanoseconds);
    }

    // Which frame showed the paint, and when, from the readings the thread takes: the first
    // when it wakes, one after each flush. Every reading before the last must leave it waiting.
    void frameFromTheReadings_data() {
        QTest::addColumn<std::vector<CompositionTiming>>("readings");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<qint64>("shownAt");
        const qint64 none = 0;
        const std::uint64_t composed501 = vblank(1001) + composeLag;

        QTest::newRow("the next frame, confirmed at the next vertical blank")
            << std::vector{beforeThePaint, shownNext} << Outcome::Shown << qint64(vblank(1002));
        QTest::newRow("composed first, confirmed a flush later")
            << std::vector{beforeThePaint, reading(1001, 501, composed501, 500, 1001), shownNext}
            << Outcome::Shown << qint64(vblank(1002));
        QTest::newRow("a vertical blank missed: shown a refresh late")
            << std::vector{beforeThePaint, reading(1002, 501, composed501, 500, 1001),
                           reading(1003, 501, composed501, 501, 1003)}
            << Outcome::Shown << qint64(vblank(1003));
        QTest::newRow("read a refresh after it was shown: dated back on the grid")
            << std::vector{beforeThePaint, reading(1003, 502, vblank(1002) + composeLag, 501, 1002)}
            << Outcome::Shown << qint64(vblank(1002));
        QTest::newRow("flushes that return before the next frame")
            << std::vector{beforeThePaint, beforeThePaint, beforeThePaint, shownNext}
            << Outcome::Shown << qint64(vblank(1002));
        QTest::newRow("not composed yet")
            << std::vector{beforeThePaint, beforeThePaint} << Outcome::Waiting << none;
        QTest::newRow("a stub's zeros never show a frame")
            << std::vector<CompositionTiming>(4, {.refreshPeriod = period}) << Outcome::Waiting
            << none;

        QTest::newRow("a frame composed between the paint and the first reading")
            << std::vector{reading(1000, 501, flushedAt + 10, 500, 1000)} << Outcome::Unknown
            << none;
        QTest::newRow("the paint's frame composed before the paint")
            << std::vector{beforeThePaint, reading(1002, 501, flushedAt - 1, 501, 1002)}
            << Outcome::Unknown << none;
        QTest::newRow("shown and followed by the next between two readings")
            << std::vector{beforeThePaint, reading(1003, 502, vblank(1002) + composeLag, 502, 1003)}
            << Outcome::Unknown << none;
        QTest::newRow("confirmed three refreshes back: not dated")
            << std::vector{beforeThePaint, reading(1005, 502, vblank(1004) + composeLag, 501, 1002)}
            << Outcome::Unknown << none;
        QTest::newRow("confirmed at a refresh still to come")
            << std::vector{beforeThePaint, reading(1001, 501, composed501, 501, 1002)}
            << Outcome::Unknown << none;
        QTest::newRow("confirmed at a vertical blank before the paint")
            << std::vector{beforeThePaint, reading(1001, 501, composed501, 501, 1000)}
            << Outcome::Unknown << none;
        CompositionTiming noPeriod = shownNext;
        noPeriod.refreshPeriod = 0;
        QTest::newRow("no refresh period")
            << std::vector{beforeThePaint, noPeriod} << Outcome::Unknown << none;
    }
    void frameFromTheReadings() {
        QFETCH(std::vector<CompositionTiming>, readings);
        QFETCH(Outcome, outcome);
        QFETCH(qint64, shownAt);
        CompositionFrameSearch search(flushedAt);
        for (std::size_t i = 0; i + 1 < readings.size(); ++i)
            QCOMPARE(search.take(readings[i]), Outcome::Waiting);
        QCOMPARE(search.take(readings.back()), outcome);
        if (outcome == Outcome::Shown) {
            QCOMPARE(search.frame(), std::uint64_t(501));
            QCOMPARE(search.shownAt(), shownAt);
        }
    }

    // Where the compositor does not report its frames on the stopwatches' clock, nothing is
    // reported and the records say why: composition off (as under Wine), a call that fails or is
    // not implemented, a stub's zeros, a counter of unknown rate, a steady_clock on another
    // clock.
    void whyFramesAreNotReported_data() {
        QTest::addColumn<PretendComposition::State>("state");
        QTest::addColumn<QString>("why");
        using State = PretendComposition::State;
        const auto with = [](auto change) {
            State state;
            change(state);
            return state;
        };
        QTest::newRow("composition off")
            << with([](State &s) { s.enabled = false; }) << QStringLiteral("composition is off");
        QTest::newRow("composition unknown")
            << with([](State &s) { s.enabledResult = std::int32_t(0x80004005); })
            << QStringLiteral("(error 0x80004005)");
        QTest::newRow("timing not implemented")
            << with([](State &s) { s.timingResult = std::int32_t(0x80004001); })
            << QStringLiteral("does not give its frame timing (error 0x80004001)");
        QTest::newRow("a stub's timing: the refresh period and zeros")
            << with([](State &s) { s.current = {.refreshPeriod = period, .vblank = vblank(3)}; })
            << QStringLiteral("has no confirmed frame");
        QTest::newRow("no counter frequency")
            << with([](State &s) { s.frequency = 0; }) << QStringLiteral("(0 Hz)");
        QTest::newRow("steady_clock a second off the counter")
            << with([](State &s) { s.steadyOffset = 1s; })
            << QStringLiteral("the stopwatches' clock is not");
        QTest::newRow("steady_clock 2 ns off the counter")
            << with([](State &s) { s.steadyOffset = -2ns; })
            << QStringLiteral("the stopwatches' clock is not");
    }
    void whyFramesAreNotReported() {
        QFETCH(PretendComposition::State, state);
        QFETCH(QString, why);
        Reports reports;
        const auto presentation = openCompositionPresentation(
            std::make_unique<PretendComposition>(std::move(state)), reports.listener());
        QVERIFY(!presentation->reports());
        QVERIFY2(presentation->source().contains(why), qPrintable(presentation->source()));
        QVERIFY(!presentation->askForNextFrame(1));
    }

    // A compositor that confirms its frames: the window's thread only flushes the drawing and
    // reads the counter; the thread reports the frame with the pretend compositor's vertical
    // blank on steady_clock, to the nanosecond, at a counter rate that is not a whole number of
    // nanoseconds. A request whose frame stays unknown, or is never confirmed, gets no report,
    // and the next one is still followed.
    void reportsTheConfirmedFrame() {
        constexpr std::int64_t acpi = 3'579'545;
        PretendComposition::State state;
        state.frequency = acpi;
        state.script = {beforeThePaint, reading(1001, 501, vblank(1001) + composeLag, 500, 1001),
                        shownNext};
        auto owned = std::make_unique<PretendComposition>(std::move(state));
        PretendComposition &system = *owned;
        Reports reports;
        const auto presentation = openCompositionPresentation(std::move(owned), reports.listener());
        QVERIFY2(presentation->reports(), qPrintable(presentation->source()));
        QVERIFY(presentation->source().contains(QLatin1String("DwmFlush")));
        system.with([](auto &s) { s.calls.clear(); });

        QVERIFY(presentation->askForNextFrame(7));
        QTRY_VERIFY2_WITH_TIMEOUT(reports.count() == 1, "the report of request 7", 30'000);
        const FrameReport told = reports.at(0);
        QCOMPARE(told.request, std::uint32_t(7));
        QCOMPARE(told.frame, std::uint64_t(501));
        QCOMPARE(told.at, performanceCounterTime(vblank(1002), acpi));
        QCOMPARE(told.at.count(),
                 qint64(vblank(1002)) / acpi * 1'000'000'000 +
                     (qint64(vblank(1002)) % acpi * 1'000'000'000 + acpi / 2) / acpi);
        QVERIFY(told.shown);
        QCOMPARE(system.with([](auto &s) { return s.calls; }),
                 (std::vector<const char *>{"flush drawing", "counter"}));
        // The flush that came back within refresh 1000, and only that one, was followed by a
        // pause.
        QCOMPARE(system.with([](auto &s) { return s.pauses; }), 1);

        // Request 8: a frame composed after the paint before the thread looked. Request 9,
        // once the thread has taken 8's first reading: the next frame.
        const std::int64_t paint8 = vblank(1010) + 55'000;
        const int taken = system.with([&](auto &s) {
            s.current = reading(1010, 510, paint8 + 1, 509, 1010);
            s.counter = paint8;
            return s.timings;
        });
        QVERIFY(presentation->askForNextFrame(8));
        QTRY_VERIFY2_WITH_TIMEOUT(system.with([](auto &s) { return s.timings; }) > taken,
                                  "the first reading for request 8", 30'000);
        system.with([](auto &s) {
            s.current = reading(1010, 510, vblank(1010) + composeLag, 509, 1010);
            s.counter = vblank(1010) + 60'000;
            s.script = {reading(1011, 511, vblank(1011) + composeLag, 510, 1011),
                        reading(1012, 511, vblank(1011) + composeLag, 511, 1012)};
        });
        QVERIFY(presentation->askForNextFrame(9));
        QTRY_VERIFY2_WITH_TIMEOUT(reports.count() == 2, "the report of request 9", 30'000);
        QCOMPARE(reports.at(1).request, std::uint32_t(9));
        QCOMPARE(reports.at(1).frame, std::uint64_t(511));
        QCOMPARE(reports.at(1).at, performanceCounterTime(vblank(1012), acpi));

        // Request 10: composed, never confirmed; followed for its refreshes, and then request 11
        // is.
        const std::uint64_t composed521 = vblank(1021) + composeLag;
        const std::uint64_t last = 1020 + compositionRefreshesFollowed;
        system.with([&](auto &s) {
            s.current = reading(1020, 520, vblank(1020) + composeLag, 519, 1020);
            s.counter = vblank(1020) + 55'000;
            s.script.clear();
            for (std::uint64_t refresh = 1021; refresh <= last; ++refresh)
                s.script.push_back(reading(refresh, 521, composed521, 520, refresh));
            s.script.push_back(
                reading(last + 1, 522, vblank(last + 1) + composeLag, 521, last + 1));
            s.script.push_back(
                reading(last + 2, 522, vblank(last + 1) + composeLag, 522, last + 2));
        });
        QVERIFY(presentation->askForNextFrame(10));
        system.with([&](auto &s) { s.counter = std::int64_t(vblank(last)) + 55'000; });
        QVERIFY(presentation->askForNextFrame(11));
        QTRY_VERIFY2_WITH_TIMEOUT(reports.count() == 3, "the report of request 11", 30'000);
        QCOMPARE(reports.at(2).request, std::uint32_t(11));
        QCOMPARE(reports.at(2).frame, std::uint64_t(522));
        QCOMPARE(reports.at(2).at, performanceCounterTime(vblank(last + 2), acpi));
    }

    // Closing does not wait for a flush that holds the thread (the compositor shows nothing),
    // and a frame confirmed after the close is not reported to a listener that may be gone.
    void closingDoesNotWaitForTheCompositor() {
        PretendComposition::State state;
        const auto gate = state.gate;
        const auto gone = state.gone;
        state.script = {shownNext};
        gate->set(false);
        Reports reports;
        auto presentation = openCompositionPresentation(
            std::make_unique<PretendComposition>(std::move(state)), reports.listener());
        QVERIFY(presentation->askForNextFrame(3));
        QTRY_VERIFY2_WITH_TIMEOUT(gate->wasEntered(), "the thread in its first flush", 30'000);

        std::atomic<bool> closed = false;
        std::thread closer([&] {
            presentation.reset();
            closed = true;
        });
        const bool closedWhileHeld = QTest::qWaitFor([&] { return closed.load(); }, 30'000);
        gate->set(true);
        closer.join();
        QVERIFY2(closedWhileHeld, "the presentation closed while its thread was in a flush");
        QTRY_VERIFY2_WITH_TIMEOUT(gone->load(), "the thread's end", 30'000);
        QCOMPARE(reports.count(), std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestCompositionPresentation)
#include "test_composition_presentation.moc"
