// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/SchedulingBoost.h"
#include "platform/SystemScheduling.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#endif

namespace {

constexpr int other = 0; // SCHED_OTHER
constexpr int fifo = 1;  // SCHED_FIFO
constexpr ThreadId window = 101;
constexpr ThreadId input = 102;

// What a process may do, as the kernel and RealtimeKit decide it.
enum Permission : unsigned {
    OwnRealtime = 1 << 0,      // CAP_SYS_NICE or RLIMIT_RTPRIO
    KitRealtime = 1 << 1,      // RealtimeKit's MakeThreadRealtime
    KitNice = 1 << 2,          // RealtimeKit's MakeThreadHighPriority
    OwnNice = 1 << 3,          // CAP_SYS_NICE or RLIMIT_NICE
    LockMemory = 1 << 4,       // CAP_IPC_LOCK or no RLIMIT_MEMLOCK
    SetLimit = 1 << 5,         // RLIMIT_RTTIME can be set (lowered)
    RaiseLimit = 1 << 6,       // CAP_SYS_RESOURCE: a lowered hard limit can be raised again
    Everything = (1 << 7) - 1, // root
};

// The machine's state the boost may change: all of it must come back.
struct MachineState {
    std::map<ThreadId, ThreadScheduling> threads;
    RealtimeCpuLimit limit;
    bool memoryLocked = false;
    bool guarding = false;

    friend bool operator==(const MachineState &, const MachineState &) = default;
};

// The scheduling calls on a pretend kernel and RealtimeKit: they do what the permissions allow,
// change the state as the real ones would, and are logged in order.
class FakeScheduling final : public SchedulingSystem {
public:
    explicit FakeScheduling(unsigned permissions) : may(permissions) {
        state.threads = {{window, {other, 0, 0}}, {input, {other, 0, 0}}};
    }

    ThreadId currentThread() const override { return window; }

    std::optional<ThreadScheduling> scheduling(ThreadId thread) const override {
        const auto found = state.threads.find(thread);
        if (found == state.threads.end())
            return std::nullopt;
        return found->second;
    }

    bool setRealtime(ThreadId thread, int priority) override {
        log("own real-time", thread);
        if (!(may & OwnRealtime))
            return false;
        state.threads[thread].policy = fifo;
        state.threads[thread].priority = priority;
        resetOnFork.insert(thread);
        return true;
    }

    // As for a privileged process, which may clear reset-on-fork.
    bool setPolicy(ThreadId thread, const ThreadScheduling &scheduling) override {
        log("policy back", thread);
        state.threads[thread].policy = scheduling.policy;
        state.threads[thread].priority = scheduling.priority;
        resetOnFork.erase(thread);
        return true;
    }

    bool setResetOnFork(ThreadId thread) override {
        log("reset on fork", thread);
        resetOnFork.insert(thread);
        return true;
    }

    bool setNice(ThreadId thread, int nice) override {
        log("own nice", thread);
        // Raising the value is always allowed, lowering only with the permission.
        if (nice < state.threads[thread].nice && !(may & OwnNice))
            return false;
        state.threads[thread].nice = nice;
        return true;
    }

    std::optional<RealtimeCpuLimit> realtimeCpuLimit() const override { return state.limit; }

    bool setRealtimeCpuLimit(const RealtimeCpuLimit &limit) override {
        log("limit");
        if (!(may & SetLimit) || (limit.hard > state.limit.hard && !(may & RaiseLimit)))
            return false;
        state.limit = limit;
        return true;
    }

    bool realtimeKitRealtime(ThreadId thread, int priority) override {
        log("kit real-time", thread);
        // RealtimeKit refuses a process whose real-time threads could run without end.
        if (!(may & KitRealtime) || state.limit.hard > 200'000)
            return false;
        state.threads[thread].policy = fifo;
        state.threads[thread].priority = priority;
        resetOnFork.insert(thread);
        return true;
    }

    bool realtimeKitHighPriority(ThreadId thread, int nice) override {
        log("kit nice", thread);
        if (!(may & KitNice))
            return false;
        state.threads[thread].nice = nice;
        return true;
    }

    bool lockMemory() override {
        log("lock memory");
        state.memoryLocked = (may & LockMemory) != 0;
        return state.memoryLocked;
    }

    void unlockMemory() override {
        log("unlock memory");
        state.memoryLocked = false;
    }

    bool startRunawayGuard(const std::vector<ThreadId> &threads,
                           std::function<void()> dropped) override {
        log("guard");
        if (!guardStarts)
            return false;
        state.guarding = true;
        m_guarded = threads;
        m_dropped = std::move(dropped);
        return true;
    }

    void stopRunawayGuard() override {
        log("unguard");
        state.guarding = false;
        m_dropped = nullptr;
    }

    // A guarded thread ran past the soft limit: the guard drops the real-time ones.
    void runAway() {
        QVERIFY(state.guarding);
        for (const ThreadId thread : m_guarded)
            if (state.threads[thread].policy == fifo)
                state.threads[thread] = {other, 0, state.threads[thread].nice};
        m_dropped();
    }

    // A thread that creator starts now, set up as the kernel does: it inherits the creator's
    // policy and nice value, but with reset-on-fork a real-time policy or a negative nice value
    // goes back to normal.
    ThreadId startThread(ThreadId creator) {
        ThreadScheduling started = state.threads.at(creator);
        if (resetOnFork.contains(creator)) {
            if (started.policy == fifo)
                started = {other, 0, 0};
            started.nice = std::max(started.nice, 0);
        }
        const ThreadId thread = 200 + ThreadId(state.threads.size());
        state.threads[thread] = started;
        return thread;
    }

    // The position of the first call of that name (and thread), or -1.
    int firstCall(const std::string &call) const {
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == call)
                return int(i);
        return -1;
    }

