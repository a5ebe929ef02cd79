// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <chrono>
#include <cstdint>

// What Windows' desktop compositor tells of its frames (DWM_TIMING_INFO), the fields read here.
// Times are readings of the performance counter (QueryPerformanceCounter), counts as the
// compositor numbers its refreshes and its frames.
struct CompositionTiming {
    std::uint64_t refreshPeriod = 0;    // qpcRefreshPeriod: the display's refresh, in counts
    std::uint64_t vblank = 0;           // qpcVBlank: the latest vertical blank
    std::uint64_t refresh = 0;          // cRefresh: its number
    std::uint64_t composed = 0;         // qpcCompose: when the latest frame was composed
    std::uint64_t frame = 0;            // cFrame: its number
    std::uint64_t confirmedFrame = 0;   // cFrameConfirmed: the latest frame confirmed shown
    std::uint64_t confirmedRefresh = 0; // cRefreshConfirmed: the refresh it was shown at
};

// The compositor's calls and the clocks they are read on, so that how a request's frame is
// found, and its time converted, can be checked with a pretend system. The calls return an
// HRESULT (0: done).
class CompositionSystem {
public:
    virtual ~CompositionSystem() = default;

    // DwmIsCompositionEnabled: off, Windows draws the windows straight to the screen.
    virtual std::int32_t compositionEnabled(bool &enabled) const = 0;
    // DwmGetCompositionTimingInfo of the desktop (no window: Windows 8.1 takes none).
    virtual std::int32_t timing(CompositionTiming &timing) const = 0;
    // DwmFlush: waits for the compositor's next frame to be shown, or returns at once when it
    // has nothing outstanding.
    virtual std::int32_t flush() = 0;
    // Sleep(1): lets the compositor's refresh go on after a flush that came back at once.
    virtual void pause() = 0;

    // On the window's thread: makes the window's drawing so far reach the compositor
    // (GdiFlush), so that a frame composed after it holds it.
    virtual void flushDrawing() = 0;

    virtual std::int64_t performanceCounter() const = 0;   // QueryPerformanceCounter
    virtual std::int64_t performanceFrequency() const = 0; // counts per second
    // std::chrono::steady_clock, since its epoch.
    virtual std::chrono::nanoseconds steadyNow() const = 0;
};
