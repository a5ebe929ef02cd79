// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/CompositionSystem.h"
#include "platform/FramePresentation.h"

#include <chrono>
#include <cstdint>
#include <memory>

// A reading of the performance counter as the time since its origin, to the nanosecond: what
// std::chrono::steady_clock reads at that moment where it is the performance counter (MinGW-w64:
// clock_gettime's CLOCK_MONOTONIC), up to its own rounding of under 1 ns.
std::chrono::nanoseconds performanceCounterTime(std::int64_t counter, std::int64_t frequency);

// Which frame showed a request's paint, and when, from the compositor's readings: the first
// taken when the paint had reached the compositor, then one after each flush. The frame is the
// first composed after the paint; its time, the vertical blank the compositor confirmed it shown
// at. Nothing is estimated: a reading that does not tell leaves the frame unknown.
class CompositionFrameSearch {
public:
    enum class Outcome {
        Waiting, // not shown yet: flush and read again
        Shown,   // frame() was shown at shownAt()
        Unknown, // the readings cannot tell which frame, or when
    };

    // flushedAt: the counter when the paint had reached the compositor.
    explicit CompositionFrameSearch(std::int64_t flushedAt) : m_flushedAt(flushedAt) {}

    Outcome take(const CompositionTiming &reading);
    std::uint64_t frame() const { return m_frame; }
    std::int64_t shownAt() const { return m_shownAt; }

    // A confirmed refresh this many refreshes before the latest vertical blank is dated on the
    // compositor's refresh grid from it; one further back is not dated at all.
    static constexpr std::uint64_t maxRefreshesBack = 2;

private:
    const std::int64_t m_flushedAt;
    bool m_first = true;
    std::uint64_t m_frame = 0;
    std::int64_t m_shownAt = 0;
};

// How long a request's frame is followed: half a second at 60 Hz, long after a compositor that
// has not confirmed it would, and before its row stops waiting for it.
constexpr std::uint64_t compositionRefreshesFollowed = 30;

// Frames reported from Windows' compositor through system, which it keeps; or, when the system
// cannot report them, why not.
std::unique_ptr<FramePresentation>
openCompositionPresentation(std::unique_ptr<CompositionSystem> system,
                            FramePresentation::Listener listener);