    int lastCall(const std::string &call) const {
        for (std::size_t i = calls.size(); i-- > 0;)
            if (calls[i] == call)
                return int(i);
        return -1;
    }

    unsigned may;
    bool guardStarts = true;
    MachineState state;
    std::set<ThreadId> resetOnFork; // SCHED_RESET_ON_FORK
    std::vector<std::string> calls;

private:
    void log(const char *call, ThreadId thread = 0) {
        calls.push_back(thread ? std::string(call) + " " + std::to_string(thread) : call);
    }

    std::vector<ThreadId> m_guarded;
    std::function<void()> m_dropped;
};

// The Windows calls on a pretend system: the process's priority class, its threads' priorities
// within it and the system timer's period, changed as the real calls would where allowed, and
// logged in order. Nothing of Linux's works here.
class FakeWindows final : public SchedulingSystem {
public:
    static constexpr int normalClass = 0x20; // NORMAL_PRIORITY_CLASS

    struct State {
        int priorityClass = normalClass;
        std::map<ThreadId, int> priorities{{window, 0}, {input, 0}};
        int timerPeriods = 0; // begun and not yet ended
        friend bool operator==(const State &, const State &) = default;
    };

    ThreadId currentThread() const override { return window; }
    std::optional<ThreadScheduling> scheduling(ThreadId thread) const override {
        const auto found = state.priorities.find(thread);
        if (found == state.priorities.end())
            return std::nullopt;
        return ThreadScheduling{0, found->second, 0};
    }
    bool setPolicy(ThreadId thread, const ThreadScheduling &scheduling) override {
        log("thread back", thread);
        state.priorities[thread] = scheduling.priority;
        return true;
    }
    bool setResetOnFork(ThreadId) override { return true; }

    std::optional<int> priorityClass() const override { return state.priorityClass; }
    bool setPriorityClass(int priorityClass) override {
        log(priorityClass == WindowsPriority::highClass ? "class high" : "class back");
        if (!classAllowed)
            return false;
        state.priorityClass = priorityClass;
        return true;
    }
    bool setThreadPriority(ThreadId thread, int priority) override {
        log("thread highest", thread);
        if (!threadAllowed)
            return false;
        state.priorities[thread] = priority;
        return true;
    }
    bool beginFineTimer() override {
        log("timer 1 ms");
        if (!timerAllowed)
            return false;
        ++state.timerPeriods;
        return true;
    }
    void endFineTimer() override {
        log("timer back");
        --state.timerPeriods;
    }

    State state;
    bool classAllowed = true;
    bool threadAllowed = true;
    bool timerAllowed = true;
    std::vector<std::string> calls;

private:
    void log(const char *call, ThreadId thread = 0) {
        calls.push_back(thread ? std::string(call) + " " + std::to_string(thread) : call);
    }
};

// The machine's own calls for a process that may lower its nice value and nothing more.
class NiceOnly final : public SchedulingSystem {
public:
    explicit NiceOnly(SchedulingSystem &system) : m_system(system) {}

    ThreadId currentThread() const override { return m_system.currentThread(); }
    std::optional<ThreadScheduling> scheduling(ThreadId thread) const override {
        return m_system.scheduling(thread);
    }
    bool setPolicy(ThreadId thread, const ThreadScheduling &scheduling) override {
        return m_system.setPolicy(thread, scheduling);
    }
    bool setNice(ThreadId thread, int nice) override { return m_system.setNice(thread, nice); }
    bool setResetOnFork(ThreadId thread) override { return m_system.setResetOnFork(thread); }

private:
    SchedulingSystem &m_system;
};

} // namespace

