// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

// A thread of this process as the kernel numbers it (gettid on Linux, GetCurrentThreadId on
// Windows).
using ThreadId = std::int64_t;

// How one thread is scheduled: its policy and real-time priority (sched_getscheduler,
// sched_getparam) and its nice value (getpriority of the thread). On Windows the priority is the
// thread's within its process's priority class (GetThreadPriority), the rest 0.
struct ThreadScheduling {
    int policy = 0; // SCHED_OTHER, SCHED_FIFO, ... without the reset-on-fork flag
    int priority = 0;
    int nice = 0;

    friend bool operator==(const ThreadScheduling &, const ThreadScheduling &) = default;
};

// RLIMIT_RTTIME: how long a real-time thread may run without blocking, in microseconds. At the
// soft limit the process gets SIGXCPU, at the hard limit SIGKILL.
struct RealtimeCpuLimit {
    static constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t soft = unlimited;
    std::uint64_t hard = unlimited;

    friend bool operator==(const RealtimeCpuLimit &, const RealtimeCpuLimit &) = default;
};

// The Windows values a boost asks for and compares with, as <windows.h> has them (checked there).
namespace WindowsPriority {
constexpr int highClass = 0x80;      // HIGH_PRIORITY_CLASS
constexpr int realtimeClass = 0x100; // REALTIME_PRIORITY_CLASS
constexpr int highestThread = 2;     // THREAD_PRIORITY_HIGHEST
} // namespace WindowsPriority

// The system calls that raise and lower threads, one per step, so that the order in which
// SchedulingBoost tries them, and what it gives back, can be checked with a fake. Each call
// reports whether the system did it; none throws. A call a system does not have fails by default
// (the Linux ones on Windows, the Windows ones elsewhere).
class SchedulingSystem {
public:
    virtual ~SchedulingSystem() = default;

    virtual ThreadId currentThread() const = 0;
    virtual std::optional<ThreadScheduling> scheduling(ThreadId thread) const = 0;

    // SCHED_FIFO at priority, where the process may (CAP_SYS_NICE or RLIMIT_RTPRIO); threads and
    // processes the thread starts do not inherit it.
    virtual bool setRealtime(ThreadId, int) { return false; }
    // Back to a policy and priority it had (its nice value untouched), without reset-on-fork
    // where the process may clear it.
    virtual bool setPolicy(ThreadId thread, const ThreadScheduling &scheduling) = 0;
    virtual bool setNice(ThreadId, int) { return false; }
    // Threads and processes the thread starts from now on begin at the normal policy and at a nice
    // value no lower than 0 (SCHED_RESET_ON_FORK) instead of inheriting its own. Only a
    // privileged process may clear the flag again, through setPolicy.
    virtual bool setResetOnFork(ThreadId thread) = 0;

    virtual std::optional<RealtimeCpuLimit> realtimeCpuLimit() const { return std::nullopt; }
    virtual bool setRealtimeCpuLimit(const RealtimeCpuLimit &) { return false; }

    // RealtimeKit, the system service that raises threads of programs that may not do it
    // themselves: SCHED_FIFO (it demands RLIMIT_RTTIME set first) or a lower nice value.
    virtual bool realtimeKitRealtime(ThreadId, int) { return false; }
    virtual bool realtimeKitHighPriority(ThreadId, int) { return false; }

    // Keeps the process's pages in memory, those it has and those it will touch, where that is
    // allowed without risking a failed allocation later.
    virtual bool lockMemory() { return false; }
    virtual void unlockMemory() {}

    // At RLIMIT_RTTIME's soft limit the threads drop to SCHED_OTHER, so the hard limit never
    // kills the program; dropped is then called on the thread that started the guard.
    virtual bool startRunawayGuard(const std::vector<ThreadId> &, std::function<void()>) {
        return false;
    }
    virtual void stopRunawayGuard() {}

    // Windows only (elsewhere they fail): the process's priority class (GetPriorityClass), which
    // raises every thread of the process at once and which each thread's priority is relative
    // to; a thread's priority within it (SetThreadPriority), which scheduling() reads and
    // setPolicy() puts back; and the system timer ticking every millisecond (timeBeginPeriod(1))
    // until endFineTimer(), so that waits and timers end on time rather than up to 15.6 ms late.
    virtual std::optional<int> priorityClass() const { return std::nullopt; }
    virtual bool setPriorityClass(int) { return false; }
    virtual bool setThreadPriority(ThreadId, int) { return false; }
    virtual bool beginFineTimer() { return false; }
    virtual void endFineTimer() {}
};
