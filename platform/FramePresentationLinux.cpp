// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/FirstFrameCheck.h"
#include "platform/FramePresentation.h"
#include "platform/FrameTimings.h"

#include "platform/FramePresentationWayland.h"

#include <xcb/present.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

namespace {

// The X server's Present extension. The window's thread sends PresentNotifyMSC on Qt's own
// connection right behind the paint's requests, so the server takes it only once the circle's
// pixels are in the window; it answers with the next frame after that, which a thread of ours
// reads on a connection of its own. Present's ust is CLOCK_MONOTONIC in µs, which is
// std::chrono::steady_clock on Linux: the frame's moment on the stopwatches' clock as it is.
class X11Presentation final : public FramePresentation {
public:
    X11Presentation(xcb_connection_t *qt, xcb_window_t window, xcb_connection_t *own,
                    Listener listener)
        : m_qt(qt), m_window(window), m_own(own), m_listener(std::move(listener)) {}

    ~X11Presentation() override {
        if (m_thread.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(m_stop, &one, sizeof one);
            m_thread.join();
        }
        if (m_special)
            xcb_unregister_for_special_event(m_own, m_special);
        if (m_stop >= 0)
            close(m_stop);
        xcb_disconnect(m_own);
    }

    // Empty when frames are reported from now on, else why not.
    QString start();

    bool reports() const override { return true; }
    QString source() const override {
        return QStringLiteral("the X server's Present extension: the first frame after the "
                              "circle's paint reached the server (PresentNotifyMSC), its time "
                              "(ust) on CLOCK_MONOTONIC; none where the frame counter moved "
                              "between the paint's start and that request");
    }

    void drawingBegins() override {
        // Target 0, divisor 0: answered at once with the frame counter as the server takes it,
        // ahead of the drawing's pixels in Qt's requests. Sent with them when Qt flushes.
        const std::uint32_t reading = readingSerial | (++m_readings & ~readingSerial);
        m_firstFrame.drawingBegan(reading);
        xcb_present_notify_msc(m_qt, m_window, reading, 0, 0, 0);
    }

    bool askForNextFrame(std::uint32_t request) override {
        m_firstFrame.askedForFrame(request);
        // Divisor 1, remainder 0: the next frame, never the one already shown.
        xcb_present_notify_msc(m_qt, m_window, request, 0, 1, 0);
        return xcb_flush(m_qt) > 0;
    }

private:
    // The serials of the counter's readings; a request's are the engine's, far below.
    static constexpr std::uint32_t readingSerial = 0x80000000u;

    void readReports();

    xcb_connection_t *const m_qt;
    const xcb_window_t m_window;
    xcb_connection_t *const m_own;
    const Listener m_listener;
    xcb_special_event_t *m_special = nullptr;
    int m_stop = -1;
    std::thread m_thread;
    std::uint32_t m_readings = 0; // the window's thread's own
    FirstFrameCheck m_firstFrame;
};

bool compositorRuns(xcb_connection_t *connection, int screen) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    std::free(atom);
    return owned;
}

QString X11Presentation::start() {
    const xcb_query_extension_reply_t *present = xcb_get_extension_data(m_own, &xcb_present_id);
    if (!present || !present->present)
        return QStringLiteral("the X server has no Present extension");
    xcb_present_query_version_reply_t *version =
        xcb_present_query_version_reply(m_own, xcb_present_query_version(m_own, 1, 0), nullptr);
    const bool answered = version != nullptr;
    std::free(version);
    if (!answered)
        return QStringLiteral("the X server's Present extension does not answer");
    // Asked once here, so that the first request of a trial finds the extension known.
    const xcb_query_extension_reply_t *onQt = xcb_get_extension_data(m_qt, &xcb_present_id);
    if (!onQt || !onQt->present)
        return QStringLiteral("the window's connection has no Present extension");

    const std::uint32_t eid = xcb_generate_id(m_own);
    m_special = xcb_register_for_special_xge(m_own, &xcb_present_id, eid, nullptr);
    xcb_generic_error_t *error =
        xcb_request_check(m_own, xcb_present_select_input_checked(
                                     m_own, eid, m_window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY));
    if (error) {
        std::free(error);
        return QStringLiteral("the X server does not report the frames of the window");
    }
    m_stop = eventfd(0, EFD_CLOEXEC);
    if (m_stop < 0)
        return QStringLiteral("no thread could wait for the frames' reports");
    m_thread = std::thread(&X11Presentation::readReports, this);
    return {};
}

void X11Presentation::readReports() {
    pollfd waits[] = {{xcb_get_file_descriptor(m_own), POLLIN, 0}, {m_stop, POLLIN, 0}};
    for (;;) {
        // Nothing else is asked for here: an error or a stray event is dropped.
        while (xcb_generic_event_t *other = xcb_poll_for_event(m_own))
            std::free(other);
        // Last, as each look reads what has come meanwhile: nothing of ours waits in a queue
        // while the thread sleeps.
        while (xcb_generic_event_t *event = xcb_poll_for_special_event(m_own, m_special)) {
            const auto *complete = reinterpret_cast<xcb_present_complete_notify_event_t *>(event);
            const bool frame = complete->event_type == XCB_PRESENT_EVENT_COMPLETE_NOTIFY &&
                               complete->kind == XCB_PRESENT_COMPLETE_KIND_NOTIFY_MSC;
            if (frame && (complete->serial & readingSerial)) {
                m_firstFrame.readingAnswered(complete->serial, complete->msc);
            } else if (frame) {
                m_listener({complete->serial, complete->msc,
                            std::chrono::microseconds(complete->ust),
                            complete->mode != XCB_PRESENT_COMPLETE_MODE_SKIP,
                            m_firstFrame.isFirstFrame(complete->serial, complete->msc)});
            }
            std::free(event);
        }
        if (xcb_connection_has_error(m_own))
            return;
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            return;
        if (waits[1].revents)
            return;
    }
}

} // namespace

std::unique_ptr<FramePresentation> openFramePresentation(const PresentationTarget &target,
                                                         FramePresentation::Listener listener) {
    const QString &platform = target.platformName;
    if (platform.startsWith(QLatin1String("wayland")))
        return openWaylandPresentation(target, std::move(listener));
    if (platform != QLatin1String("xcb") || !target.xcbConnection || !target.xcbWindow)
        return noFramePresentation(
            QStringLiteral("the window is not shown on a display (Qt platform %1)").arg(platform));

    // The display Qt opened: DISPLAY, as Qt reads it.
    int screen = 0;
    xcb_connection_t *own = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(own)) {
        xcb_disconnect(own);
        return noFramePresentation(QStringLiteral("the X server could not be asked for frames"));
    }
    // A compositor shows the window's content on frames of its own, which Present does not see:
    // only the compositor can tell when they are shown.
    if (compositorRuns(own, screen)) {
        xcb_disconnect(own);
        return openFrameTimings(target, std::move(listener));
    }
    auto presentation =
        std::make_unique<X11Presentation>(static_cast<xcb_connection_t *>(target.xcbConnection),
                                          target.xcbWindow, own, std::move(listener));
    if (const QString why = presentation->start(); !why.isEmpty())
        return noFramePresentation(why);
    return presentation;
}
