// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/SchedulingSystem.h"

// The machine's own scheduling calls (Linux: sched_setscheduler, setpriority, setrlimit,
// mlockall, SIGXCPU, RealtimeKit). Elsewhere every call fails, so a boost obtains nothing.
SchedulingSystem &systemScheduling();
