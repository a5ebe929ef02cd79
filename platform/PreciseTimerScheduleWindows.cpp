// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/PreciseTimerSchedule.h"

// Picks the start-grid rule for Windows, so a late tick does not shift the moments of those after
// it.
std::chrono::nanoseconds preciseTimerNextDue(std::chrono::nanoseconds due,
                                             std::chrono::nanoseconds tickedAt,
                                             std::chrono::nanoseconds period) {
    return nextDueOnStartGrid(due, tickedAt, period);
}
