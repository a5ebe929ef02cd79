// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/SchedulingSystem.h"

// The machine's own scheduling calls (Linux: sched_setscheduler, setpriority, setrlimit,
// mlockall, SIGXCPU, RealtimeKit; Windows: SetPriorityClass, SetThreadPriority, timeBeginPeriod),
// one file per system.
SchedulingSystem &systemScheduling();
