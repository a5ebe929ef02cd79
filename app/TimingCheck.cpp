// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/TimingCheck.h"

#include "app/PaintCheckWindow.h"
#include "platform/CpuFrequencyPolicy.h"
#include "platform/DisplayInputThreads.h"
#include "platform/DisplayServer.h"
#include "platform/ProductVersion.h"
#include "storage/SafeFile.h"
#include "storage/SyncTiming.h"

#include <QGuiApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <QSysInfo>

#include <algorithm>
#include <future>
#include <mutex>

namespace {

using namespace std::chrono_literals;

constexpr auto timerPeriod = 20ms;
constexpr int timerTicks = 300; // 6 s
// A subject's presses come a good while apart: a thread that wakes that seldom waits longer on a
// busy computer than one that wakes every few milliseconds.
constexpr int fewestMsBetweenInputs = 20;
constexpr int mostMsBetweenInputs = 120; // about 85 in 6 s
constexpr int paintsPerScreen = 20;      // 50 ms apart: 1 s a screen
constexpr auto betweenPaints = 50ms;
constexpr int framesMeasured = 60; // 1 s at 60 Hz
constexpr int rowsSynced = 20;

double msBetween(std::chrono::nanoseconds from, std::chrono::nanoseconds to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

} // namespace

TimingCheck::TimingCheck(SchedulingSystem &scheduling, QString resultsFolder, QColor circleColour,
                         QObject *parent)
    : QObject(parent), m_clock(systemClock()), m_scheduling(scheduling), m_boost(scheduling),
      m_resultsFolder(std::move(resultsFolder)), m_circleColour(circleColour) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(timerPeriod);
    connect(&m_timer, &QTimer::timeout, this, &TimingCheck::timerTicked);
}

TimingCheck::~TimingCheck() {
    stopInputThreads();
}

void TimingCheck::start() {
    if (m_running)
        return;
    m_running = true;
    m_figures = TimingCheckFigures();
#ifdef Q_OS_WIN
    m_figures.onWindows = true;
#endif
    m_figures.sessionType = displayServerText(displayServerClues(QGuiApplication::platformName()));
    m_figures.resultsFolder = m_resultsFolder;
    // What a series obtains, held for the whole check: the check's own input reader is raised
    // with the window's thread and the display's.
    std::vector<ThreadId> raised = displayInputThreads();
    raised.push_back(startReadingThread());
    m_boost.raise(raised);
    m_figures.priority = m_boost.level();
    measureClock();
}

void TimingCheck::measureClock() {
    Q_EMIT stepStarted(QStringLiteral("the clock"));
    std::chrono::nanoseconds step = std::chrono::nanoseconds::max();
    std::chrono::nanoseconds last = m_clock.now();
    for (int i = 0; i < 100000; ++i) {
        const std::chrono::nanoseconds now = m_clock.now();
        if (now > last)
            step = std::min(step, now - last);
        last = now;
    }
    m_figures.clockStepUs = std::chrono::duration<double, std::micro>(step).count();
    measureTimer();
}

void TimingCheck::measureTimer() {
    Q_EMIT stepStarted(QStringLiteral("the 20 ms timer and the wake-ups"));
    m_lateness.clear();
    m_wakeUps.clear();
    m_ticksLeft = timerTicks;
    m_stepsLeft = 2;
    m_timer.start();
    m_tickDue = m_clock.now() + timerPeriod;
    startSendingThread(timerTicks * timerPeriod);
}

// As the trial engine keeps time: each tick is due one period after the one before.
void TimingCheck::timerTicked() {
    const std::chrono::nanoseconds now = m_clock.now();
    m_lateness.push_back(msBetween(m_tickDue, now));
    m_tickDue += timerPeriod;
    if (m_tickDue < now)
        m_tickDue = now + timerPeriod;
    if (--m_ticksLeft > 0)
        return;
    m_timer.stop();
    m_figures.timerLatenessMs = timingSpread(std::move(m_lateness));
    timingStepDone();
}

