// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

// A Wayland compositor's frames as the program reads them: the presentation asks for feedback on
// the window's surface as the drawing begins, and hands each answer to the listener under the
// request the engine named, whether the answer came before or after that; on a compositor
// without the protocol, on another clock, or one that never answers, it says why it reports
// nothing. A pretend compositor of the test's own answers as each case needs.

#include "platform/FramePresentation.h"
#include "tests/support/PretendCompositor.h"

#include <QTest>

#include <wayland-client.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t vsync = 0x1, hwClock = 0x2, hwCompletion = 0x4, zeroCopy = 0x8;
constexpr std::uint32_t clockRealtime = 0;

// Long enough for a loaded machine; the waits end as soon as what they wait for is there.
constexpr auto bound = 30s;

// The window's side: a client of the pretend compositor with a surface, and the reports that
// reached the presentation's listener.
class Window {
public:
    explicit Window(PretendCompositor &compositor)
        : m_display(wl_display_connect_to_fd(compositor.takeClientEnd())) {
        wl_registry *registry = wl_display_get_registry(m_display);
        static const wl_registry_listener globals = {
            .global =
                [](void *data, wl_registry *from, std::uint32_t name, const char *interface,
                   std::uint32_t) {
                    if (std::string_view(interface) == wl_compositor_interface.name)
                        *static_cast<wl_compositor **>(data) = static_cast<wl_compositor *>(
                            wl_registry_bind(from, name, &wl_compositor_interface, 1));
                },
            .global_remove = [](void *, wl_registry *, std::uint32_t) {},
        };
        wl_registry_add_listener(registry, &globals, &m_compositor);
        wl_display_roundtrip(m_display);
        wl_registry_destroy(registry);
        m_surface = wl_compositor_create_surface(m_compositor);
        wl_display_roundtrip(m_display);
        PresentationTarget target;
        target.platformName = QStringLiteral("wayland");
        target.waylandDisplay = m_display;
        target.waylandSurface = [this]() -> void * { return m_surface; };
        presentation = openFramePresentation(target, [this](const FrameReport &report) {
            const std::lock_guard lock(m_mutex);
            m_reports.push_back(report);
            m_arrived.notify_all();
        });
    }

    ~Window() {
        presentation.reset();
        wl_surface_destroy(m_surface);
        wl_compositor_destroy(m_compositor);
        wl_display_disconnect(m_display);
    }

    // The drawing begins, and is flushed to the compositor as Qt flushes its commit.
    void draw() {
        presentation->drawingBegins();
        wl_display_flush(m_display);
    }

    // The first `count` reports, once they are there (fails the test after the bound).
    std::vector<FrameReport> reports(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_arrived.wait_for(lock, bound, [&] { return m_reports.size() >= count; });
        return m_reports;
    }

    std::unique_ptr<FramePresentation> presentation;

private:
    wl_display *const m_display;
    wl_compositor *m_compositor = nullptr;
    wl_surface *m_surface = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<FrameReport> m_reports;
};

bool waitForFeedback(const PretendCompositor &compositor, int count) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (compositor.feedbacksAsked() < count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QTest::qWait(1);
    }
    return true;
}

} // namespace

