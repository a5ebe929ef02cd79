// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/Clock.h"

#include <chrono>

// Accumulating stopwatch: stop() banks the open interval, start() after stop() resumes the count.
class Stopwatch {
public:
    explicit Stopwatch(const Clock &clock = systemClock()) : m_clock(&clock) {}

    // Opens a new interval unless already running.
    void start();
    // Adds the open interval to the total and stops; does nothing while stopped.
    void stop();
    // Stops and sets the total to zero.
    void clear();
    // Total plus the open interval, in seconds, in extended precision.
    long double elapsed() const;
    bool isRunning() const { return m_running; }
    // The clock reading that opened the running interval: the moment of a start, taken without
    // reading the clock again. Meaningless while stopped.
    std::chrono::nanoseconds intervalStart() const { return m_intervalStart; }
    // The clock reading of the last stop() that stopped it, kept by clear(): the moment of a
    // stop, taken without reading the clock again.
    std::chrono::nanoseconds stoppedAt() const { return m_stoppedAt; }

private:
    const Clock *m_clock;
    bool m_running = false;
    std::chrono::nanoseconds m_intervalStart{0};
    std::chrono::nanoseconds m_total{0};
    std::chrono::nanoseconds m_stoppedAt{0};
};
