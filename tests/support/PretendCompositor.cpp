// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "tests/support/PretendCompositor.h"

#include "presentation-time-server-protocol.h"

#include <wayland-server.h>

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// Runs a Wayland server on a thread of the test's own process, with one client joined to it by a
// socket pair. The client's feedback requests are kept, in the order asked, and stay unanswered
// until the test answers one by its index through present() or discard(). Once the thread runs,
// those calls don't touch Wayland objects themselves: run() queues a task under the mutex and
// writes to an eventfd, and the server's event loop carries the task out. The destructor ends the
// loop the same way, then joins the thread before it takes the server apart.
struct PretendCompositor::State {
    Options options;
    wl_display *display = nullptr;
    int clientEnd = -1;
    int wake = -1;
    wl_event_source *woken = nullptr;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    // Guarded by mutex: run() adds to it on the caller's thread, the eventfd callback empties it
    // on the server's.
    std::vector<std::function<void()>> tasks;
    // Used on the server thread alone, so it needs no lock.
    std::vector<wl_resource *> feedbacks; // by the order asked; null once answered
    std::atomic<int> *asked = nullptr;
    std::thread thread;
};

namespace {

void destroyResource(wl_client *, wl_resource *resource) {
    wl_resource_destroy(resource);
}

// Surfaces hold nothing: the client only names them in its feedback requests.
const struct wl_surface_interface surfaceRequests = {
    .destroy = destroyResource,
    .attach = [](wl_client *, wl_resource *, wl_resource *, std::int32_t, std::int32_t) {},
    .damage = [](wl_client *, wl_resource *, std::int32_t, std::int32_t, std::int32_t,
                 std::int32_t) {},
    .frame = [](wl_client *, wl_resource *, std::uint32_t) {},
    .set_opaque_region = [](wl_client *, wl_resource *, wl_resource *) {},
    .set_input_region = [](wl_client *, wl_resource *, wl_resource *) {},
    .commit = [](wl_client *, wl_resource *) {},
    .set_buffer_transform = [](wl_client *, wl_resource *, std::int32_t) {},
    .set_buffer_scale = [](wl_client *, wl_resource *, std::int32_t) {},
    .damage_buffer = [](wl_client *, wl_resource *, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t) {},
    .offset = [](wl_client *, wl_resource *, std::int32_t, std::int32_t) {},
};

const struct wl_compositor_interface compositorRequests = {
    .create_surface =
        [](wl_client *client, wl_resource *compositor, std::uint32_t id) {
            wl_resource *surface = wl_resource_create(client, &wl_surface_interface,
                                                      wl_resource_get_version(compositor), id);
            wl_resource_set_implementation(surface, &surfaceRequests, nullptr, nullptr);
        },
    .create_region = [](wl_client *, wl_resource *, std::uint32_t) {},
};

const struct wp_presentation_interface presentationRequests = {
    .destroy = destroyResource,
    .feedback =
        [](wl_client *client, wl_resource *presentation, wl_resource *, std::uint32_t id) {
            auto *state =
                static_cast<PretendCompositor::State *>(wl_resource_get_user_data(presentation));
            wl_resource *feedback =
                wl_resource_create(client, &wp_presentation_feedback_interface, 1, id);
            wl_resource_set_implementation(feedback, nullptr, nullptr, nullptr);
            // An answered entry is nulled, not erased, so an index stays good: once the count
            // reads 3, indexes 0 to 2 exist.
            state->feedbacks.push_back(feedback);
            ++*state->asked;
        },
};

} // namespace

