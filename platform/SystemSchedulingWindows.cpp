// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/SystemScheduling.h"

#include <windows.h>

#include <timeapi.h>

static_assert(WindowsPriority::highClass == HIGH_PRIORITY_CLASS);
static_assert(WindowsPriority::realtimeClass == REALTIME_PRIORITY_CLASS);
static_assert(WindowsPriority::highestThread == THREAD_PRIORITY_HIGHEST);

namespace {

// A thread of this process, opened for what one call needs; closed with the object.
class ThreadHandle {
public:
    ThreadHandle(ThreadId thread, DWORD access)
        : m_handle(OpenThread(access, FALSE, DWORD(thread))) {}
    ~ThreadHandle() {
        if (m_handle)
            CloseHandle(m_handle);
    }
    ThreadHandle(const ThreadHandle &) = delete;
    ThreadHandle &operator=(const ThreadHandle &) = delete;
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// The process's priority class and its threads' priorities within it, and the system timer's
// period. No real-time: REALTIME_PRIORITY_CLASS needs an administrator's privilege, runs above
// the system's own input and disk threads, and has no limit like RLIMIT_RTTIME to stop a thread
// stuck in a loop. Nothing needs resetting for new threads: a thread starts at the normal
// priority of its process's class, and a process started from here at the normal class.
class WindowsScheduling final : public SchedulingSystem {
public:
    ThreadId currentThread() const override { return ThreadId(GetCurrentThreadId()); }

    std::optional<ThreadScheduling> scheduling(ThreadId thread) const override {
        const ThreadHandle handle(thread, THREAD_QUERY_INFORMATION);
        if (!handle.get())
            return std::nullopt;
        const int priority = GetThreadPriority(handle.get());
        if (priority == THREAD_PRIORITY_ERROR_RETURN)
            return std::nullopt;
        return ThreadScheduling{0, priority, 0};
    }

    bool setPolicy(ThreadId thread, const ThreadScheduling &scheduling) override {
        return setThreadPriority(thread, scheduling.priority);
    }

    bool setResetOnFork(ThreadId) override { return true; }

    std::optional<int> priorityClass() const override {
        const DWORD current = GetPriorityClass(GetCurrentProcess());
        if (current == 0)
            return std::nullopt;
        return int(current);
    }

    bool setPriorityClass(int priorityClass) override {
        return SetPriorityClass(GetCurrentProcess(), DWORD(priorityClass)) != 0;
    }

    bool setThreadPriority(ThreadId thread, int priority) override {
        const ThreadHandle handle(thread, THREAD_SET_INFORMATION);
        return handle.get() && SetThreadPriority(handle.get(), priority) != 0;
    }

    bool beginFineTimer() override { return timeBeginPeriod(1) == TIMERR_NOERROR; }
    void endFineTimer() override { timeEndPeriod(1); }
};

} // namespace

SchedulingSystem &systemScheduling() {
    static WindowsScheduling system;
    return system;
}
