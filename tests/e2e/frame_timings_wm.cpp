// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

// A compositing window manager's frame timings, pretended, for the tests: it takes the screen's
// compositor selection (_NET_WM_CM_Sn) and adds _NET_WM_FRAME_DRAWN and _NET_WM_FRAME_TIMINGS to
// the window manager's _NET_SUPPORTED, but redirects no window: the X server draws them as
// before, so the first frame the server presents after the window's frame counter went even is
// the one that shows what the window drew. It answers each such value with both messages, their
// times in µs of the server's clock (CLOCK_MONOTONIC, its milliseconds wrapped at 32 bits), and
// logs on stdout:
//
//   ready                   once it owns the selection
//   watching WINDOW         once it follows the window's frame counter
//   counter VALUE           each value the window's frame counter took
//   told VALUE MSC UST      a frame it reported: the counter's value, the frame and its time
//
// The window's id comes on stdin, once the test knows it; then "sync VALUE" lines ask the window
// for that value, as a window manager does while it resizes the window. It stops when stdin
// closes.
//
// Usage: frame_timings_wm

#include <xcb/present.h>
#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace {

std::int64_t now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return std::int64_t(time.tv_sec) * 1000000 + time.tv_nsec / 1000;
}

std::int64_t asServerTime(std::int64_t us) {
    return ((us / 1000) & 0xffffffff) * 1000 + us % 1000;
}

xcb_atom_t atom(xcb_connection_t *c, const char *name) {
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
}

void send(xcb_connection_t *c, xcb_window_t window, xcb_atom_t type,
          const std::uint32_t (&data)[5]) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    std::memcpy(message.data.data32, data, sizeof data);
    xcb_send_event(c, 0, window, 0, reinterpret_cast<const char *>(&message));
}

int fail(const char *why) {
    std::fprintf(stderr, "frame_timings_wm: %s\n", why);
    return 1;
}

} // namespace

