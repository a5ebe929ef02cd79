// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

// An observer of a Wayland compositor's output from outside the program under test: a small
// window of its own whose surface it commits anew every few milliseconds, each commit with
// presentation-time feedback. It logs, on stdout, one line each:
//
//   clock ID                the clock the compositor tells its times on (a clockid_t)
//   frame SEQ NS FLAGS      a frame the compositor presented one of the window's commits on:
//                           its frame counter, its time in ns on that clock, its flags (hex)
//
// Commits that a later one replaced before a frame are discarded and not logged; as there are
// several commits a frame, every frame of the output the window is on is logged. It stops when
// stdin closes.
//
// Usage: wayland_frame_watch

#include "presentation-time-client-protocol.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <poll.h>
#include <sys/mman.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

constexpr int side = 16;
constexpr long commitIntervalNs = 3'000'000;

struct Watch {
    wl_compositor *compositor = nullptr;
    wl_shm *shm = nullptr;
    xdg_wm_base *shell = nullptr;
    wp_presentation *presentation = nullptr;
    std::uint32_t clock = ~0u;
    bool configured = false;
    std::uint32_t pixel = 0;
};

void global(void *data, wl_registry *registry, std::uint32_t name, const char *interface,
            std::uint32_t) {
    auto *watch = static_cast<Watch *>(data);
    const std::string_view is(interface);
    if (is == wl_compositor_interface.name)
        watch->compositor = static_cast<wl_compositor *>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    else if (is == wl_shm_interface.name)
        watch->shm = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (is == xdg_wm_base_interface.name)
        watch->shell =
            static_cast<xdg_wm_base *>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    else if (is == wp_presentation_interface.name)
        watch->presentation = static_cast<wp_presentation *>(
            wl_registry_bind(registry, name, &wp_presentation_interface, 1));
}

void globalRemoved(void *, wl_registry *, std::uint32_t) {}
const wl_registry_listener registryListener{global, globalRemoved};

void ping(void *, xdg_wm_base *shell, std::uint32_t serial) {
    xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener shellListener{ping};

void clockId(void *data, wp_presentation *, std::uint32_t clock) {
    static_cast<Watch *>(data)->clock = clock;
}
const wp_presentation_listener presentationListener{clockId};

void configure(void *data, xdg_surface *surface, std::uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    static_cast<Watch *>(data)->configured = true;
}
const xdg_surface_listener surfaceListener{configure};

void toplevelConfigure(void *, xdg_toplevel *, std::int32_t, std::int32_t, wl_array *) {}
void toplevelClose(void *, xdg_toplevel *) {}
// Bound at version 1: the later events never come.
const xdg_toplevel_listener toplevelListener{toplevelConfigure, toplevelClose, nullptr, nullptr};

void syncOutput(void *, struct wp_presentation_feedback *, wl_output *) {}
void presented(void *, struct wp_presentation_feedback *feedback, std::uint32_t secondsHigh,
               std::uint32_t secondsLow, std::uint32_t nanoseconds, std::uint32_t,
               std::uint32_t seqHigh, std::uint32_t seqLow, std::uint32_t flags) {
    const std::uint64_t seconds = (std::uint64_t(secondsHigh) << 32) | secondsLow;
    std::printf("frame %llu %llu %x\n",
                static_cast<unsigned long long>((std::uint64_t(seqHigh) << 32) | seqLow),
                static_cast<unsigned long long>(seconds * 1'000'000'000u + nanoseconds), flags);
    std::fflush(stdout);
    wp_presentation_feedback_destroy(feedback);
}
void discarded(void *, struct wp_presentation_feedback *feedback) {
    wp_presentation_feedback_destroy(feedback);
}
const wp_presentation_feedback_listener feedbackListener{syncOutput, presented, discarded};

wl_buffer *makeBuffer(wl_shm *shm, std::uint32_t **pixels) {
    const int size = side * side * 4;
    const int fd = memfd_create("wayland_frame_watch", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0)
        return nullptr;
    void *memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    *pixels = static_cast<std::uint32_t *>(memory);
    wl_shm_pool *pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer *buffer =
        wl_shm_pool_create_buffer(pool, 0, side, side, side * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

} // namespace

int main() {
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland display to connect to\n");
        return 1;
    }
    Watch watch;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &watch);
    wl_display_roundtrip(display);
    if (!watch.compositor || !watch.shm || !watch.shell) {
        std::fprintf(stderr, "the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    if (!watch.presentation) {
        std::printf("none\n");
        std::fflush(stdout);
        return 0;
    }
    xdg_wm_base_add_listener(watch.shell, &shellListener, nullptr);
    wp_presentation_add_listener(watch.presentation, &presentationListener, &watch);
    wl_surface *surface = wl_compositor_create_surface(watch.compositor);
    xdg_surface *shellSurface = xdg_wm_base_get_xdg_surface(watch.shell, surface);
    xdg_surface_add_listener(shellSurface, &surfaceListener, &watch);
    xdg_toplevel *toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &toplevelListener, nullptr);
    xdg_toplevel_set_title(toplevel, "frame watch");
    wl_surface_commit(surface);
    while (!watch.configured)
        if (wl_display_dispatch(display) < 0)
            return 1;
    std::printf("clock %u\n", watch.clock);
    std::fflush(stdout);

    std::uint32_t *pixels = nullptr;
    wl_buffer *buffer = makeBuffer(watch.shm, &pixels);
    if (!buffer) {
        std::fprintf(stderr, "no shared memory for the window's buffer\n");
        return 1;
    }
    const int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    const itimerspec every{{0, commitIntervalNs}, {0, commitIntervalNs}};
    timerfd_settime(timer, 0, &every, nullptr);
    pollfd waits[] = {{wl_display_get_fd(display), POLLIN, 0}, {timer, POLLIN, 0}, {0, POLLIN, 0}};
    for (;;) {
        while (wl_display_prepare_read(display) != 0)
            wl_display_dispatch_pending(display);
        wl_display_flush(display);
        if (poll(waits, 3, -1) < 0) {
            wl_display_cancel_read(display);
            continue;
        }
        if (waits[0].revents & POLLIN) {
            if (wl_display_read_events(display) < 0)
                return 1;
        } else {
            wl_display_cancel_read(display);
        }
        wl_display_dispatch_pending(display);
        if (waits[2].revents) {
            char byte;
            // Ended as it is: the feedback still out is the compositor's to drop.
            if (read(0, &byte, 1) <= 0)
                std::_Exit(0);
        }
        if (waits[1].revents & POLLIN) {
            std::uint64_t expirations = 0;
            if (read(timer, &expirations, sizeof expirations) < 0)
                continue;
            // A new colour each commit: its content changes, never a commit with nothing new.
            ++watch.pixel;
            for (int i = 0; i < side * side; ++i)
                pixels[i] = watch.pixel & 0xff;
            struct wp_presentation_feedback *feedback =
                wp_presentation_feedback(watch.presentation, surface);
            wp_presentation_feedback_add_listener(feedback, &feedbackListener, nullptr);
            wl_surface_attach(surface, buffer, 0, 0);
            wl_surface_damage(surface, 0, 0, side, side);
            wl_surface_commit(surface);
        }
    }
}