PretendCompositor::PretendCompositor(Options options) : m_state(std::make_unique<State>()) {
    State &state = *m_state;
    state.options = options;
    state.asked = &m_asked;
    state.display = wl_display_create();
    // Offered at version 1, which each surface takes over from its compositor, so a client can't
    // use later requests such as damage_buffer.
    wl_global_create(state.display, &wl_compositor_interface, 1, &state,
                     [](wl_client *client, void *, std::uint32_t version, std::uint32_t id) {
                         wl_resource *compositor =
                             wl_resource_create(client, &wl_compositor_interface, int(version), id);
                         wl_resource_set_implementation(compositor, &compositorRequests, nullptr,
                                                        nullptr);
                     });
    if (options.presentation)
        wl_global_create(
            state.display, &wp_presentation_interface, 1, &state,
            [](wl_client *client, void *data, std::uint32_t version, std::uint32_t id) {
                auto *own = static_cast<State *>(data);
                wl_resource *presentation =
                    wl_resource_create(client, &wp_presentation_interface, int(version), id);
                wl_resource_set_implementation(presentation, &presentationRequests, own, nullptr);
                // Sent at bind, so the client knows which clock the timestamps of later answers
                // belong to.
                wp_presentation_send_clock_id(presentation, own->options.clock);
            });
    int ends[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
    // The server's client owns ends[0] from here on; the other end stays in State until
    // takeClientEnd() hands it out.
    wl_client_create(state.display, ends[0]);
    state.clientEnd = ends[1];
    state.wake = eventfd(0, EFD_CLOEXEC);
    state.woken = wl_event_loop_add_fd(
        wl_display_get_event_loop(state.display), state.wake, WL_EVENT_READABLE,
        [](int fd, std::uint32_t, void *data) {
            std::uint64_t count = 0;
            // Reading sets the counter back to zero; otherwise the descriptor would stay readable
            // and the loop would spin. Three run() calls before one wake-up give a single read and
            // three tasks.
            [[maybe_unused]] const ssize_t got = read(fd, &count, sizeof count);
            auto *own = static_cast<State *>(data);
            std::vector<std::function<void()>> tasks;
            {
                // The lock covers only the swap, so a task may itself call run() without a
                // deadlock; what it queues waits for the next wake-up.
                const std::lock_guard lock(own->mutex);
                tasks.swap(own->tasks);
            }
            for (const auto &task : tasks)
                task();
            return 0;
        },
        &state);
    // Started last: from here on the display belongs to this thread.
    state.thread = std::thread([&state] {
        wl_event_loop *loop = wl_display_get_event_loop(state.display);
        while (!state.stop) {
            // Dispatching doesn't send what is buffered for clients, so events from the previous
            // turn go out here, before the loop sleeps again.
            wl_display_flush_clients(state.display);
            wl_event_loop_dispatch(loop, 50);
        }
    });
}

PretendCompositor::~PretendCompositor() {
    State &state = *m_state;
    // Sent as a task, so that tasks queued earlier still run and the loop wakes at once instead of
    // sitting out its 50 ms.
    run([&state] { state.stop = true; });
    state.thread.join();
    // The event source goes before the display whose loop holds it, and before its descriptor is
    // closed.
    wl_event_source_remove(state.woken);
    wl_display_destroy_clients(state.display);
    wl_display_destroy(state.display);
    close(state.wake);
    if (state.clientEnd >= 0)
        close(state.clientEnd);
}

int PretendCompositor::takeClientEnd() {
    // The caller owns the descriptor afterwards and must close it; a second call gives -1.
    return std::exchange(m_state->clientEnd, -1);
}

// Returns without waiting for the task, so whatever the task captures must outlive the call.
void PretendCompositor::run(std::function<void()> task) {
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->tasks.push_back(std::move(task));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_state->wake, &one, sizeof one);
}

// The index must name a request that has already arrived and has no answer yet.
void PretendCompositor::present(int index, std::uint64_t frame, std::uint64_t at,
                                std::uint32_t flags) {
    State *state = m_state.get();
    run([state, index, frame, at, flags] {
        wl_resource *&feedback = state->feedbacks.at(std::size_t(index));
        const std::uint64_t seconds = at / 1'000'000'000u;
        // The protocol carries 64-bit values as two 32-bit halves, high first: at = 5'000'000'123
        // is sent as 0, 5 and 123 ns, and frame 4'294'967'303 as 1 and 7.
        wp_presentation_feedback_send_presented(
            feedback, std::uint32_t(seconds >> 32), std::uint32_t(seconds),
            std::uint32_t(at % 1'000'000'000u), 16'666'667, std::uint32_t(frame >> 32),
            std::uint32_t(frame), flags);
        // An answer is the last event of a feedback object, so its resource goes with it.
        wl_resource_destroy(std::exchange(feedback, nullptr));
    });
}

void PretendCompositor::discard(int index) {
    State *state = m_state.get();
    run([state, index] {
        wl_resource *&feedback = state->feedbacks.at(std::size_t(index));
        wp_presentation_feedback_send_discarded(feedback);
        wl_resource_destroy(std::exchange(feedback, nullptr));
    });
}
