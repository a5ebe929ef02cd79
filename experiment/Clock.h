// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <chrono>
#include <cstdint>

// The monotonic time base of every measurement. Tests substitute a clock they move by hand.
class Clock {
public:
    virtual ~Clock() = default;
    // Time since an arbitrary fixed origin (on Linux: since boot), never going backwards.
    virtual std::chrono::nanoseconds now() const = 0;
    // Whether its readings are std::chrono::steady_clock's: the clock the display system's frame
    // times are given on, so that they can be set against the stopwatches without an estimate.
    virtual bool isSteadyClock() const { return false; }

    // Milliseconds since the origin, wrapped to 32 bits: the seed of each delay draw.
    std::uint32_t tickCountMs() const {
        return static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(now()).count());
    }
};

// std::chrono::steady_clock: CLOCK_MONOTONIC on Linux, QueryPerformanceCounter on Windows.
class SteadyClock final : public Clock {
public:
    std::chrono::nanoseconds now() const override {
        return std::chrono::steady_clock::now().time_since_epoch();
    }
    bool isSteadyClock() const override { return true; }
};

inline const Clock &systemClock() {
    static const SteadyClock clock;
    return clock;
}