// Input as a series meets it, while the 20 ms timer ticks: at random moments as far apart as a
// subject's presses, a thread that stands for the display server (at normal priority: the program
// cannot raise it) hands an event to one that stands for the thread reading the display's input
// (raised with the window's thread), which hands the window's thread a call. From the moment set
// until the call runs is how long input waits before the program reads the stopwatch.
ThreadId TimingCheck::startReadingThread() {
    m_input.dueAt.reset();
    m_input.ended = false;
    m_input.stopped = false;
    std::promise<ThreadId> id;
    std::future<ThreadId> started = id.get_future();
    m_reading = std::thread([this, &id] {
        id.set_value(m_scheduling.currentThread());
        for (;;) {
            std::unique_lock<std::mutex> lock(m_input.mutex);
            m_input.handed.wait(lock, [this] { return m_input.dueAt || m_input.ended; });
            if (!m_input.dueAt)
                break;
            const std::chrono::nanoseconds dueAt = *m_input.dueAt;
            m_input.dueAt.reset();
            lock.unlock();
            QMetaObject::invokeMethod(
                this, [this, dueAt] { wokeUp(dueAt); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(this, &TimingCheck::wakeUpsDone, Qt::QueuedConnection);
    });
    return started.get();
}

void TimingCheck::startSendingThread(std::chrono::nanoseconds span) {
    m_sending = std::thread([this, span] {
        QRandomGenerator random(20270101);
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            const auto due = std::chrono::steady_clock::now() +
                             std::chrono::milliseconds(
                                 random.bounded(fewestMsBetweenInputs, mostMsBetweenInputs + 1));
            std::unique_lock<std::mutex> lock(m_input.mutex);
            // Asleep until the moment set, unless the check is stopped meanwhile.
            if (m_input.stopping.wait_until(lock, due, [this] { return m_input.stopped; }))
                break;
            m_input.dueAt = due.time_since_epoch();
            lock.unlock();
            m_input.handed.notify_one();
        }
        endInput();
    });
}

void TimingCheck::endInput() {
    {
        const std::lock_guard<std::mutex> lock(m_input.mutex);
        m_input.ended = true;
    }
    m_input.handed.notify_one();
}

void TimingCheck::wokeUp(std::chrono::nanoseconds dueAt) {
    m_wakeUps.push_back(msBetween(dueAt, m_clock.now()));
}

void TimingCheck::wakeUpsDone() {
    stopInputThreads();
    m_figures.lateWakeUps = static_cast<int>(std::count_if(
        m_wakeUps.begin(), m_wakeUps.end(), [](double ms) { return ms > lateWakeUpMs; }));
    m_figures.wakeUpMs = timingSpread(std::move(m_wakeUps));
    timingStepDone();
}

void TimingCheck::timingStepDone() {
    if (--m_stepsLeft == 0)
        measurePaints(0);
}

void TimingCheck::stopInputThreads() {
    {
        const std::lock_guard<std::mutex> lock(m_input.mutex);
        m_input.stopped = true;
    }
    m_input.stopping.notify_one();
    if (m_sending.joinable())
        m_sending.join();
    if (m_reading.joinable()) {
        endInput(); // a reader never handed the end by a sender ends now
        m_reading.join();
    }
}

void TimingCheck::measurePaints(std::size_t screen) {
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screen >= static_cast<std::size_t>(screens.size())) {
        measureDisk();
        return;
    }
    Q_EMIT stepStarted(QStringLiteral("the paints on %1").arg(screens[int(screen)]->name()));
    m_windows.push_back(
        std::make_unique<PaintCheckWindow>(screens[int(screen)], m_clock, m_circleColour));
    m_paints.clear();
    m_paintsLeft = paintsPerScreen;
    m_windows.back()->whenShown([this, screen] { paintNext(screen); });
}

void TimingCheck::paintNext(std::size_t screen) {
    PaintCheckWindow &window = *m_windows.back();
    window.showCircle([this, screen, &window](double ms) {
        m_paints.push_back(ms);
        window.hideCircle();
        if (--m_paintsLeft > 0)
            QTimer::singleShot(betweenPaints, this, [this, screen] { paintNext(screen); });
        else
            measureFrames(screen);
    });
}

// Only where the display paces the paints can the frames be seen: elsewhere Qt paints as soon as
// it is asked, and the intervals would be its own.
void TimingCheck::measureFrames(std::size_t screen) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        screenDone(screen);
        return;
    }
    m_windows.back()->measureFrames(framesMeasured, [this, screen](std::vector<double> intervals) {
        if (!intervals.empty())
            m_frameIntervalMs = timingSpread(std::move(intervals)).median;
        screenDone(screen);
    });
}

void TimingCheck::screenDone(std::size_t screen) {
    PaintCheckWindow &window = *m_windows.back();
    // The screen the window is on: where the system places windows itself, not always the one
    // asked for.
    const QScreen *on = window.screen();
    m_figures.screens.push_back(
        {on->name(), on->refreshRate(), timingSpread(std::move(m_paints)), m_frameIntervalMs});
    m_frameIntervalMs.reset();
    window.hide();
    measurePaints(screen + 1);
}

// The disk, and the system's files about the processor, on a thread of its own; the answer comes
// back to the window's thread, or to nothing if the check is gone by then.
void TimingCheck::measureDisk() {
    m_boost.restore();
    Q_EMIT stepStarted(QStringLiteral("the results folder"));
    QPointer<TimingCheck> check(this);
    const QString folder = m_resultsFolder;
    std::thread([check, folder] {
        // A results folder not made yet is made as a series' first row makes it.
        const Outcome made = createPrivateFolders(folder);
        SyncTimes syncs = made.ok() ? timeRowSyncs(folder, rowsSynced) : SyncTimes{made, {}};
        CpuFrequencyPolicy cpu = cpuFrequencyPolicy();
        QMetaObject::invokeMethod(qApp, [check, syncs = std::move(syncs), cpu]() mutable {
            if (!check)
                return;
            check->m_figures.rowSyncMs = timingSpread(std::move(syncs.ms));
            if (!syncs.outcome.ok())
                check->m_figures.rowSyncProblem = syncs.outcome.reason();
            check->m_figures.cpu = cpu;
            check->finish();
        });
    }).detach();
}

void TimingCheck::finish() {
    m_windows.clear();
    m_running = false;
    Q_EMIT finished(m_figures);
}

QString timingCheckHeading(const QDateTime &at) {
    return QStringLiteral("Quillon %1 timing check of %2 (%3, %4), %5")
        .arg(productVersion(), QSysInfo::machineHostName(), QSysInfo::prettyProductName(),
             QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion(),
             at.toString(Qt::ISODate));
}
