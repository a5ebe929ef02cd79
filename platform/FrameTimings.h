// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/FramePresentation.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

// The frame timings of a compositing X window manager, without the X calls. The window has a
// frame counter of its own beside the one Qt keeps for resizing: made odd when a frame starts and
// even when it ends; the compositor answers each even value with _NET_WM_FRAME_DRAWN (when it drew
// the frame that holds the window's content, in µs of the X server's clock) and then
// _NET_WM_FRAME_TIMINGS (when that frame was shown, as an offset from the drawing, 0 if it does
// not know).
class FrameTimingsLedger {
public:
    enum class Times { Unknown, Given, NotGiven };

    // The counter's values for request's frame: odd at its start, even at its end.
    std::pair<std::uint64_t, std::uint64_t> nextFrame(std::uint32_t request);
    // The window manager set the counter's next value itself (while it resizes the window).
    void jumpTo(std::uint64_t value);
    void drawn(std::uint64_t serial, std::int64_t drawnUs);
    // The report for the request whose frame this was; none for a frame nobody asked for, or one
    // the compositor does not say when it showed.
    std::optional<FrameReport> timings(std::uint64_t serial, std::int32_t presentationOffsetUs,
                                       std::chrono::nanoseconds now);
    // Whether the compositor tells when its frames are shown: given once any of its timings had
    // it, not given while none had; unknown before its first.
    Times times() const { return m_times; }

private:
    struct Asked {
        std::uint64_t serial;
        std::uint32_t request;
        std::optional<std::int64_t> drawnUs;
    };
    std::uint64_t m_value = 0;
    std::deque<Asked> m_asked;
    Times m_times = Times::Unknown;
};

// A time the compositor gave in µs of the X server's clock, whose milliseconds wrap at 32 bits,
// on std::chrono::steady_clock, read at now: exact where the server's clock is CLOCK_MONOTONIC.
std::chrono::nanoseconds serverTimeOnSteadyClock(std::int64_t serverUs,
                                                 std::chrono::nanoseconds now);
// Whether the X server's time serverMs (a timestamp it gave at now) is CLOCK_MONOTONIC's, as the
// compositor judges it: within a second.
bool serverClockIsSteady(std::uint32_t serverMs, std::chrono::nanoseconds now);

// On a compositing window manager: its frame timings for target where it offers them, else why
// not.
std::unique_ptr<FramePresentation> openFrameTimings(const PresentationTarget &target,
                                                    FramePresentation::Listener listener);