int main() {
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c))
        return fail("no X display");
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t *screen = screens.data;
    const xcb_query_extension_reply_t *sync = xcb_get_extension_data(c, &xcb_sync_id);
    const xcb_query_extension_reply_t *present = xcb_get_extension_data(c, &xcb_present_id);
    if (!sync || !sync->present || !present || !present->present)
        return fail("the X server lacks SYNC or Present");
    std::free(xcb_sync_initialize_reply(c, xcb_sync_initialize(c, 3, 1), nullptr));
    std::free(xcb_present_query_version_reply(c, xcb_present_query_version(c, 1, 0), nullptr));

    const xcb_window_t own = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, own, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const std::string selection = "_NET_WM_CM_S" + std::to_string(screenNumber);
    xcb_set_selection_owner(c, own, atom(c, selection.c_str()), XCB_CURRENT_TIME);
    const xcb_atom_t drawn = atom(c, "_NET_WM_FRAME_DRAWN");
    const xcb_atom_t timings = atom(c, "_NET_WM_FRAME_TIMINGS");
    const xcb_atom_t offered[] = {drawn, timings};
    xcb_change_property(c, XCB_PROP_MODE_APPEND, screen->root, atom(c, "_NET_SUPPORTED"),
                        XCB_ATOM_ATOM, 32, 2, offered);
    const std::uint32_t eid = xcb_generate_id(c);
    xcb_special_event_t *frames = xcb_register_for_special_xge(c, &xcb_present_id, eid, nullptr);
    xcb_present_select_input(c, eid, own, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
    const xcb_atom_t counterProperty = atom(c, "_NET_WM_SYNC_REQUEST_COUNTER");
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t syncRequest = atom(c, "_NET_WM_SYNC_REQUEST");
    std::printf("ready\n");
    std::fflush(stdout);

    xcb_window_t window = XCB_NONE;
    std::uint32_t nextRequest = 0;
    std::map<std::uint32_t, std::pair<std::int64_t, std::int64_t>> asked; // value, drawn
    std::string line;
    for (;;) {
        pollfd waits[] = {{0, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
        if (poll(waits, 2, -1) < 0)
            return fail("poll failed");
        if (waits[0].revents) {
            char byte = 0;
            if (read(0, &byte, 1) <= 0)
                return 0;
            if (byte != '\n') {
                line += byte;
                continue;
            }
            const std::string command = std::exchange(line, {});
            if (command.rfind("sync ", 0) == 0) {
                // As a window manager asks while it resizes the window with the mouse.
                const std::int64_t value = std::stoll(command.substr(5));
                send(c, window, protocols,
                     {syncRequest, XCB_CURRENT_TIME, std::uint32_t(value),
                      std::uint32_t(value >> 32), 1});
                xcb_flush(c);
                continue;
            }
            window = xcb_window_t(std::stoul(command, nullptr, 0));
            xcb_get_property_reply_t *property = xcb_get_property_reply(
                c, xcb_get_property(c, 0, window, counterProperty, XCB_ATOM_CARDINAL, 0, 2),
                nullptr);
            if (!property || xcb_get_property_value_length(property) != 8)
                return fail("the window has no frame counter beside its resize counter");
            const auto *counters =
                static_cast<const std::uint32_t *>(xcb_get_property_value(property));
            xcb_sync_create_alarm_value_list_t alarm{};
            alarm.counter = counters[1];
            alarm.valueType = XCB_SYNC_VALUETYPE_RELATIVE;
            alarm.value = {0, 1};
            alarm.testType = XCB_SYNC_TESTTYPE_POSITIVE_COMPARISON;
            alarm.delta = {0, 1};
            alarm.events = 1;
            std::free(property);
            xcb_sync_create_alarm_aux(c, xcb_generate_id(c),
                                      XCB_SYNC_CA_COUNTER | XCB_SYNC_CA_VALUE_TYPE |
                                          XCB_SYNC_CA_VALUE | XCB_SYNC_CA_TEST_TYPE |
                                          XCB_SYNC_CA_DELTA | XCB_SYNC_CA_EVENTS,
                                      &alarm);
            xcb_flush(c);
            std::printf("watching %s\n", command.c_str());
            std::fflush(stdout);
        }
        while (xcb_generic_event_t *event = xcb_poll_for_event(c)) {
            if (event->response_type == sync->first_event + XCB_SYNC_ALARM_NOTIFY) {
                const auto *alarm = reinterpret_cast<xcb_sync_alarm_notify_event_t *>(event);
                const std::int64_t value =
                    std::int64_t(alarm->counter_value.hi) << 32 | alarm->counter_value.lo;
                std::printf("counter %lld\n", static_cast<long long>(value));
                std::fflush(stdout);
                // The frame ends at an even value: the next frame the server presents shows it.
                if (value % 2 == 0) {
                    asked[++nextRequest] = {value, now()};
                    xcb_present_notify_msc(c, own, nextRequest, 0, 1, 0);
                    xcb_flush(c);
                }
            } else if (event->response_type == 0) {
                return fail("an X request failed");
            }
            std::free(event);
        }
        while (xcb_generic_event_t *event = xcb_poll_for_special_event(c, frames)) {
            const auto *complete = reinterpret_cast<xcb_present_complete_notify_event_t *>(event);
            const auto found = asked.find(complete->serial);
            if (found != asked.end()) {
                const auto [value, drawnAt] = found->second;
                asked.erase(found);
                const std::int64_t drawnServer = asServerTime(drawnAt);
                const auto lo = std::uint32_t(value), hi = std::uint32_t(value >> 32);
                send(c, window, drawn,
                     {lo, hi, std::uint32_t(drawnServer), std::uint32_t(drawnServer >> 32), 0});
                const auto offset = std::int32_t(std::int64_t(complete->ust) - drawnAt);
                send(c, window, timings, {lo, hi, std::uint32_t(offset), 16667, 0});
                xcb_flush(c);
                std::printf("told %lld %llu %llu\n", static_cast<long long>(value),
                            static_cast<unsigned long long>(complete->msc),
                            static_cast<unsigned long long>(complete->ust));
                std::fflush(stdout);
            }
            std::free(event);
        }
        if (xcb_connection_has_error(c))
            return fail("the X connection ended");
    }
}
