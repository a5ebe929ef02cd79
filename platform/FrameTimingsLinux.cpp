// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/FrameTimings.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using std::chrono::steady_clock;

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name) {
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// A property of 32-bit values; empty where it is not set.
std::vector<std::uint32_t> readProperty(xcb_connection_t *connection, xcb_window_t window,
                                        xcb_atom_t property, xcb_atom_t type) {
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr);
    std::vector<std::uint32_t> values;
    if (reply && reply->format == 32) {
        const auto *begin = static_cast<const std::uint32_t *>(xcb_get_property_value(reply));
        values.assign(begin, begin + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
}

// The server's time now, in its milliseconds: the timestamp of a change of a property of a window
// of our own.
std::optional<std::uint32_t> serverTime(xcb_connection_t *connection, xcb_window_t root) {
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, 0, window, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                        8, 0, nullptr);
    xcb_flush(connection);
    std::optional<std::uint32_t> time;
    while (!time) {
        xcb_generic_event_t *event = xcb_wait_for_event(connection);
        if (!event)
            break;
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
            time = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
        std::free(event);
    }
    xcb_destroy_window(connection, window);
    return time;
}

struct Atoms {
    xcb_atom_t counter, drawn, timings, protocols, syncRequest;
};

// The window manager's answers come to the window's client, Qt's connection, as client messages:
// they are taken from Qt's queue on the window's thread, a few comparisons for every other
// event. The counter is set on Qt's connection too, right behind the paint's requests, so the
// compositor sees it go even only once the circle's pixels are in the window.
class X11FrameTimings final : public FramePresentation, public QAbstractNativeEventFilter {
public:
    X11FrameTimings(xcb_connection_t *qt, xcb_window_t window, xcb_sync_counter_t qtCounter,
                    const Atoms &atoms, Listener listener)
        : m_qt(qt), m_window(window), m_qtCounter(qtCounter), m_atoms(atoms),
          m_listener(std::move(listener)) {}

    ~X11FrameTimings() override {
        if (QCoreApplication *application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
        if (!m_counter)
            return;
        // Qt's counter alone again, as Qt set it; the window may be gone already.
        xcb_discard_reply(m_qt, xcb_change_property_checked(m_qt, XCB_PROP_MODE_REPLACE, m_window,
                                                            m_atoms.counter, XCB_ATOM_CARDINAL, 32,
                                                            1, &m_qtCounter)
                                    .sequence);
        xcb_sync_destroy_counter(m_qt, m_counter);
        xcb_flush(m_qt);
    }

    // Empty when the window's frames are timed from now on, else why not.
    QString start();

    bool reports() const override {
        return m_ledger.times() != FrameTimingsLedger::Times::NotGiven;
    }
    QString source() const override {
        if (m_ledger.times() == FrameTimingsLedger::Times::NotGiven)
            return QStringLiteral("the compositing window manager draws the window's frames but "
                                  "does not say when it shows them (its _NET_WM_FRAME_TIMINGS "
                                  "have no presentation time)");
        return QStringLiteral("the compositing window manager's frame timings: the presentation "
                              "of the first frame it drew after the circle's paint reached the "
                              "X server (_NET_WM_FRAME_DRAWN and _NET_WM_FRAME_TIMINGS), on the "
                              "X server's clock, which is CLOCK_MONOTONIC");
    }

    // Asked even of a compositor that has not told yet when a frame was shown: the one at the
    // window's mapping may have been hidden. No row waits for it then.
    bool askForNextFrame(std::uint32_t request) override {
        const auto [start, end] = m_ledger.nextFrame(request);
        setCounter(start);
        setCounter(end);
        return xcb_flush(m_qt) > 0 && m_ledger.times() != FrameTimingsLedger::Times::NotGiven;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override;

private:
    void setCounter(std::uint64_t value) {
        xcb_sync_set_counter(
            m_qt, m_counter,
            {static_cast<std::int32_t>(value >> 32), static_cast<std::uint32_t>(value)});
    }

    xcb_connection_t *const m_qt;
    const xcb_window_t m_window;
    const xcb_sync_counter_t m_qtCounter;
    const Atoms m_atoms;
    const Listener m_listener;
    xcb_sync_counter_t m_counter = 0;
    FrameTimingsLedger m_ledger;
};

QString X11FrameTimings::start() {
    const xcb_query_extension_reply_t *sync = xcb_get_extension_data(m_qt, &xcb_sync_id);
    if (!sync || !sync->present)
        return QStringLiteral("the X server has no SYNC extension for the window's frame counter");
    m_counter = xcb_generate_id(m_qt);
    xcb_generic_error_t *error =
        xcb_request_check(m_qt, xcb_sync_create_counter_checked(m_qt, m_counter, {0, 0}));
    if (error) {
        std::free(error);
        m_counter = 0;
        return QStringLiteral("the window's frame counter could not be made");
    }
    // Two counters: Qt's for resizing, which the window manager then no longer waits on, and ours.
    const std::uint32_t counters[] = {m_qtCounter, m_counter};
    xcb_change_property(m_qt, XCB_PROP_MODE_REPLACE, m_window, m_atoms.counter, XCB_ATOM_CARDINAL,
                        32, 2, counters);
    xcb_flush(m_qt);
    QCoreApplication::instance()->installNativeEventFilter(this);
    return {};
}

bool X11FrameTimings::nativeEventFilter(const QByteArray &type, void *message, qintptr *) {
    if (type != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *client = reinterpret_cast<const xcb_client_message_event_t *>(event);
    if (client->window != m_window || client->format != 32)
        return false;
    const std::uint32_t *data = client->data.data32;
    const std::uint64_t serial = data[0] | std::uint64_t(data[1]) << 32;
    if (client->type == m_atoms.drawn) {
        m_ledger.drawn(serial, std::int64_t(data[2] | std::uint64_t(data[3]) << 32));
        return true;
    }
    if (client->type == m_atoms.timings) {
        const auto now = steady_clock::now().time_since_epoch();
        if (const auto report = m_ledger.timings(serial, std::int32_t(data[2]), now))
            m_listener(*report);
        return true;
    }
    // While it resizes the window, the window manager waits for our counter, not Qt's: it is
    // told at once, as without a counter; Qt still answers on its own.
    if (client->type == m_atoms.protocols && data[0] == m_atoms.syncRequest && data[4] == 1) {
        const std::uint64_t value = data[2] | std::uint64_t(data[3]) << 32;
        m_ledger.jumpTo(value);
        setCounter(value & ~std::uint64_t(1));
        xcb_flush(m_qt);
    }
    return false;
}

} // namespace

std::unique_ptr<FramePresentation> openFrameTimings(const PresentationTarget &target,
                                                    FramePresentation::Listener listener) {
    const QString none = QStringLiteral(
        "a compositing window manager shows the window on frames of its own and does not report "
        "them");
    int screenNumber = 0;
    xcb_connection_t *own = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(own)) {
        xcb_disconnect(own);
        return noFramePresentation(QStringLiteral("the X server could not be asked for frames"));
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(own));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const Atoms atoms{internAtom(own, "_NET_WM_SYNC_REQUEST_COUNTER"),
                      internAtom(own, "_NET_WM_FRAME_DRAWN"),
                      internAtom(own, "_NET_WM_FRAME_TIMINGS"), internAtom(own, "WM_PROTOCOLS"),
                      internAtom(own, "_NET_WM_SYNC_REQUEST")};
    const std::vector<std::uint32_t> supported =
        readProperty(own, root, internAtom(own, "_NET_SUPPORTED"), XCB_ATOM_ATOM);
    const auto offers = [&supported](xcb_atom_t atom) {
        return std::find(supported.begin(), supported.end(), atom) != supported.end();
    };
    const auto window = static_cast<xcb_window_t>(target.xcbWindow);
    const std::vector<std::uint32_t> qtCounters =
        readProperty(own, window, atoms.counter, XCB_ATOM_CARDINAL);
    const std::optional<std::uint32_t> serverMs = serverTime(own, root);
    const auto now = steady_clock::now().time_since_epoch();
    xcb_disconnect(own);

    if (!offers(atoms.drawn) || !offers(atoms.timings))
        return noFramePresentation(none);
    if (qtCounters.empty())
        return noFramePresentation(
            QStringLiteral("the compositing window manager times the frames of windows with a "
                           "frame counter, and the window has none"));
    if (!serverMs || !serverClockIsSteady(*serverMs, now))
        return noFramePresentation(QStringLiteral(
            "the compositing window manager times its frames on the X server's clock, which is "
            "not CLOCK_MONOTONIC, the stopwatches' clock"));
    auto timings =
        std::make_unique<X11FrameTimings>(static_cast<xcb_connection_t *>(target.xcbConnection),
                                          window, qtCounters.front(), atoms, std::move(listener));
    if (const QString why = timings->start(); !why.isEmpty())
        return noFramePresentation(why);
    return timings;
}
