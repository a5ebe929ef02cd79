// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/CompositionPresentation.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

std::chrono::nanoseconds performanceCounterTime(std::int64_t counter, std::int64_t frequency) {
    // Whole seconds apart, so that no product overflows for any uptime.
    const std::int64_t seconds = counter / frequency;
    const std::int64_t rest = counter % frequency;
    return std::chrono::seconds(seconds) +
           std::chrono::nanoseconds((rest * 1'000'000'000 + frequency / 2) / frequency);
}

CompositionFrameSearch::Outcome CompositionFrameSearch::take(const CompositionTiming &reading) {
    const auto counter = [](std::uint64_t value) { return static_cast<std::int64_t>(value); };
    if (m_first) {
        m_first = false;
        // A frame composed since the paint already: whether it or the one before took the paint
        // is not told.
        if (counter(reading.composed) >= m_flushedAt)
            return Outcome::Unknown;
        m_frame = reading.frame + 1;
        return Outcome::Waiting;
    }
    if (reading.frame < m_frame)
        return Outcome::Waiting;
    // The counts are not what they seem when the paint's frame was composed before the paint.
    if (reading.frame == m_frame && counter(reading.composed) < m_flushedAt)
        return Outcome::Unknown;
    if (reading.confirmedFrame < m_frame)
        return Outcome::Waiting;
    // Shown and followed by another between two readings: its refresh is gone.
    if (reading.confirmedFrame > m_frame)
        return Outcome::Unknown;
    if (reading.refreshPeriod == 0 || reading.confirmedRefresh > reading.refresh ||
        reading.refresh - reading.confirmedRefresh > maxRefreshesBack)
        return Outcome::Unknown;
    const std::int64_t shownAt =
        counter(reading.vblank) -
        counter((reading.refresh - reading.confirmedRefresh) * reading.refreshPeriod);
    if (shownAt < m_flushedAt)
        return Outcome::Unknown;
    m_shownAt = shownAt;
    return Outcome::Shown;
}

namespace {

// At most this many readings, each after a flush (and a pause where the flush came back within
// the refresh), where the compositor's count of refreshes stands still.
constexpr int maxReadings = 256;
// 1 ns per count: the conversion's products stay within 64 bits below this.
constexpr std::int64_t maxFrequency = 9'000'000'000;

QString failed(std::int32_t result) {
    return QStringLiteral("0x%1").arg(static_cast<std::uint32_t>(result), 8, 16, QLatin1Char('0'));
}

// Whether steady_clock reads the performance counter: bracketed by two counter readings, its
// own lies between them, each time, to its rounding.
bool steadyIsPerformanceCounter(const CompositionSystem &system, std::int64_t frequency) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto before = performanceCounterTime(system.performanceCounter(), frequency);
        const auto steady = system.steadyNow();
        const auto after = performanceCounterTime(system.performanceCounter(), frequency);
        if (steady < before - 1ns || steady > after + 1ns)
            return false;
    }
    return true;
}

// Empty when the compositor reports its frames on steady_clock's counter, else why not.
QString whyNot(const CompositionSystem &system) {
    bool enabled = false;
    if (const std::int32_t result = system.compositionEnabled(enabled); result != 0)
        return QStringLiteral("Windows does not say whether its desktop compositor runs (error %1)")
            .arg(failed(result));
    if (!enabled)
        return QStringLiteral("desktop composition is off: Windows does not report when it shows "
                              "the window's frames");
    CompositionTiming timing;
    if (const std::int32_t result = system.timing(timing); result != 0)
        return QStringLiteral("Windows' desktop compositor does not give its frame timing "
                              "(error %1)")
            .arg(failed(result));
    if (timing.refreshPeriod == 0 || timing.vblank == 0 || timing.refresh == 0 ||
        timing.frame == 0 || timing.confirmedFrame == 0)
        return QStringLiteral("Windows' desktop compositor does not report when its frames are "
                              "shown (its timing has no confirmed frame)");
    const std::int64_t frequency = system.performanceFrequency();
    if (frequency <= 0 || frequency > maxFrequency)
        return QStringLiteral("the performance counter's frequency (%1 Hz) cannot be converted")
            .arg(frequency);
    if (!steadyIsPerformanceCounter(system, frequency))
        return QStringLiteral("the compositor's times are on the performance counter, and the "
                              "stopwatches' clock is not");
    return {};
}

// The window's thread hands each request over with the counter's reading after its paint; a
// thread of ours follows the compositor's frames until one confirmed shown holds it. That thread
// may outlive the presentation: a flush holds it for as long as the compositor shows nothing (a
// locked screen, a display asleep), and closing the window must not wait for that. What it uses
// is kept as long as it runs, and once the presentation is gone it reports nothing.
class CompositionPresentation final : public FramePresentation {
public:
    CompositionPresentation(std::unique_ptr<CompositionSystem> system, Listener listener)
        : m_shared(std::make_shared<Shared>(std::move(system), std::move(listener))) {
        std::thread(&CompositionPresentation::run, m_shared).detach();
    }

    ~CompositionPresentation() override {
        {
            const std::lock_guard lock(m_shared->mutex);
            m_shared->stop = true;
        }
        m_shared->wake.notify_one();
    }

    bool reports() const override { return true; }
    QString source() const override {
        return QStringLiteral("Windows' desktop compositor: the vertical blank at which it "
                              "confirmed shown the first frame it composed after the circle's "
                              "paint reached it (DwmFlush, DwmGetCompositionTimingInfo), on the "
                              "performance counter");
    }

    bool askForNextFrame(std::uint32_t request) override {
        m_shared->system->flushDrawing();
        const std::int64_t flushedAt = m_shared->system->performanceCounter();
        {
            const std::lock_guard lock(m_shared->mutex);
            m_shared->requests.push_back({request, flushedAt});
        }
        m_shared->wake.notify_one();
        return true;
    }

private:
    struct Request {
        std::uint32_t request;
        std::int64_t flushedAt;
    };

    struct Shared {
        Shared(std::unique_ptr<CompositionSystem> composition, Listener told)
            : system(std::move(composition)), frequency(system->performanceFrequency()),
              listener(std::move(told)) {}

        const std::unique_ptr<CompositionSystem> system;
        const std::int64_t frequency;
        const Listener listener;
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Request> requests;
        bool stop = false;
    };

    static void run(const std::shared_ptr<Shared> &shared) {
        for (;;) {
            Request next{};
            {
                std::unique_lock lock(shared->mutex);
                shared->wake.wait(lock, [&] { return shared->stop || !shared->requests.empty(); });
                if (shared->stop)
                    return;
                next = shared->requests.front();
                shared->requests.pop_front();
            }
            follow(*shared, next);
        }
    }

    static bool stopping(Shared &shared) {
        const std::lock_guard lock(shared.mutex);
        return shared.stop;
    }

    // A request whose frame is not found gets no report: its row waits its bound and says n/a.
    static void follow(Shared &shared, const Request &request) {
        CompositionSystem &system = *shared.system;
        CompositionFrameSearch search(request.flushedAt);
        CompositionTiming reading;
        if (system.timing(reading) != 0)
            return;
        auto outcome = search.take(reading);
        const std::uint64_t first = reading.refresh;
        for (int readings = 0;
             outcome == CompositionFrameSearch::Outcome::Waiting && readings < maxReadings &&
             reading.refresh - first < compositionRefreshesFollowed;
             ++readings) {
            const std::uint64_t refresh = reading.refresh;
            if (stopping(shared) || system.flush() != 0 || system.timing(reading) != 0)
                return;
            outcome = search.take(reading);
            // A flush that came back within the same refresh would come back at once again.
            if (outcome == CompositionFrameSearch::Outcome::Waiting && reading.refresh == refresh)
                system.pause();
        }
        if (outcome != CompositionFrameSearch::Outcome::Shown)
            return;
        const FrameReport report{request.request, search.frame(),
                                 performanceCounterTime(search.shownAt(), shared.frequency), true};
        const std::lock_guard lock(shared.mutex);
        if (!shared.stop)
            shared.listener(report);
    }

    const std::shared_ptr<Shared> m_shared;
};

} // namespace

std::unique_ptr<FramePresentation>
openCompositionPresentation(std::unique_ptr<CompositionSystem> system,
                            FramePresentation::Listener listener) {
    if (const QString why = whyNot(*system); !why.isEmpty())
        return noFramePresentation(why);
    return std::make_unique<CompositionPresentation>(std::move(system), std::move(listener));
}
