// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/SchedulingBoost.h"

#include <algorithm>
#include <utility>

namespace {

// One boost at a time in a process: a second one would take the threads' raised state for the
// state to give back.
const SchedulingBoost *raisedBoost = nullptr;

} // namespace

SchedulingBoost::SchedulingBoost(SchedulingSystem &system, std::function<void()> levelChanged,
                                 BoostRequest wanted)
    : m_system(system), m_levelChanged(std::move(levelChanged)), m_wanted(wanted) {}

SchedulingBoost::~SchedulingBoost() {
    giveBack();
}

void SchedulingBoost::raise(const std::vector<ThreadId> &threads) {
    if (m_raised || threads.empty() || raisedBoost != nullptr)
        return;
    const QStringList before = shown();
    m_raised = true;
    raisedBoost = this;
    m_dropped = false;

    // First the memory: a page fault in a trial costs more than a late wake-up.
    m_memoryLocked = m_system.lockMemory();
    // Windows: a timer or wait that ends at the next 15.6 ms tick would shift the stimulus.
    m_fineTimer = m_system.beginFineTimer();
    // Windows: the class first, as the threads' priorities are relative to it.
    m_processClass = raisePriorityClass();

    // No real-time thread without a limit on how long it may run, nor without the guard that
    // acts at the soft limit: SIGXCPU's own action would end the process there. The guard comes
    // first, so a process that cannot have it keeps its limit untouched. Limits already stricter
    // than ours stay; the soft one keeps room below the hard one for the guard to act first.
    bool mayRunRealtime = false;
    if (const std::optional<RealtimeCpuLimit> current = m_system.realtimeCpuLimit()) {
        RealtimeCpuLimit limit;
        limit.hard = std::min(current->hard, std::uint64_t(m_wanted.cpuHard.count()));
        limit.soft = std::min(
            {current->soft, std::uint64_t(m_wanted.cpuSoft.count()), limit.hard - limit.hard / 4});
        // A limit of nothing would end the process at its first real-time tick.
        if (limit.soft > 0)
            m_guarded = m_system.startRunawayGuard(threads, [this] { runawayDropped(); });
        if (m_guarded && m_system.setRealtimeCpuLimit(limit)) {
            m_limitBefore = current;
            mayRunRealtime = true;
        }
    }

    bool anyRealtime = false;
    for (const ThreadId thread : threads) {
        const std::optional<ThreadScheduling> was = m_system.scheduling(thread);
        if (!was)
            continue; // gone, or not ours to read: left alone
        const Method method = raiseThread(thread, *was, mayRunRealtime);
        anyRealtime = anyRealtime || isRealtime(method);
        m_threads.push_back({thread, *was, method});
    }

    // The limit and the guard are for real-time threads only: with none, they go at once.
    if (!anyRealtime)
        endRealtimeLimit();
    noteLowest();
    notifyIfChanged(before);
}

SchedulingBoost::Method
SchedulingBoost::raiseThread(ThreadId thread, const ThreadScheduling &before, bool mayRunRealtime) {
    if (mayRunRealtime) {
        if (m_system.setRealtime(thread, m_wanted.realtimePriority))
            return Method::Realtime;
        if (m_system.realtimeKitRealtime(thread, m_wanted.realtimePriority))
            return Method::RealtimeKitRealtime;
    }
    // A new thread takes its creator's nice value, and would keep the raised one after the
    // series: reset-on-fork first, before the value is lowered.
    if (!m_system.setResetOnFork(thread))
        return Method::None;
    if (m_system.realtimeKitHighPriority(thread, m_wanted.nice))
        return Method::RealtimeKitNice;
    if (m_system.setNice(thread, m_wanted.nice))
        return Method::Nice;
    if (m_system.setThreadPriority(thread, m_wanted.threadPriority))
        return Method::ThreadPriority;
    m_system.setPolicy(thread, before);
    return Method::None;
}

SchedulingBoost::ProcessClass SchedulingBoost::raisePriorityClass() {
    const std::optional<int> current = m_system.priorityClass();
    if (!current)
        return ProcessClass::Other;
    // The classes' values are not in their order; the only one above ours is never lowered.
    if (*current == WindowsPriority::realtimeClass)
        return ProcessClass::Realtime;
    if (*current == m_wanted.priorityClass)
        return ProcessClass::High;
    if (!m_system.setPriorityClass(m_wanted.priorityClass))
        return ProcessClass::Other;
    m_classBefore = current;
    return ProcessClass::High;
}

void SchedulingBoost::restore() {
    if (!m_raised)
        return;
    const QStringList before = shown();
    giveBack();
    notifyIfChanged(before);
}

