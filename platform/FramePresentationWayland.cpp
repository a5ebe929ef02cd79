// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/FramePresentationWayland.h"

#include "presentation-time-client-protocol.h"

#include <wayland-client.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

// An id outside these four is given by its number: m_clock's initial ~0u reads "clock 4294967295".
QString clockName(std::uint32_t clock) {
    switch (clock) {
    case CLOCK_MONOTONIC:
        return QStringLiteral("CLOCK_MONOTONIC");
    case CLOCK_MONOTONIC_RAW:
        return QStringLiteral("CLOCK_MONOTONIC_RAW");
    case CLOCK_REALTIME:
        return QStringLiteral("CLOCK_REALTIME");
    case CLOCK_BOOTTIME:
        return QStringLiteral("CLOCK_BOOTTIME");
    default:
        return QStringLiteral("clock %1").arg(clock);
    }
}

// The compositor's presentation-time feedback on the window's surface. Feedback is asked for as
// the circle's paint begins, so that it belongs to the commit Qt makes when it flushes that paint
// (a feedback covers the surface's next commit); its answer is the frame that first showed that
// content, or that it was discarded. The objects live on an event queue of ours, which a thread
// of ours dispatches: the answers never wait behind Qt's events. (The protocol's C names its
// request as its object: the object's type is spelt as a struct here.)
class WaylandPresentation final : public FramePresentation {
public:
    WaylandPresentation(wl_display *display, std::function<void *()> surface, Listener listener)
        : m_display(display), m_surface(std::move(surface)), m_listener(std::move(listener)) {}

    // The thread ends first, as it dispatches the queue and uses the feedbacks; then the proxies
    // go, before the queue they are attached to. This also runs after a start() that gave up
    // halfway, hence the tests for null and -1.
    ~WaylandPresentation() override {
        if (m_thread.joinable()) {
            const std::uint64_t one = 1;
            // Makes m_stop readable, which wakes the poll in readEvents.
            [[maybe_unused]] const ssize_t written = write(m_stop, &one, sizeof one);
            m_thread.join();
        }
        for (const auto &feedback : m_feedbacks)
            wp_presentation_feedback_destroy(feedback->proxy);
        if (m_presentation)
            wp_presentation_destroy(m_presentation);
        if (m_queue)
            wl_event_queue_destroy(m_queue);
        if (m_stop >= 0)
            close(m_stop);
    }

    // Empty when frames are reported from now on, else why not.
    QString start();

    bool reports() const override {
        const std::lock_guard lock(m_mutex);
        // True before anything was asked, then false until a first answer comes; a discarded frame
        // counts as an answer too.
        return m_answered > 0 || m_asked == 0;
    }

    QString source() const override {
        const std::lock_guard lock(m_mutex);
        if (m_answered == 0 && m_asked > 0)
            return QStringLiteral("the compositor answered none of the presentation-time "
                                  "feedback asked for on the window's surface since the "
                                  "circle's first paint");
        return QStringLiteral("the compositor's presentation-time feedback (wp_presentation) on "
                              "the window's surface: the frame that first showed the commit with "
                              "the circle's paint, its time on %1")
            .arg(clockName(m_clock));
    }

    QString clock() const override { return clockName(m_clock); }

    QStringList frameFlags() const override {
        const std::lock_guard lock(m_mutex);
        QStringList names;
        // Until a frame was shown m_everyFrameFlags is still ~0u, which would list all four names.
        if (m_shown == 0)
            return names;
        const std::pair<std::uint32_t, const char *> flags[] = {
            {WP_PRESENTATION_FEEDBACK_KIND_VSYNC, "vsync"},
            {WP_PRESENTATION_FEEDBACK_KIND_HW_CLOCK, "hw_clock"},
            {WP_PRESENTATION_FEEDBACK_KIND_HW_COMPLETION, "hw_completion"},
            {WP_PRESENTATION_FEEDBACK_KIND_ZERO_COPY, "zero_copy"},
        };
        for (const auto &[flag, name] : flags)
            if (m_everyFrameFlags & flag)
                names << QString::fromLatin1(name);
        return names;
    }

