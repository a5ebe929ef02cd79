// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/PreciseTimerSchedule.h"

// Two rules for the tick after a late one: this restarts the spacing at the late tick, the other
// keeps the grid. Due 100, ticked 125, period 10 gives 135 here.
std::chrono::nanoseconds nextDueFromLateTick(std::chrono::nanoseconds due,
                                             std::chrono::nanoseconds tickedAt,
                                             std::chrono::nanoseconds period) {
    const std::chrono::nanoseconds next = due + period;
    return next < tickedAt ? tickedAt + period : next;
}

std::chrono::nanoseconds nextDueOnStartGrid(std::chrono::nanoseconds due,
                                            std::chrono::nanoseconds tickedAt,
                                            std::chrono::nanoseconds period) {
    const std::chrono::nanoseconds next = due + period;
    // The same numbers give 110 + 10 * (15 / 10 + 1) = 130; period must not be zero.
    return next > tickedAt ? next : next + period * ((tickedAt - next) / period + 1);
}
