// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/SystemScheduling.h"

#include "platform/RealtimeKit.h"

#include <QSocketNotifier>

#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <memory>

namespace {

// What the SIGXCPU handler reads: the threads to drop to the normal policy, and the eventfd by
// which it tells the thread that started the guard. Lock-free atomics only.
constexpr std::size_t maxGuardedThreads = 8;
std::array<std::atomic<pid_t>, maxGuardedThreads> guardedThreads;
std::atomic<std::size_t> guardedCount{0};
std::atomic<int> droppedNotice{-1};

extern "C" void dropRealtime(int) {
    const int savedErrno = errno;
    const sched_param normal{};
    const std::size_t count = guardedCount.load();
    for (std::size_t i = 0; i < count; ++i)
        sched_setscheduler(guardedThreads[i].load(), SCHED_OTHER | SCHED_RESET_ON_FORK, &normal);
    if (const int notice = droppedNotice.load(); notice >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(notice, &one, sizeof one);
    }
    errno = savedErrno;
}

rlim_t toRlimit(std::uint64_t microseconds) {
    return microseconds == RealtimeCpuLimit::unlimited ? RLIM_INFINITY : rlim_t(microseconds);
}

std::uint64_t fromRlimit(rlim_t value) {
    return value == RLIM_INFINITY ? RealtimeCpuLimit::unlimited : std::uint64_t(value);
}

// Locking all memory with a limit in force could make a later allocation fail once the locked
// pages reach it: only without a limit, or with the capability that lifts it.
bool mayLockAllMemory() {
    rlimit limit{};
    if (getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur == RLIM_INFINITY)
        return true;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
    if (syscall(SYS_capget, &header, data.data()) != 0)
        return false;
    return (data[CAP_IPC_LOCK / 32].effective & (1U << (CAP_IPC_LOCK % 32))) != 0;
}

class LinuxScheduling final : public SchedulingSystem {
public:
    ~LinuxScheduling() override {
        if (m_noticeFd >= 0)
            close(m_noticeFd);
    }

    ThreadId currentThread() const override { return gettid(); }

    std::optional<ThreadScheduling> scheduling(ThreadId thread) const override {
        const int policy = sched_getscheduler(pid_t(thread));
        sched_param param{};
        if (policy < 0 || sched_getparam(pid_t(thread), &param) != 0)
            return std::nullopt;
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, id_t(thread));
        if (nice == -1 && errno != 0)
            return std::nullopt;
        return ThreadScheduling{policy & ~SCHED_RESET_ON_FORK, param.sched_priority, nice};
    }

    bool setRealtime(ThreadId thread, int priority) override {
        sched_param param{};
        param.sched_priority = priority;
        return sched_setscheduler(pid_t(thread), SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
    }

    bool setPolicy(ThreadId thread, const ThreadScheduling &scheduling) override {
        sched_param param{};
        param.sched_priority = scheduling.priority;
        if (sched_setscheduler(pid_t(thread), scheduling.policy, &param) == 0)
            return true;
        // Only a privileged process may clear reset-on-fork, which RealtimeKit sets.
        return errno == EPERM &&
               sched_setscheduler(pid_t(thread), scheduling.policy | SCHED_RESET_ON_FORK, &param) ==
                   0;
    }

    bool setNice(ThreadId thread, int nice) override {
        return setpriority(PRIO_PROCESS, id_t(thread), nice) == 0;
    }

    bool setResetOnFork(ThreadId thread) override {
        const int policy = sched_getscheduler(pid_t(thread));
        sched_param param{};
        return policy >= 0 && sched_getparam(pid_t(thread), &param) == 0 &&
               sched_setscheduler(pid_t(thread), policy | SCHED_RESET_ON_FORK, &param) == 0;
    }

    std::optional<RealtimeCpuLimit> realtimeCpuLimit() const override {
        rlimit limit{};
        if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
            return std::nullopt;
        return RealtimeCpuLimit{fromRlimit(limit.rlim_cur), fromRlimit(limit.rlim_max)};
    }

    bool setRealtimeCpuLimit(const RealtimeCpuLimit &limit) override {
        const rlimit value{toRlimit(limit.soft), toRlimit(limit.hard)};
        return setrlimit(RLIMIT_RTTIME, &value) == 0;
    }

    bool realtimeKitRealtime(ThreadId thread, int priority) override {
        return RealtimeKit::makeThreadRealtime(std::uint64_t(thread), std::uint32_t(priority));
    }

    bool realtimeKitHighPriority(ThreadId thread, int nice) override {
        return RealtimeKit::makeThreadHighPriority(std::uint64_t(thread), nice);
    }

    bool lockMemory() override {
        // MCL_ONFAULT: the pages in memory stay and each page touched later stays once touched.
        // Without it every mapping (whole libraries, thread stacks, font files) would be read in
        // at once: a hundred megabytes and a long pause.
        return mayLockAllMemory() && mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT) == 0;
    }

    void unlockMemory() override { munlockall(); }

    bool startRunawayGuard(const std::vector<ThreadId> &threads,
                           std::function<void()> dropped) override {
        if (m_guarding || threads.size() > maxGuardedThreads)
            return false;
        if (m_noticeFd < 0)
            m_noticeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_noticeFd < 0)
            return false;
        readNotice(); // a late drop of an earlier guard is no drop of this one
        for (std::size_t i = 0; i < threads.size(); ++i)
            guardedThreads[i].store(pid_t(threads[i]));
        guardedCount.store(threads.size());
        droppedNotice.store(m_noticeFd);
        struct sigaction action {};
        action.sa_handler = dropRealtime;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (sigaction(SIGXCPU, &action, &m_previousAction) != 0) {
            guardedCount.store(0);
            return false;
        }
        m_dropped = std::move(dropped);
        m_notifier = std::make_unique<QSocketNotifier>(m_noticeFd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                         [this] { readNotice(); });
        m_guarding = true;
        return true;
    }

    void stopRunawayGuard() override {
        if (!m_guarding)
            return;
        // A SIGXCPU raised at the soft limit shortly before may still wait for a thread to take
        // it. It must meet our handler, never the previous action, which by default ends the
        // process. So the handler first stops touching the threads (given back to normal by now,
        // their ids free for new threads once they end), then such a signal is taken here, and
        // only then the previous action comes back. Putting the action back first would leave a
        // moment in which that signal ends the process with nothing dropped.
        guardedCount.store(0);
        sigset_t late;
        sigemptyset(&late);
        sigaddset(&late, SIGXCPU);
        const timespec now{};
        while (sigtimedwait(&late, nullptr, &now) == SIGXCPU) {
        }
        sigaction(SIGXCPU, &m_previousAction, nullptr);
        m_notifier.reset();
        readNotice(); // a drop that came before the stop is told no more
        m_dropped = nullptr;
        m_guarding = false;
    }

private:
    void readNotice() {
        std::uint64_t count = 0;
        if (read(m_noticeFd, &count, sizeof count) == sizeof count && count > 0 && m_notifier &&
            m_dropped)
            m_dropped();
    }

    int m_noticeFd = -1;
    bool m_guarding = false;
    struct sigaction m_previousAction {};
    std::function<void()> m_dropped;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

SchedulingSystem &systemScheduling() {
    static LinuxScheduling system;
    return system;
}