    void drawingBegins() override {
        // Fetched anew for each drawing, since Qt may have replaced the surface; while there is
        // none, no feedback is requested.
        auto *surface = static_cast<wl_surface *>(m_surface ? m_surface() : nullptr);
        if (!surface)
            return;
        // Held to the end, so that answer() on the reader thread finds the feedback stored and
        // counted.
        const std::lock_guard lock(m_mutex);
        // An earlier paint's feedback whose frame was never asked for: its answer goes unread.
        if (m_unassigned)
            m_unassigned->abandoned = true;
        auto feedback = std::make_unique<Feedback>();
        feedback->owner = this;
        // No answer can come before Qt commits the paint, after this returns.
        feedback->proxy = wp_presentation_feedback(m_presentation, surface);
        // The listener keeps the bare pointer. It stays valid as m_feedbacks grows, because the
        // vector holds unique_ptrs and only the pointers move.
        wp_presentation_feedback_add_listener(feedback->proxy, &feedbackListener, feedback.get());
        m_unassigned = feedback.get();
        m_feedbacks.push_back(std::move(feedback));
        ++m_asked;
    }

    // Gives the waiting feedback its number. Whichever comes second, this call or the answer,
    // delivers the report, and the lock decides which that is. The request must not be 0, which
    // answer() takes for not yet named.
    bool askForNextFrame(std::uint32_t request) override {
        std::optional<FrameReport> early;
        {
            const std::lock_guard lock(m_mutex);
            Feedback *feedback = std::exchange(m_unassigned, nullptr);
            if (!feedback)
                return false;
            feedback->request = request;
            if (feedback->early) {
                // Copied out before forget() frees the feedback that holds it.
                early = feedback->early;
                early->request = request;
                forget(feedback);
            }
        }
        // Called with the lock released: a listener that asks reports() or source() would
        // otherwise block on m_mutex for good.
        if (early)
            m_listener(*early);
        return true;
    }

private:
    // One feedback from drawingBegins to its end in forget(). That comes from answer() when it is
    // named or abandoned by then, or from askForNextFrame when the answer was early.
    struct Feedback {
        WaylandPresentation *owner = nullptr;
        struct wp_presentation_feedback *proxy = nullptr;
        std::uint32_t request = 0; // 0 until askForNextFrame names it
        bool abandoned = false;
        std::optional<FrameReport> early; // answered before it was named
    };

    static const wl_registry_listener registryListener;
    static const wp_presentation_listener presentationListener;
    static const wp_presentation_feedback_listener feedbackListener;

    void answer(Feedback *feedback, FrameReport report, std::uint32_t flags);
    void forget(Feedback *feedback);
    void readEvents();

    // Qt's connection, borrowed: it is never disconnected here and has to outlive this object.
    wl_display *const m_display;
    const std::function<void *()> m_surface;
    const Listener m_listener;
    wl_event_queue *m_queue = nullptr;
    wp_presentation *m_presentation = nullptr;
    // Stays ~0u if the compositor sends no clock, which then fails the test for CLOCK_MONOTONIC in
    // start().
    std::uint32_t m_clock = ~0u;
    int m_stop = -1;
    std::thread m_thread;

    // Guards the members below, which the window's thread and the reader thread share; mutable so
    // that the const getters can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<Feedback>> m_feedbacks; // asked for, not answered yet
    // Points into m_feedbacks, at the latest drawing's feedback until a request names it; forget()
    // clears it before the object goes.
    Feedback *m_unassigned = nullptr;
    int m_asked = 0;
    int m_answered = 0;
    int m_shown = 0;
    // All bits set, as the start of a running AND over the shown frames.
    std::uint32_t m_everyFrameFlags = ~0u;
};