class TestSchedulingBoost : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What each kind of process obtains, and that restoring gives every part of it back, also
    // when only some of it was obtained.
    void obtainsTheFirstPermittedLevelAndGivesAllBack_data() {
        QTest::addColumn<unsigned>("permissions");
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("policy");
        QTest::addColumn<int>("nice");
        QTest::addColumn<bool>("limited"); // RLIMIT_RTTIME ours while raised
        QTest::addColumn<bool>("locked");

        const unsigned all = Everything;
        QTest::newRow("root: own SCHED_FIFO")
            << all << "real-time (FIFO 5)" << fifo << 0 << true << true;
        QTest::newRow("RLIMIT_RTPRIO") << (all & ~LockMemory & ~RaiseLimit) << "real-time (FIFO 5)"
                                       << fifo << 0 << true << false;
        QTest::newRow("RealtimeKit") << unsigned(KitRealtime | KitNice | OwnNice | SetLimit)
                                     << "RealtimeKit (FIFO 5)" << fifo << 0 << true << false;
        QTest::newRow("RealtimeKit allowing nice only")
            << unsigned(KitNice | OwnNice | SetLimit) << "RealtimeKit (nice -10)" << other << -10
            << false << false;
        QTest::newRow("RLIMIT_NICE only")
            << unsigned(OwnNice | SetLimit) << "nice -10" << other << -10 << false << false;
        QTest::newRow("nice and memory lock")
            << unsigned(OwnNice | LockMemory) << "nice -10" << other << -10 << false << true;
        QTest::newRow("memory lock only")
            << unsigned(LockMemory | SetLimit) << "normal" << other << 0 << false << true;
        QTest::newRow("nothing") << 0U << "normal" << other << 0 << false << false;
        // Real-time without a limit on its running time is never asked for.
        QTest::newRow("no RLIMIT_RTTIME: no real-time")
            << (all & ~SetLimit) << "RealtimeKit (nice -10)" << other << -10 << false << true;
    }
    void obtainsTheFirstPermittedLevelAndGivesAllBack() {
        QFETCH(unsigned, permissions);
        QFETCH(QString, level);
        QFETCH(int, policy);
        QFETCH(int, nice);
        QFETCH(bool, limited);
        QFETCH(bool, locked);

        FakeScheduling system(permissions);
        const MachineState before = system.state;
        int changes = 0;
        SchedulingBoost boost(system, [&changes] { ++changes; });
        QCOMPARE(boost.level(), QStringLiteral("normal"));

        boost.raise({window, input});
        QVERIFY(boost.isRaised());
        QCOMPARE(boost.level(), level);
        QCOMPARE(changes, level == QStringLiteral("normal") ? 0 : 1);
        for (const ThreadId thread : {window, input}) {
            const ThreadScheduling raised = system.state.threads[thread];
            QCOMPARE(raised.policy, policy);
            QCOMPARE(raised.priority, policy == fifo ? 5 : 0);
            QCOMPARE(raised.nice, nice);
        }
        // A privileged process raises a lowered hard limit again; any other keeps it lowered,
        // as every program that RealtimeKit raises does.
        MachineState after = before;
        if ((permissions & SetLimit) && !(permissions & RaiseLimit))
            after.limit = {200'000, 200'000};
        const RealtimeCpuLimit ours{150'000, 200'000};
        QCOMPARE(system.state.limit, limited ? ours : after.limit);
        QCOMPARE(system.state.guarding, limited);
        QCOMPARE(system.state.memoryLocked, locked);
        if (!(permissions & SetLimit)) {
            QCOMPARE(system.firstCall("own real-time 101"), -1);
            QCOMPARE(system.firstCall("kit real-time 101"), -1);
        }

        boost.restore();
        QVERIFY(!boost.isRaised());
        QCOMPARE(boost.level(), QStringLiteral("normal"));
        QVERIFY(system.state == after);
        QCOMPARE(changes, level == QStringLiteral("normal") ? 0 : 2);
    }

    // RLIMIT_RTTIME is in force, and the guard watching, before any thread runs real-time; both
    // go only after the threads are back.
    void limitsRunningTimeBeforeRealtime_data() {
        QTest::addColumn<unsigned>("permissions");
        QTest::addColumn<QString>("realtimeCall");
        QTest::newRow("own") << unsigned(Everything) << "own real-time 101";
        QTest::newRow("RealtimeKit") << unsigned(KitRealtime | SetLimit) << "kit real-time 101";
    }
    void limitsRunningTimeBeforeRealtime() {
        QFETCH(unsigned, permissions);
        QFETCH(QString, realtimeCall);
        FakeScheduling system(permissions);
        SchedulingBoost boost(system);
        boost.raise({window});
        // The soft limit leaves the guard room to act before the hard one ends the process.
        QCOMPARE(system.state.limit, (RealtimeCpuLimit{150'000, 200'000}));
        const int realtime = system.firstCall(realtimeCall.toStdString());
        QVERIFY(realtime >= 0);
        QVERIFY(system.firstCall("limit") < realtime);
        QVERIFY(system.firstCall("guard") < realtime);

        boost.restore();
        const int back = system.lastCall("policy back 101");
        QVERIFY(back > realtime);
        QVERIFY(system.lastCall("unguard") > back);
        QVERIFY(system.lastCall("limit") > back);
    }

    // Without the runaway guard, SIGXCPU at the soft limit would end the process: no thread goes
    // real-time, the nice values are tried instead, and RLIMIT_RTTIME is left as it was.
    void realtimeOnlyWithTheGuard_data() {
        QTest::addColumn<unsigned>("permissions");
        QTest::addColumn<QString>("level");
        QTest::newRow("root") << unsigned(Everything) << "RealtimeKit (nice -10)";
        QTest::newRow("RLIMIT_RTPRIO and RLIMIT_NICE")
            << unsigned(OwnRealtime | OwnNice | SetLimit) << "nice -10";
        QTest::newRow("RealtimeKit real-time only") << unsigned(KitRealtime | SetLimit) << "normal";
    }
    void realtimeOnlyWithTheGuard() {
        QFETCH(unsigned, permissions);
        QFETCH(QString, level);
        FakeScheduling system(permissions);
        system.guardStarts = false;
        const MachineState before = system.state;
        SchedulingBoost boost(system);
        boost.raise({window, input});
        QCOMPARE(boost.level(), level);
        for (const ThreadId thread : {window, input}) {
            QCOMPARE(system.state.threads[thread].policy, other);
            QCOMPARE(system.firstCall("own real-time " + std::to_string(thread)), -1);
            QCOMPARE(system.firstCall("kit real-time " + std::to_string(thread)), -1);
        }
        QCOMPARE(system.state.limit, before.limit);
        boost.restore();
        QVERIFY(system.state == before);
    }

    // A thread inherits its creator's nice value: one started by a raised thread must not keep
    // the raised value after the series, nor run raised meanwhile.
    void threadsStartedWhileRaisedStartNormal_data() {
        QTest::addColumn<unsigned>("permissions");
        QTest::addColumn<QString>("level");
        QTest::newRow("own nice") << unsigned(OwnNice | SetLimit) << "nice -10";
        QTest::newRow("RealtimeKit nice") << unsigned(KitNice) << "RealtimeKit (nice -10)";
        QTest::newRow("own real-time") << unsigned(Everything) << "real-time (FIFO 5)";
        QTest::newRow("RealtimeKit real-time")
            << unsigned(KitRealtime | SetLimit) << "RealtimeKit (FIFO 5)";
    }
    void threadsStartedWhileRaisedStartNormal() {
        QFETCH(unsigned, permissions);
        QFETCH(QString, level);
        FakeScheduling system(permissions);
        const ThreadScheduling normal = system.state.threads[window];
        SchedulingBoost boost(system);
        boost.raise({window, input});
        QCOMPARE(boost.level(), level);
        const ThreadId started = system.startThread(window);
        QCOMPARE(system.state.threads[started], normal);
        boost.restore();
        QCOMPARE(system.state.threads[started], normal);
        QCOMPARE(system.state.threads[window], normal);
        QCOMPARE(system.resetOnFork.contains(window), false);
    }

    // A limit the process had that is stricter than ours stays in force, and comes back as it
    // was.
    void keepsAStricterLimit() {
        FakeScheduling system(Everything);
        system.state.limit = {50'000, 100'000};
        SchedulingBoost boost(system);
        boost.raise({window});
        QCOMPARE(boost.level(), QStringLiteral("real-time (FIFO 5)"));
        QCOMPARE(system.state.limit, (RealtimeCpuLimit{50'000, 100'000}));
        boost.restore();
        QCOMPARE(system.state.limit, (RealtimeCpuLimit{50'000, 100'000}));
    }

    // A thread that ran past the soft limit has lost real-time: the level says so at once, and
    // restoring still gives the rest back.
    void runawayGuardDropsRealtime() {
        FakeScheduling system(Everything);
        const MachineState before = system.state;
        QStringList levels;
        const SchedulingBoost *watched = nullptr;
        SchedulingBoost boost(system, [&] { levels << watched->level(); });
        watched = &boost;
        boost.raise({window, input});
        system.runAway();
        QCOMPARE(boost.level(), QStringLiteral("normal (real-time dropped after 150 ms busy)"));
        QCOMPARE(system.state.threads[window].policy, other);
        boost.restore();
        QVERIFY(system.state == before);
        QCOMPARE(levels,
                 QStringList({QStringLiteral("real-time (FIFO 5)"),
                              QStringLiteral("normal (real-time dropped after 150 ms busy)"),
                              QStringLiteral("normal")}));
    }

    // The level a series was measured at is the lowest held while raised since its start:
    // a runaway drop counts, the return to normal at its end does not, a higher level later does
    // not lift it.
    void lowestLevelSinceTheMark_data() {
        QTest::addColumn<unsigned>("permissions");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("lowest");
        const unsigned all = Everything;
        const QString dropped = QStringLiteral("normal (real-time dropped after 150 ms busy)");
        QTest::newRow("nothing raised") << all << steps("") << "normal";
        QTest::newRow("real-time held") << all << steps("raise") << "real-time (FIFO 5)";
        QTest::newRow("real-time dropped, then restored")
            << all << steps("raise, run away, restore") << dropped;
        QTest::newRow("nice, then restored")
            << unsigned(OwnNice) << steps("raise, restore") << "nice -10";
        QTest::newRow("nothing obtained") << 0U << steps("raise, restore") << "normal";
        QTest::newRow("the mark forgets")
            << all << steps("raise, run away, restore, mark") << "normal";
        QTest::newRow("marked while raised")
            << all << steps("allow nice, raise, restore, allow all, raise, mark, restore")
            << "real-time (FIFO 5)";
        QTest::newRow("a higher second raise")
            << unsigned(OwnNice) << steps("raise, restore, allow all, raise") << "nice -10";
        QTest::newRow("a lower second raise")
            << all << steps("raise, restore, allow nice, raise, restore") << "nice -10";
        QTest::newRow("RealtimeKit real-time above RealtimeKit nice")
            << unsigned(KitRealtime | SetLimit)
            << steps("raise, restore, allow RealtimeKit nice, raise") << "RealtimeKit (nice -10)";
        QTest::newRow("RealtimeKit nice above own nice")
            << unsigned(KitNice) << steps("raise, restore, allow nice, raise") << "nice -10";
        QTest::newRow("nothing obtained the second time")
            << all << steps("raise, restore, allow nothing, raise") << "normal";
        // Both are normal; the drop tells why.
        QTest::newRow("a drop stays below normal")
            << all << steps("raise, run away, restore, allow nothing, raise") << dropped;
    }
    void lowestLevelSinceTheMark() {
        QFETCH(unsigned, permissions);
        QFETCH(QStringList, steps);
        QFETCH(QString, lowest);
        const std::map<QString, unsigned> allowed = {
            {QStringLiteral("allow all"), Everything},
            {QStringLiteral("allow nice"), OwnNice | SetLimit},
            {QStringLiteral("allow RealtimeKit nice"), KitNice | SetLimit},
            {QStringLiteral("allow nothing"), 0U},
        };
        FakeScheduling system(permissions);
        int changes = 0;
        SchedulingBoost boost(system, [&changes] { ++changes; });
        boost.markSeriesStart();
        for (const QString &step : steps) {
            const QStringList before = {boost.level(), boost.lowestLevel()};
            const int changesBefore = changes;
            if (step == QStringLiteral("raise"))
                boost.raise({window, input});
            else if (step == QStringLiteral("restore"))
                boost.restore();
            else if (step == QStringLiteral("run away"))
                system.runAway();
            else if (step == QStringLiteral("mark"))
                boost.markSeriesStart();
            else
                system.may = allowed.at(step);
            // Told of every change but the mark's, which its caller makes.
            const bool changed = step != QStringLiteral("mark") &&
                                 QStringList({boost.level(), boost.lowestLevel()}) != before;
            QCOMPARE(changes - changesBefore, changed ? 1 : 0);
        }
        QCOMPARE(boost.lowestLevel(), lowest);
    }

    // Raising what is raised, restoring what is not, and a second boost while one is raised
    // change nothing; destroying a raised boost gives everything back.
    void raisesOnceAndGivesBackOnce() {
        FakeScheduling system(Everything);
        const MachineState before = system.state;
        {
            SchedulingBoost boost(system);
            boost.restore();
            QVERIFY(system.calls.empty());
            boost.raise({window});
            const std::size_t callsToRaise = system.calls.size();
            boost.raise({window, input});
            QCOMPARE(system.calls.size(), callsToRaise);

            SchedulingBoost second(system);
            second.raise({input});
            QVERIFY(!second.isRaised());
            QCOMPARE(second.level(), QStringLiteral("normal"));
            QCOMPARE(system.state.threads[input].policy, other);
        }
        QVERIFY(system.state == before);
    }

    // A thread that cannot be read (gone already) is left alone; the others are raised.
    void leavesAnUnknownThreadAlone() {
        FakeScheduling system(Everything);
        SchedulingBoost boost(system);
        boost.raise({window, 999});
        QCOMPARE(boost.level(), QStringLiteral("real-time (FIFO 5)"));
        QCOMPARE(system.firstCall("own real-time 999"), -1);
        boost.restore();
        QCOMPARE(system.firstCall("policy back 999"), -1);
    }

    // Windows: the process's class goes to high before its threads go to the highest priority
    // within it, the timer ticks every millisecond meanwhile; each is tried whatever the others
    // obtained, a class at least as high is neither lowered nor touched, and restoring gives back
    // exactly what was obtained, the threads first and the timer last.
    void windowsRaisesTheClassThenTheThreads_data() {
        QTest::addColumn<int>("classBefore");
        QTest::addColumn<bool>("classAllowed");
        QTest::addColumn<bool>("threadAllowed");
        QTest::addColumn<bool>("timerAllowed");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QStringList>("calls");
        const int normal = FakeWindows::normalClass;
        const int high = WindowsPriority::highClass;
        const int realtime = WindowsPriority::realtimeClass;
        const QString both = QStringLiteral("high priority class, highest thread priority");
        QTest::newRow("everything allowed")
            << normal << true << true << true << both
            << steps("timer 1 ms, class high, thread highest 101, thread highest 102, "
                     "thread back 102, thread back 101, class back, timer back");
        QTest::newRow("the class refused")
            << normal << false << true << true << "highest thread priority"
            << steps("timer 1 ms, class high, thread highest 101, thread highest 102, "
                     "thread back 102, thread back 101, timer back");
        QTest::newRow("the threads refused")
            << normal << true << false << true << "high priority class"
            << steps("timer 1 ms, class high, thread highest 101, thread back 101, "
                     "thread highest 102, thread back 102, class back, timer back");
        QTest::newRow("the timer refused")
            << normal << true << true << false << both
            << steps("timer 1 ms, class high, thread highest 101, thread highest 102, "
                     "thread back 102, thread back 101, class back");
        QTest::newRow("nothing allowed")
            << normal << false << false << false << "normal"
            << steps("timer 1 ms, class high, thread highest 101, thread back 101, "
                     "thread highest 102, thread back 102");
        QTest::newRow("started in the high class")
            << high << true << true << true << both
            << steps("timer 1 ms, thread highest 101, thread highest 102, thread back 102, "
                     "thread back 101, timer back");
        QTest::newRow("started in the real-time class")
            << realtime << true << true << true
            << "real-time priority class, highest thread priority"
            << steps("timer 1 ms, thread highest 101, thread highest 102, thread back 102, "
                     "thread back 101, timer back");
    }
    void windowsRaisesTheClassThenTheThreads() {
        QFETCH(int, classBefore);
        QFETCH(bool, classAllowed);
        QFETCH(bool, threadAllowed);
        QFETCH(bool, timerAllowed);
        QFETCH(QString, level);
        QFETCH(QStringList, calls);
        FakeWindows system;
        system.state.priorityClass = classBefore;
        system.classAllowed = classAllowed;
        system.threadAllowed = threadAllowed;
        system.timerAllowed = timerAllowed;
        const FakeWindows::State before = system.state;
        SchedulingBoost boost(system);

        boost.raise({window, input});
        QCOMPARE(boost.level(), level);
        QCOMPARE(system.state.priorityClass, classAllowed && classBefore == FakeWindows::normalClass
                                                 ? WindowsPriority::highClass
                                                 : classBefore);
        for (const ThreadId thread : {window, input})
            QCOMPARE(system.state.priorities[thread],
                     threadAllowed ? WindowsPriority::highestThread : 0);
        QCOMPARE(system.state.timerPeriods, timerAllowed ? 1 : 0);

        boost.restore();
        QCOMPARE(boost.level(), QStringLiteral("normal"));
        QVERIFY(system.state == before);
        QStringList made;
        for (const std::string &call : system.calls)
            made << QString::fromStdString(call);
        QCOMPARE(made, calls);
    }

    // Windows: a series measured once with the class raised and once without it was measured at
    // the thread's level alone; one that always had both keeps both.
    void windowsLowestLevelCountsTheClass() {
        FakeWindows system;
        SchedulingBoost boost(system);
        boost.markSeriesStart();
        boost.raise({window});
        boost.restore();
        QCOMPARE(boost.lowestLevel(),
                 QStringLiteral("high priority class, highest thread priority"));
        system.classAllowed = false;
        boost.raise({window});
        QCOMPARE(boost.lowestLevel(), QStringLiteral("highest thread priority"));
        system.classAllowed = true;
        boost.restore();
        boost.raise({window});
        QCOMPARE(boost.lowestLevel(), QStringLiteral("highest thread priority"));
    }

    // The real thread on the real system, where the process may run real-time (as root in the
    // test builds): raised to SCHED_FIFO with its running time limited, and back as it was. On
    // Windows: the process's class and the thread's priority as the system reads them back.
    void raisesAndRestoresThisThread() {
#if defined(Q_OS_WIN)
        const DWORD classBefore = GetPriorityClass(GetCurrentProcess());
        const int priorityBefore = GetThreadPriority(GetCurrentThread());
        SchedulingSystem &system = systemScheduling();
        SchedulingBoost boost(system);
        boost.raise({system.currentThread()});
        QCOMPARE(boost.level(), QStringLiteral("high priority class, highest thread priority"));
        QCOMPARE(GetPriorityClass(GetCurrentProcess()), DWORD(HIGH_PRIORITY_CLASS));
        QCOMPARE(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
        boost.restore();
        QCOMPARE(GetPriorityClass(GetCurrentProcess()), classBefore);
        QCOMPARE(GetThreadPriority(GetCurrentThread()), priorityBefore);
#elif defined(__linux__)
        const int policyBefore = sched_getscheduler(0);
        errno = 0;
        const int niceBefore = getpriority(PRIO_PROCESS, 0);
        QCOMPARE(errno, 0);
        rlimit limitBefore{};
        QCOMPARE(getrlimit(RLIMIT_RTTIME, &limitBefore), 0);
        const QByteArray lockedBefore = lockedMemory();

        SchedulingSystem &system = systemScheduling();
        SchedulingBoost boost(system);
        boost.raise({system.currentThread()});
        if (!boost.level().startsWith(QStringLiteral("real-time")))
            QSKIP(qPrintable(notPermitted(boost)));
        QCOMPARE(sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, SCHED_FIFO);
        sched_param param{};
        QCOMPARE(sched_getparam(0, &param), 0);
        QCOMPARE(param.sched_priority, 5);
        rlimit limit{};
        QCOMPARE(getrlimit(RLIMIT_RTTIME, &limit), 0);
        QCOMPARE(limit.rlim_max, rlim_t(200'000));
        QVERIFY(limit.rlim_cur < limit.rlim_max);

        boost.restore();
        QCOMPARE(sched_getscheduler(0), policyBefore);
        QCOMPARE(getpriority(PRIO_PROCESS, 0), niceBefore);
        QCOMPARE(lockedMemory(), lockedBefore);
        QCOMPARE(getrlimit(RLIMIT_RTTIME, &limit), 0);
        // A lowered hard limit comes back only for a process that may raise it
        // (CAP_SYS_RESOURCE).
        const rlim_t hard = mayRaiseLimits() ? limitBefore.rlim_max : rlim_t(200'000);
        QCOMPARE(limit.rlim_max, hard);
        QCOMPARE(limit.rlim_cur, std::min(limitBefore.rlim_cur, hard));
#else
        QSKIP("raising a thread is implemented for Linux and Windows only");
#endif
    }

    // A real-time thread busy without a pause, as one stuck in a loop: at the soft limit the
    // guard takes real-time away (should it fail, the hard limit ends this test), and the level
    // says so.
    void runawayGuardDropsThisThread() {
#if defined(__linux__)
        SchedulingSystem &system = systemScheduling();
        QStringList levels;
        const SchedulingBoost *watched = nullptr;
        SchedulingBoost boost(system, [&] { levels << watched->level(); });
        watched = &boost;
        boost.raise({system.currentThread()});
        if (!boost.level().startsWith(QStringLiteral("real-time")))
            QSKIP(qPrintable(notPermitted(boost)));
        QElapsedTimer bound; // not measured: only so a broken guard cannot spin for ever
        bound.start();
        while ((sched_getscheduler(0) & ~SCHED_RESET_ON_FORK) == SCHED_FIFO &&
               bound.elapsed() < 30'000) {
        }
        QCOMPARE(sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, SCHED_OTHER);
        QTRY_COMPARE(levels.size(), 2);
        QCOMPARE(levels.back(), QStringLiteral("normal (real-time dropped after 150 ms busy)"));
        boost.restore();
        QCOMPARE(levels.back(), QStringLiteral("normal"));
#else
        QSKIP("real-time threads and their runaway guard are Linux's");
#endif
    }

    // The one guard a process can have is taken: the boost must not go real-time without one,
    // and leaves RLIMIT_RTTIME as it was.
    void withoutTheGuardThisThreadStaysOffRealtime() {
#if defined(__linux__)
        rlimit limitBefore{};
        QCOMPARE(getrlimit(RLIMIT_RTTIME, &limitBefore), 0);
        SchedulingSystem &system = systemScheduling();
        QVERIFY(system.startRunawayGuard({system.currentThread()}, []{}));
        SchedulingBoost boost(system);
        boost.raise({system.currentThread()});
        const QString level = boost.level();
        const int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
        rlimit limit{};
        QCOMPARE(getrlimit(RLIMIT_RTTIME, &limit), 0);
        boost.restore();
        system.stopRunawayGuard();
        QVERIFY2(!level.contains(QStringLiteral("FIFO")), qPrintable(level));
        QVERIFY(policy != SCHED_FIFO);
        QCOMPARE(limit.rlim_cur, limitBefore.rlim_cur);
        QCOMPARE(limit.rlim_max, limitBefore.rlim_max);
#else
        QSKIP("real-time threads and their runaway guard are Linux's");
#endif
    }

    // A thread started by this thread while it runs at nice -10 begins at 0, as the kernel
    // starts it with reset-on-fork; restoring clears the flag again where the process may.
    void threadStartedWhileRaisedByNiceStartsNormal() {
#if defined(__linux__)
        const int policyBefore = sched_getscheduler(0);
        errno = 0;
        const int niceBefore = getpriority(PRIO_PROCESS, 0);
        QCOMPARE(errno, 0);
        NiceOnly system(systemScheduling());
        SchedulingBoost boost(system);
        boost.raise({system.currentThread()});
        if (boost.level() != QStringLiteral("nice -10"))
            QSKIP("this process may not lower its nice value (it needs root, CAP_SYS_NICE or "
                  "RLIMIT_NICE)");
        QCOMPARE(getpriority(PRIO_PROCESS, 0), -10);
        const ThreadScheduling started = startedThread();
        boost.restore();
        QCOMPARE(started.policy, SCHED_OTHER);
        QCOMPARE(started.nice, 0);
        QCOMPARE(getpriority(PRIO_PROCESS, 0), niceBefore);
        // Only a privileged process may clear reset-on-fork.
        constexpr int capSysNice = 23;
        if (hasCapability(capSysNice))
            QCOMPARE(sched_getscheduler(0), policyBefore & ~SCHED_RESET_ON_FORK);
#else
        QSKIP("nice values and reset-on-fork are Linux's");
#endif
    }

    // A SIGXCPU raised at the soft limit but not yet taken when the guard stops (blocked here
    // until then) must not reach SIGXCPU's own action, which ends the process. In a child
    // process, so that a fault ends the child only.
    void aLateSigxcpuDoesNotEndTheProcess() {
#if defined(__linux__)
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            signal(SIGXCPU, SIG_DFL);
            sigset_t xcpu;
            sigemptyset(&xcpu);
            sigaddset(&xcpu, SIGXCPU);
            pthread_sigmask(SIG_BLOCK, &xcpu, nullptr);
            SchedulingSystem &system = systemScheduling();
            if (!system.startRunawayGuard({system.currentThread()}, []{}))
                _exit(2);
            kill(getpid(), SIGXCPU);
            system.stopRunawayGuard();
            pthread_sigmask(SIG_UNBLOCK, &xcpu, nullptr);
            _exit(0);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY2(!WIFSIGNALED(status),
                 qPrintable(QStringLiteral("ended by signal %1").arg(WTERMSIG(status))));
        QCOMPARE(WEXITSTATUS(status), 0);
#else
        QSKIP("the runaway guard (SIGXCPU) is Linux's");
#endif
    }

private:
#if defined(__linux__)
    // The policy (reset-on-fork included) and nice value a thread started now begins with.
    static ThreadScheduling startedThread() {
        ThreadScheduling seen;
        std::thread([&seen] {
            seen.policy = sched_getscheduler(0);
            seen.nice = getpriority(PRIO_PROCESS, 0);
        }).join();
        return seen;
    }
#endif

    // Steps as "raise, run away, restore".
    static QStringList steps(const char *list) {
        return QString::fromLatin1(list).split(QStringLiteral(", "), Qt::SkipEmptyParts);
    }

    static QString notPermitted(const SchedulingBoost &boost) {
        return QStringLiteral("this process may not use SCHED_FIFO (it needs root, CAP_SYS_NICE "
                              "or RLIMIT_RTPRIO); it obtained \"%1\"")
            .arg(boost.level());
    }

    // A line of the kernel's report on this process, such as "VmLck: 0 kB".
    static QByteArray processStatus(const QByteArray &field) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return {};
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(field + ':'))
                return line.mid(field.size() + 1).trimmed();
        return {};
    }
    static QByteArray lockedMemory() {
        return processStatus("VmLck");
    }
    static bool hasCapability(int capability) {
        return (processStatus("CapEff").toULongLong(nullptr, 16) >> capability) & 1;
    }
    static bool mayRaiseLimits() {
        constexpr int capSysResource = 24;
        return hasCapability(capSysResource);
    }
};

QTEST_GUILESS_MAIN(TestSchedulingBoost)
#include "test_scheduling_boost.moc"
