// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <chrono>

// The moment a tick of the 20 ms timer was due, when the system's rule has it due at `expected`.
// The moments counted here start from a clock reading taken before the timer starts, so they are
// never later than the timer's own, and a timer never ticks more than its resolution (a
// millisecond) before its own moment. A tick that comes sooner than `expected` is therefore the
// moment before's: the tick before it came late and was taken for a later moment than its own
// (the timer's own moments running a little behind those counted here). Counted against
// `expected`, it and every tick after it would look early and hide real lateness.
inline std::chrono::nanoseconds tickDueMoment(std::chrono::nanoseconds expected,
                                              std::chrono::nanoseconds tickedAt,
                                              std::chrono::nanoseconds period) {
    constexpr std::chrono::nanoseconds timerResolution = std::chrono::milliseconds(1);
    return tickedAt < expected - timerResolution ? expected - period : expected;
}