const wl_registry_listener WaylandPresentation::registryListener = {
    .global =
        [](void *data, wl_registry *registry, std::uint32_t name, const char *interface,
           std::uint32_t) {
            auto *self = static_cast<WaylandPresentation *>(data);
            // The first match is kept. The bound object inherits the registry's queue, and the
            // feedbacks made from it do too, so their events arrive on m_queue.
            if (!self->m_presentation &&
                std::string_view(interface) == wp_presentation_interface.name)
                self->m_presentation = static_cast<wp_presentation *>(
                    wl_registry_bind(registry, name, &wp_presentation_interface, 1));
        },
    .global_remove = [](void *, wl_registry *, std::uint32_t) {},
};

const wp_presentation_listener WaylandPresentation::presentationListener = {
    .clock_id =
        [](void *data, wp_presentation *, std::uint32_t clock) {
            static_cast<WaylandPresentation *>(data)->m_clock = clock;
        },
};

const wp_presentation_feedback_listener WaylandPresentation::feedbackListener = {
    .sync_output = [](void *, struct wp_presentation_feedback *, wl_output *) {},
    .presented =
        [](void *data, struct wp_presentation_feedback *, std::uint32_t secondsHigh,
           std::uint32_t secondsLow, std::uint32_t nanoseconds, std::uint32_t,
           std::uint32_t frameHigh, std::uint32_t frameLow, std::uint32_t flags) {
            auto *feedback = static_cast<Feedback *>(data);
            // The halves are widened before the shift, as shifting 32 bits by 32 is undefined:
            // high 1 and low 5 give 4294967301 seconds. The frame counter is joined the same way.
            const auto seconds =
                std::chrono::seconds(std::int64_t((std::uint64_t(secondsHigh) << 32) | secondsLow));
            // The request is left at 0 here; answer() or askForNextFrame fills it in.
            feedback->owner->answer(feedback,
                                    {.frame = (std::uint64_t(frameHigh) << 32) | frameLow,
                                     .at = seconds + std::chrono::nanoseconds(nanoseconds),
                                     .shown = true},
                                    flags);
        },
    .discarded =
        [](void *data, struct wp_presentation_feedback *) {
            auto *feedback = static_cast<Feedback *>(data);
            // A discarded frame has neither time nor counter, so both stay 0; its flags are not
            // merged by answer().
            feedback->owner->answer(feedback, {.shown = false}, 0);
        },
};

// Finds wp_presentation, checks its clock and only then starts the thread. An early return leaves
// what was made so far to the destructor.
QString WaylandPresentation::start() {
    m_queue = wl_display_create_queue(m_display);
    // The wrapper puts the registry on m_queue from its creation. Made from the display itself, it
    // would begin on the default queue, where another thread could dispatch its events before it
    // was moved.
    auto *display = static_cast<wl_display *>(wl_proxy_create_wrapper(m_display));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(display), m_queue);
    wl_registry *registry = wl_display_get_registry(display);
    wl_proxy_wrapper_destroy(display);
    wl_registry_add_listener(registry, &registryListener, this);
    // The globals, then the clock the compositor sends on the bind.
    const bool answered =
        wl_display_roundtrip_queue(m_display, m_queue) >= 0 &&
        (!m_presentation ||
         (wp_presentation_add_listener(m_presentation, &presentationListener, this) == 0 &&
          wl_display_roundtrip_queue(m_display, m_queue) >= 0));
    wl_registry_destroy(registry);
    if (!answered)
        return QStringLiteral("the compositor could not be asked for its frames");
    if (!m_presentation)
        return QStringLiteral("the compositor offers no presentation feedback (wp_presentation)");
    // The stopwatches read std::chrono::steady_clock, which is CLOCK_MONOTONIC on Linux.
    if (m_clock != CLOCK_MONOTONIC)
        return QStringLiteral("the compositor tells its frames' times on %1, not on the "
                              "stopwatches' CLOCK_MONOTONIC")
            .arg(clockName(m_clock));
    // Made before the thread, which puts it in its poll set at once.
    m_stop = eventfd(0, EFD_CLOEXEC);
    if (m_stop < 0)
        return QStringLiteral("no thread could wait for the frames' reports");
    // Comes last: up to here the roundtrips dispatch m_queue on the calling thread, from here on
    // readEvents does.
    m_thread = std::thread(&WaylandPresentation::readEvents, this);
    return {};
}

