// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>

// RealtimeKit (org.freedesktop.RealtimeKit1 on the system bus) raises a thread of the calling
// process on its behalf, within the limits it is configured with. Each call waits for the answer
// at most a second and tells whether the thread was raised; without a system bus or the service
// it fails at once.
namespace RealtimeKit {

// SCHED_FIFO at priority; RealtimeKit refuses unless the process's RLIMIT_RTTIME is set.
bool makeThreadRealtime(std::uint64_t thread, std::uint32_t priority);
// A lower nice value.
bool makeThreadHighPriority(std::uint64_t thread, std::int32_t nice);

} // namespace RealtimeKit
