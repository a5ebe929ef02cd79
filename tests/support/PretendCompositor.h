// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <time.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// A Wayland compositor of a test's own, on a thread of its own, for one client on a socket pair:
// it offers wl_compositor (surfaces that hold nothing) and, when asked to, wp_presentation on a
// clock the test names. It answers each presentation feedback only when the test tells it to.
class PretendCompositor {
public:
    struct Options {
        bool presentation = true;
        std::uint32_t clock = CLOCK_MONOTONIC;
    };
    explicit PretendCompositor(Options options);
    ~PretendCompositor();
    PretendCompositor(const PretendCompositor &) = delete;
    PretendCompositor &operator=(const PretendCompositor &) = delete;

    // The client's end of the connection, for wl_display_connect_to_fd (which takes it).
    int takeClientEnd();
    // How many feedback objects the client has asked for so far.
    int feedbacksAsked() const { return m_asked.load(); }
    // Answers the feedback asked for index-th (from 0): shown on frame `frame` at `at` (ns on
    // the compositor's clock) with the protocol's flags, or discarded.
    void present(int index, std::uint64_t frame, std::uint64_t at, std::uint32_t flags);
    void discard(int index);

    // What the compositor's thread keeps.
    struct State;

private:
    void run(std::function<void()> task);
    std::unique_ptr<State> m_state;
    std::atomic<int> m_asked{0};
};
