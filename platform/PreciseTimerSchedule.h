// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <chrono>

// When Qt's precise timer ticks next, once a tick that was due at `due` has come at `tickedAt`.
// The systems differ only after a tick a period late or more; a tick counted against the wrong
// moment would count as early, and hide real lateness.

// Linux (Qt's own timer list): a period after the tick before was due, or a period after that
// tick when the next moment had passed already.
std::chrono::nanoseconds nextDueFromLateTick(std::chrono::nanoseconds due,
                                             std::chrono::nanoseconds tickedAt,
                                             std::chrono::nanoseconds period);
// Windows (a multimedia timer, whose ticks Qt queues one at a time): on the grid of periods from
// the timer's start, the first moment after that tick; those that passed while it waited are
// dropped.
std::chrono::nanoseconds nextDueOnStartGrid(std::chrono::nanoseconds due,
                                            std::chrono::nanoseconds tickedAt,
                                            std::chrono::nanoseconds period);
// This system's.
std::chrono::nanoseconds preciseTimerNextDue(std::chrono::nanoseconds due,
                                             std::chrono::nanoseconds tickedAt,
                                             std::chrono::nanoseconds period);