// Runs inside the dispatch of m_queue. The report is dropped if its drawing was abandoned, kept if
// no request has named it yet, and otherwise handed to the listener.
void WaylandPresentation::answer(Feedback *feedback, FrameReport report, std::uint32_t flags) {
    {
        const std::lock_guard lock(m_mutex);
        ++m_answered;
        if (report.shown) {
            ++m_shown;
            // Only flags common to all shown frames survive: one with vsync and hw_clock, then one
            // with vsync alone, leave vsync.
            m_everyFrameFlags &= flags;
        }
        if (feedback->abandoned) {
            forget(feedback);
            return;
        }
        if (feedback->request == 0) {
            // The frame came before askForNextFrame, which will find it here; the feedback stays
            // in m_feedbacks until then.
            feedback->early = report;
            return;
        }
        report.request = feedback->request;
        forget(feedback);
    }
    m_listener(report);
}

// With m_mutex held.
void WaylandPresentation::forget(Feedback *feedback) {
    if (m_unassigned == feedback)
        m_unassigned = nullptr;
    // The proxy goes first, as the erase frees the Feedback that holds it; callers must not touch
    // the feedback afterwards.
    wp_presentation_feedback_destroy(feedback->proxy);
    std::erase_if(m_feedbacks, [feedback](const auto &held) { return held.get() == feedback; });
}

// Each successful prepare must be followed by one read or one cancel, on every way out. Otherwise
// other threads that read this connection, Qt's among them, would wait for this one forever.
void WaylandPresentation::readEvents() {
    pollfd waits[] = {{wl_display_get_fd(m_display), POLLIN, 0}, {m_stop, POLLIN, 0}};
    for (;;) {
        // Ours first: a read may not begin while our queue holds events.
        while (wl_display_prepare_read_queue(m_display, m_queue) != 0)
            if (wl_display_dispatch_queue_pending(m_display, m_queue) < 0)
                return;
        // Requests still buffered go out before the thread sleeps, or their answers could not
        // come.
        wl_display_flush(m_display);
        // A signal that interrupts the poll does not end the loop.
        if (poll(waits, 2, -1) < 0 && errno != EINTR) {
            wl_display_cancel_read(m_display);
            return;
        }
        // Looked at before the display, so that a busy connection cannot delay the destructor's
        // join.
        if (waits[1].revents) {
            wl_display_cancel_read(m_display);
            return;
        }
        if (waits[0].revents & POLLIN) {
            // Qt's events read here go to Qt's queues, as its own reader would put them.
            if (wl_display_read_events(m_display) < 0)
                return;
        } else {
            wl_display_cancel_read(m_display);
            // The connection is gone with nothing left to read; polling it again would return at
            // once and spin.
            if (waits[0].revents & (POLLERR | POLLHUP))
                return;
        }
        // Runs the listeners for what was just read, and through answer() the caller's listener,
        // on this thread.
        if (wl_display_dispatch_queue_pending(m_display, m_queue) < 0)
            return;
    }
}

} // namespace

std::unique_ptr<FramePresentation> openWaylandPresentation(const PresentationTarget &target,
                                                           FramePresentation::Listener listener) {
    if (!target.waylandDisplay || !target.waylandSurface)
        return noFramePresentation(
            QStringLiteral("Qt's Wayland plugin did not give the window's surface"));
    auto presentation =
        std::make_unique<WaylandPresentation>(static_cast<wl_display *>(target.waylandDisplay),
                                              target.waylandSurface, std::move(listener));
    // After a failed start the half-made presentation is destroyed on return, and the caller gets
    // one that only gives the reason.
    if (const QString why = presentation->start(); !why.isEmpty())
        return noFramePresentation(why);
    return presentation;
}
