// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

// An observer of an X display from outside the program under test. It logs, on stdout, one line
// each, times in µs of CLOCK_MONOTONIC:
//
//   frame MSC UST              every frame the X server presents, asked for through
//                              PresentNotifyMSC on a window of its own, a few frames ahead
//   pixel VALUE A B AFTER BEFORE
//                              the pixel at X Y of the screen changed to VALUE (hex): after
//                              AFTER, when a look showed the old value with the frame counter at
//                              A, and before BEFORE, when a look showed the new one with it at B
//   told SERIAL MSC UST        a frame the server reported to the watched window's client
//
// It looks at the pixel as often as the server answers, each look followed by PresentNotifyMSC
// for the current frame, which the server takes right after it. It stops when stdin closes.
//
// Usage: frame_watch X Y WINDOW

#include <xcb/present.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::uint64_t now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return std::uint64_t(time.tv_sec) * 1000000u + std::uint64_t(time.tv_nsec) / 1000u;
}

// Frames are asked for under odd serials, looks under even ones.
constexpr std::uint32_t frameSerial(std::uint64_t msc) {
    return std::uint32_t(msc << 1) | 1u;
}

bool stdinClosed() {
    pollfd input{0, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0)
        return false;
    char byte;
    return fread(&byte, 1, 1, stdin) == 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: frame_watch X Y WINDOW\n");
        return 2;
    }
    const auto x = std::int16_t(std::atoi(argv[1]));
    const auto y = std::int16_t(std::atoi(argv[2]));
    const auto watched = xcb_window_t(std::stoul(argv[3], nullptr, 0));
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "frame_watch: no X display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t *screen = screens.data;
    const xcb_query_extension_reply_t *present = xcb_get_extension_data(c, &xcb_present_id);
    if (!present || !present->present) {
        std::fprintf(stderr, "frame_watch: the X server has no Present extension\n");
        return 1;
    }
    std::free(xcb_present_query_version_reply(c, xcb_present_query_version(c, 1, 0), nullptr));

    const xcb_window_t own = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, own, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const std::uint32_t ownEvents = xcb_generate_id(c);
    xcb_special_event_t *ownQueue =
        xcb_register_for_special_xge(c, &xcb_present_id, ownEvents, nullptr);
    xcb_present_select_input(c, ownEvents, own, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
    const std::uint32_t watchedEvents = xcb_generate_id(c);
    xcb_special_event_t *watchedQueue =
        xcb_register_for_special_xge(c, &xcb_present_id, watchedEvents, nullptr);
    if (xcb_generic_error_t *error = xcb_request_check(
            c, xcb_present_select_input_checked(c, watchedEvents, watched,
                                                XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY))) {
        std::fprintf(stderr, "frame_watch: window %s cannot be watched (error %d)\n", argv[3],
                     error->error_code);
        return 1;
    }

    std::uint64_t askedUpTo = 0; // the last frame asked for
    std::uint64_t loggedUpTo = 0;
    std::uint32_t lookSerial = 0;
    bool known = false;
    std::uint32_t pixel = 0;
    std::uint64_t lastLookSent = 0;
    std::uint64_t lastLookFrame = 0;

    // One look: the pixel, then the frame counter as the server has it right after.
    for (;;) {
        if (stdinClosed())
            return 0;
        const std::uint64_t sent = now();
        lookSerial += 2;
        const xcb_get_image_cookie_t image =
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, x, y, 1, 1, ~0u);
        xcb_present_notify_msc(c, own, lookSerial, 0, 0, 0);
        xcb_flush(c);
        xcb_get_image_reply_t *reply = xcb_get_image_reply(c, image, nullptr);
        if (!reply) {
            std::fprintf(stderr, "frame_watch: the pixel could not be read\n");
            return 1;
        }
        std::uint32_t value = 0;
        const int length = xcb_get_image_data_length(reply);
        const std::uint8_t *data = xcb_get_image_data(reply);
        for (int i = 0; i < length && i < 4; ++i)
            value |= std::uint32_t(data[i]) << (8 * i);
        value &= 0xffffffu;
        std::free(reply);

        std::uint64_t lookFrame = 0;
        bool looked = false;
        while (!looked) {
            auto *event = reinterpret_cast<xcb_present_complete_notify_event_t *>(
                xcb_wait_for_special_event(c, ownQueue));
            if (!event) {
                std::fprintf(stderr, "frame_watch: the X connection ended\n");
                return 1;
            }
            if (event->serial == lookSerial) {
                lookFrame = event->msc;
                looked = true;
            } else if ((event->serial & 1u) && event->msc > loggedUpTo &&
                       event->serial == frameSerial(event->msc)) {
                std::printf("frame %llu %llu\n", static_cast<unsigned long long>(event->msc),
                            static_cast<unsigned long long>(event->ust));
                loggedUpTo = event->msc;
            }
            std::free(event);
        }
        const std::uint64_t received = now();
        // Every frame from the first look on, four asked for ahead.
        if (askedUpTo == 0)
            askedUpTo = lookFrame;
        while (askedUpTo < lookFrame + 4) {
            ++askedUpTo;
            xcb_present_notify_msc(c, own, frameSerial(askedUpTo), askedUpTo, 0, 0);
        }
        xcb_flush(c);

        while (xcb_generic_event_t *told = xcb_poll_for_special_event(c, watchedQueue)) {
            const auto *complete = reinterpret_cast<xcb_present_complete_notify_event_t *>(told);
            std::printf("told %u %llu %llu\n", complete->serial,
                        static_cast<unsigned long long>(complete->msc),
                        static_cast<unsigned long long>(complete->ust));
            std::free(told);
        }
        while (xcb_generic_event_t *other = xcb_poll_for_event(c))
            std::free(other);

        if (known && value != pixel)
            std::printf("pixel %06x %llu %llu %llu %llu\n", value,
                        static_cast<unsigned long long>(lastLookFrame),
                        static_cast<unsigned long long>(lookFrame),
                        static_cast<unsigned long long>(lastLookSent),
                        static_cast<unsigned long long>(received));
        else if (!known)
            std::printf("ready %06x\n", value);
        std::fflush(stdout);
        known = true;
        pixel = value;
        lastLookSent = sent;
        lastLookFrame = lookFrame;
        const timespec pause{0, 200000};
        nanosleep(&pause, nullptr);
    }
}