void SchedulingBoost::giveBack() {
    if (!m_raised)
        return;
    // In the reverse order of raise: the threads lowered before their limit goes.
    for (auto raised = m_threads.rbegin(); raised != m_threads.rend(); ++raised) {
        switch (raised->method) {
        case Method::Realtime:
        case Method::RealtimeKitRealtime:
        case Method::ThreadPriority:
            m_system.setPolicy(raised->thread, raised->before);
            break;
        case Method::RealtimeKitNice:
        case Method::Nice:
            m_system.setNice(raised->thread, raised->before.nice);
            m_system.setPolicy(raised->thread, raised->before); // reset-on-fork, where allowed
            break;
        case Method::None:
            break;
        }
    }
    m_threads.clear();
    endRealtimeLimit();
    if (m_classBefore)
        m_system.setPriorityClass(*m_classBefore);
    m_classBefore.reset();
    m_processClass = ProcessClass::Other;
    if (m_fineTimer)
        m_system.endFineTimer();
    m_fineTimer = false;
    if (m_memoryLocked)
        m_system.unlockMemory();
    m_memoryLocked = false;
    m_raised = false;
    m_dropped = false;
    raisedBoost = nullptr;
}

void SchedulingBoost::endRealtimeLimit() {
    if (m_guarded)
        m_system.stopRunawayGuard();
    m_guarded = false;
    if (!m_limitBefore)
        return;
    const std::optional<RealtimeCpuLimit> ours = m_system.realtimeCpuLimit();
    // Only a privileged process (CAP_SYS_RESOURCE) may raise a hard limit again; without that the
    // hard limit stays ours, which touches no thread but a real-time one, and the soft one goes
    // back as far as it allows.
    if (!m_system.setRealtimeCpuLimit(*m_limitBefore) && ours)
        m_system.setRealtimeCpuLimit({std::min(m_limitBefore->soft, ours->hard), ours->hard});
    m_limitBefore.reset();
}

void SchedulingBoost::runawayDropped() {
    if (!m_raised)
        return;
    const QStringList before = shown();
    m_dropped = true;
    noteLowest();
    notifyIfChanged(before);
}

bool SchedulingBoost::isRealtime(Method method) {
    return method == Method::Realtime || method == Method::RealtimeKitRealtime;
}

bool SchedulingBoost::droppedShown() const {
    return m_dropped && !m_threads.empty() && isRealtime(m_threads.front().method);
}

QString SchedulingBoost::level() const {
    const Method method = m_threads.empty() ? Method::None : m_threads.front().method;
    if (m_processClass != ProcessClass::Other) {
        const QString processClass = m_processClass == ProcessClass::Realtime
                                         ? QStringLiteral("real-time priority class")
                                         : QStringLiteral("high priority class");
        return method == Method::ThreadPriority
                   ? processClass + QStringLiteral(", highest thread priority")
                   : processClass;
    }
    if (method == Method::ThreadPriority)
        return QStringLiteral("highest thread priority");
    if (m_threads.empty())
        return QStringLiteral("normal");
    if (droppedShown())
        return QStringLiteral("normal (real-time dropped after %1 ms busy)")
            .arg(std::chrono::duration_cast<std::chrono::milliseconds>(m_wanted.cpuSoft).count());
    const QString priority = QString::number(m_wanted.realtimePriority);
    const QString nice = QString::number(m_wanted.nice);
    switch (m_threads.front().method) {
    case Method::Realtime:
    case Method::RealtimeKitRealtime:
        return m_threads.front().method == Method::Realtime
                   ? QStringLiteral("real-time (FIFO %1)").arg(priority)
                   : QStringLiteral("RealtimeKit (FIFO %1)").arg(priority);
    case Method::RealtimeKitNice:
        return QStringLiteral("RealtimeKit (nice %1)").arg(nice);
    case Method::Nice:
        return QStringLiteral("nice %1").arg(nice);
    case Method::ThreadPriority:
    case Method::None:
        break;
    }
    return QStringLiteral("normal");
}

SchedulingBoost::HeldLevel SchedulingBoost::heldLevel() const {
    const Method method = m_threads.empty() ? Method::None : m_threads.front().method;
    // A drop ranks below a plain "normal": it tells why real-time was lost. A raised class ranks
    // above the same thread level without it.
    constexpr int classes = int(ProcessClass::Other) + 1;
    const int rank = droppedShown() ? classes * (int(Method::None) + 1)
                                    : classes * int(method) + int(m_processClass);
    return {rank, level()};
}

void SchedulingBoost::noteLowest() {
    const HeldLevel held = heldLevel();
    if (!m_lowest || held.rank > m_lowest->rank)
        m_lowest = held;
}

void SchedulingBoost::markSeriesStart() {
    m_lowest.reset();
    if (m_raised)
        noteLowest();
}

QString SchedulingBoost::lowestLevel() const {
    return m_lowest ? m_lowest->text : level();
}

QStringList SchedulingBoost::shown() const {
    return {level(), lowestLevel()};
}

void SchedulingBoost::notifyIfChanged(const QStringList &before) {
    if (m_levelChanged && shown() != before)
        m_levelChanged();
}