class TestFramePresentationWayland : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One trial's frame: presented or discarded, its answer before the engine named the request
    // or after. The frame counter and the seconds use their upper 32 bits.
    void answerReachesTheNamedRequest_data() {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("answeredFirst");
        QTest::addColumn<std::uint32_t>("flags");
        QTest::addColumn<QStringList>("flagNames");
        const QStringList none;
        QTest::newRow("presented after the request was named")
            << true << false << (vsync | hwClock | hwCompletion | zeroCopy)
            << QStringList{QStringLiteral("vsync"), QStringLiteral("hw_clock"),
                           QStringLiteral("hw_completion"), QStringLiteral("zero_copy")};
        QTest::newRow("presented before the request was named")
            << true << true << hwCompletion << QStringList{QStringLiteral("hw_completion")};
        QTest::newRow("presented with no flag") << true << false << 0u << none;
        QTest::newRow("discarded after the request was named") << false << false << 0u << none;
        QTest::newRow("discarded before the request was named") << false << true << 0u << none;
    }
    void answerReachesTheNamedRequest() {
        QFETCH(bool, shown);
        QFETCH(bool, answeredFirst);
        QFETCH(std::uint32_t, flags);
        QFETCH(QStringList, flagNames);
        PretendCompositor compositor({});
        Window window(compositor);
        QVERIFY2(window.presentation->reports(), qPrintable(window.presentation->source()));
        QCOMPARE(window.presentation->clock(), QStringLiteral("CLOCK_MONOTONIC"));
        QVERIFY(window.presentation->source().contains(QStringLiteral("CLOCK_MONOTONIC")));

        const std::uint64_t frame = (std::uint64_t(3) << 32) + 17;
        const std::uint64_t at = ((std::uint64_t(1) << 32) + 5) * 1'000'000'000u + 250'000u;
        const auto answer = [&] {
            if (shown)
                compositor.present(0, frame, at, flags);
            else
                compositor.discard(0);
        };
        window.draw();
        QVERIFY2(waitForFeedback(compositor, 1), "the feedback never reached the compositor");
        if (answeredFirst) {
            answer();
            // The answer waits for its request to be named: nothing is reported meanwhile.
            const auto deadline = std::chrono::steady_clock::now() + 200ms;
            while (std::chrono::steady_clock::now() < deadline)
                QCOMPARE(window.reports(0).size(), std::size_t(0));
            QVERIFY(window.presentation->askForNextFrame(41));
        } else {
            QVERIFY(window.presentation->askForNextFrame(41));
            answer();
        }
        const std::vector<FrameReport> reports = window.reports(1);
        QCOMPARE(reports.size(), std::size_t(1));
        QCOMPARE(reports[0].request, 41u);
        QCOMPARE(reports[0].shown, shown);
        if (shown) {
            QCOMPARE(reports[0].frame, frame);
            QCOMPARE(reports[0].at, std::chrono::nanoseconds(at));
        }
        QCOMPARE(window.presentation->frameFlags(), flagNames);
        QVERIFY(window.presentation->reports());
    }

    // A drawing whose frame was never asked for: its answer is dropped, the next drawing's goes
    // to the next request; the flags are those every shown frame carried.
    void earlierDrawingNotAskedForIsDropped() {
        PretendCompositor compositor({});
        Window window(compositor);
        window.draw();
        window.draw();
        QVERIFY(waitForFeedback(compositor, 2));
        QVERIFY(window.presentation->askForNextFrame(7));
        compositor.present(0, 100, 1'000'000'000u, vsync | hwClock);
        compositor.present(1, 101, 1'016'666'667u, vsync);
        const std::vector<FrameReport> reports = window.reports(1);
        QCOMPARE(reports.size(), std::size_t(1));
        QCOMPARE(reports[0].request, 7u);
        QCOMPARE(reports[0].frame, std::uint64_t(101));
        QCOMPARE(window.presentation->frameFlags(), QStringList{QStringLiteral("vsync")});
        // Nothing drawn since: no frame to ask for.
        QVERIFY(!window.presentation->askForNextFrame(8));
    }

    // A compositor that was asked and has not answered: the series' records say so.
    void unansweredFeedbackIsSaid() {
        PretendCompositor compositor({});
        Window window(compositor);
        QVERIFY(window.presentation->reports());
        window.draw();
        QVERIFY(window.presentation->askForNextFrame(1));
        QVERIFY(waitForFeedback(compositor, 1));
        QVERIFY(!window.presentation->reports());
        QVERIFY2(window.presentation->source().contains(QStringLiteral("answered none")),
                 qPrintable(window.presentation->source()));
    }

    // Where the compositor cannot give the stopwatches' times, nothing is asked for.
    void noReportsWithoutTheProtocolOrOnAnotherClock_data() {
        QTest::addColumn<bool>("offered");
        QTest::addColumn<std::uint32_t>("clock");
        QTest::addColumn<QString>("why");
        QTest::newRow("no wp_presentation") << false << std::uint32_t(CLOCK_MONOTONIC)
                                            << QStringLiteral("offers no presentation feedback");
        QTest::newRow("realtime clock")
            << true << clockRealtime << QStringLiteral("CLOCK_REALTIME");
    }
    void noReportsWithoutTheProtocolOrOnAnotherClock() {
        QFETCH(bool, offered);
        QFETCH(std::uint32_t, clock);
        QFETCH(QString, why);
        PretendCompositor compositor({.presentation = offered, .clock = clock});
        Window window(compositor);
        QVERIFY(!window.presentation->reports());
        QVERIFY2(window.presentation->source().contains(why),
                 qPrintable(window.presentation->source()));
        window.draw();
        QVERIFY(!window.presentation->askForNextFrame(1));
    }
};

QTEST_GUILESS_MAIN(TestFramePresentationWayland)
#include "test_frame_presentation_wayland.moc"
