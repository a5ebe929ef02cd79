// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/SchedulingSystem.h"

#include <QString>

#include <chrono>
#include <functional>
#include <vector>

// What a boost asks for.
struct BoostRequest {
    int realtimePriority = 5; // low: audio and input servers run above it
    int nice = -10;
    std::chrono::microseconds cpuSoft{150'000};
    std::chrono::microseconds cpuHard{200'000}; // RealtimeKit's largest by default
};

// Raises threads above the machine's other work for as long as measurements are taken, as far
// as the system permits, and gives everything back afterwards.
//
// Per thread, the first that works of: SCHED_FIFO at a low priority, from the process itself;
// the same from RealtimeKit; a lower nice value from RealtimeKit; the same from the process
// itself; else the thread stays as it was. Before any real-time attempt RLIMIT_RTTIME is set, so
// a thread stuck in a loop cannot hold a core for ever: at its soft limit the runaway guard
// drops the threads to the normal policy, and the hard limit (the one RealtimeKit demands) ends
// the process should that fail. The process's memory is locked while raised, where allowed.
//
// restore() gives back exactly what raise() obtained, in the reverse order, also when only part
// of it was obtained; a limit that guards no real-time thread is given back at once. The one
// thing that may stay is the lowered hard limit of RLIMIT_RTTIME, which only a privileged process
// can raise again, as with every program that RealtimeKit raises.
class SchedulingBoost {
public:
    // levelChanged is called whenever level() changes, never from the destructor.
    explicit SchedulingBoost(SchedulingSystem &system, std::function<void()> levelChanged = {},
                             BoostRequest wanted = BoostRequest());
    // Gives everything back.
    ~SchedulingBoost();
    SchedulingBoost(const SchedulingBoost &) = delete;
    SchedulingBoost &operator=(const SchedulingBoost &) = delete;

    // Raises the threads, the first being the one whose level counts; nothing when this or
    // another boost of the process is raised already.
    void raise(const std::vector<ThreadId> &threads);
    void restore();
    bool isRaised() const { return m_raised; }

    // What the first thread obtained: "real-time (FIFO 5)", "RealtimeKit (FIFO 5)",
    // "RealtimeKit (nice -10)", "nice -10", or "normal" (also while not raised).
    QString level() const;

private:
    enum class Method { None, Realtime, RealtimeKitRealtime, RealtimeKitNice, Nice };
    struct RaisedThread {
        ThreadId thread;
        ThreadScheduling before;
        Method method;
    };

    Method raiseThread(ThreadId thread, bool mayRunRealtime);
    void giveBack();
    // The runaway guard stopped and RLIMIT_RTTIME put back.
    void endRealtimeLimit();
    void runawayDropped();
    void notifyIfChanged(const QString &before);

    SchedulingSystem &m_system;
    std::function<void()> m_levelChanged;
    const BoostRequest m_wanted;

    bool m_raised = false;
    bool m_memoryLocked = false;
    std::optional<RealtimeCpuLimit> m_limitBefore; // set while our limit is in force
    bool m_guarded = false;
    bool m_dropped = false; // the runaway guard has taken real-time away
    std::vector<RaisedThread> m_threads;
};
