// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <chrono>
#include <cstdint>

// What the display system told of the first frame after a trial's circle was handed to it.
struct PresentedFrame {
    std::uint32_t request = 0;      // as TrialView::askForPresentation was given it
    std::uint64_t frame = 0;        // the display's frame counter
    std::chrono::nanoseconds at{0}; // when the frame was shown
    bool onSteadyClock = true;      // `at` is a reading of std::chrono::steady_clock
    bool shown = true;              // false: the display system discarded the frame
    // false: an earlier frame may have shown the circle, and which one first did is not known
    bool firstKnown = true;
};

// How long a recorded row waits for its frame once the right button was pressed: the frame is
// due a refresh or two after the paint, long before any right press; a display that has not told
// by then is not going to, and the row goes on without.
constexpr std::chrono::milliseconds presentationWaitBound{1000};
