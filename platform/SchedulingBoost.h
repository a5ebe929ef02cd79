// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/SchedulingSystem.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <vector>

// What a boost asks for.
struct BoostRequest {
    int realtimePriority = 5; // low: audio and input servers run above it
    int nice = -10;
    std::chrono::microseconds cpuSoft{150'000};
    std::chrono::microseconds cpuHard{200'000}; // RealtimeKit's largest by default
    // Windows: a class above every normal program's, below the system's own real-time work.
    int priorityClass = WindowsPriority::highClass;
    int threadPriority = WindowsPriority::highestThread;
};

// Raises threads above the machine's other work for as long as measurements are taken, as far
// as the system permits, and gives everything back afterwards.
//
// Per thread, the first that works of: SCHED_FIFO at a low priority, from the process itself;
// the same from RealtimeKit; a lower nice value from RealtimeKit; the same from the process
// itself; else the thread stays as it was. Real-time is tried only with the runaway guard
// running and RLIMIT_RTTIME set, so a thread stuck in a loop cannot hold a core for ever: at the
// soft limit the guard drops the threads to the normal policy, and the hard limit (the one
// RealtimeKit demands) ends the process should that fail. Without the guard SIGXCPU would end
// the process at the soft limit already, so then only the nice values are tried. A lowered nice
// value goes with reset-on-fork, so threads started while raised begin at nice 0 rather than keep
// the raised value after restore(). The process's memory is locked while raised, where allowed.
//
// On Windows, which has none of those, the process's priority class goes up to HIGH (one already
// HIGH or REALTIME stays), then each thread to the highest priority within it, and the system
// timer ticks every millisecond while raised. Each of the three is tried whatever the others
// obtained.
//
// restore() gives back exactly what raise() obtained, in the reverse order, also when only part
// of it was obtained; a limit that guards no real-time thread is given back at once. What may
// stay is what only a privileged process can undo, as with every program that RealtimeKit
// raises: the lowered hard limit of RLIMIT_RTTIME, and reset-on-fork on the raised threads.
class SchedulingBoost {
public:
    // levelChanged is called whenever level() or lowestLevel() changes, but for
    // markSeriesStart() and the destructor.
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
    // "RealtimeKit (nice -10)", "nice -10", or "normal" (also while not raised; "normal (real-time
    // dropped after 150 ms busy)" after the runaway guard acted). On Windows "high priority class,
    // highest thread priority", "high priority class" or "highest thread priority" ("real-time
    // priority class" for a process started in that class).
    QString level() const;

    // A series' measurements start: the lowest level so far is forgotten.
    void markSeriesStart();
    // The lowest level() held while raised since markSeriesStart(), so a series' records tell
    // the worst it was measured at: a runaway drop counts, the return to "normal" at restore()
    // does not. level() when nothing was raised since.
    QString lowestLevel() const;

private:
    // Highest first: the order raiseThread tries them in and lowestLevel ranks them by.
    enum class Method {
        Realtime,
        RealtimeKitRealtime,
        RealtimeKitNice,
        Nice,
        ThreadPriority,
        None
    };
    struct RaisedThread {
        ThreadId thread;
        ThreadScheduling before;
        Method method;
    };

    struct HeldLevel {
        int rank; // larger is lower
        QString text;
    };

    Method raiseThread(ThreadId thread, const ThreadScheduling &before, bool mayRunRealtime);
    void giveBack();
    // The runaway guard stopped and RLIMIT_RTTIME put back.
    void endRealtimeLimit();
    // Windows: the process's class raised to high unless it is high or real-time already.
    enum class ProcessClass { Realtime, High, Other }; // highest first
    ProcessClass raisePriorityClass();
    void runawayDropped();
    static bool isRealtime(Method method);
    bool droppedShown() const;
    HeldLevel heldLevel() const;
    void noteLowest();
    QStringList shown() const; // level() and lowestLevel()
    void notifyIfChanged(const QStringList &before);

    SchedulingSystem &m_system;
    std::function<void()> m_levelChanged;
    const BoostRequest m_wanted;

    bool m_raised = false;
    bool m_memoryLocked = false;
    std::optional<RealtimeCpuLimit> m_limitBefore; // set while our limit is in force
    bool m_guarded = false;
    bool m_dropped = false;                            // the runaway guard has taken real-time away
    bool m_fineTimer = false;                          // Windows: ours to end
    ProcessClass m_processClass = ProcessClass::Other; // Windows: in force while raised
    std::optional<int> m_classBefore;                  // Windows: set while our class is in force
    std::vector<RaisedThread> m_threads;
    std::optional<HeldLevel> m_lowest; // while raised since the mark
};
