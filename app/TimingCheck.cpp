// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/TimingCheck.h"

#include "app/PaintCheckWindow.h"
#include "experiment/TickDue.h"
#include "platform/CpuFrequencyPolicy.h"
#include "platform/DisplayInputThreads.h"
#include "platform/DisplayServer.h"
#include "platform/PreciseTimerSchedule.h"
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
constexpr int timerTicks = 400; // 8 s
// A subject's presses come a good while apart: a thread that wakes that seldom waits longer on a
// busy computer than one that wakes every few milliseconds.
constexpr int fewestMsBetweenInputs = 20;
constexpr int mostMsBetweenInputs = 120; // about 115 in 8 s
constexpr int paintsPerScreen = 20;      // 50 ms apart: 1 s a screen
constexpr auto betweenPaints = 50ms;
constexpr int framesMeasured = 60; // 1 s at 60 Hz
constexpr auto frameReportsFor = 3s;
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
    stopWakingThread();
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
    // What a series obtains, held for the whole check: the check's own waking thread is raised
    // with the window's thread and the display's.
    std::vector<ThreadId> raised = displayInputThreads();
    raised.push_back(startWakingThread());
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
    // Read before the timer starts, as the trial engine does: a hold-up in between makes the
    // ticks later, never early.
    m_tickDue = m_clock.now() + timerPeriod;
    m_timer.start();
    setWaking(&Waking::go);
}

// As the trial engine keeps time, by the system's rule for the next tick.
void TimingCheck::timerTicked() {
    const std::chrono::nanoseconds now = m_clock.now();
    const std::chrono::nanoseconds due = tickDueMoment(m_tickDue, now, timerPeriod);
    m_lateness.push_back(msBetween(due, now));
    m_tickDue = preciseTimerNextDue(due, now, timerPeriod);
    if (--m_ticksLeft > 0)
        return;
    m_timer.stop();
    m_figures.timerLatenessMs = timingSpread(std::move(m_lateness));
    timingStepDone();
}

// Input as a series meets it, while the 20 ms timer ticks: a raised thread of the check's own,
// like the one that reads the display's input, sleeps until random moments as far apart as a
// subject's presses and hands the window's thread a call at each. From the moment set until the
// call runs is how long input waits for the program's threads before it is timed.
ThreadId TimingCheck::startWakingThread() {
    m_waking.go = false;
    m_waking.stopped = false;
    std::promise<ThreadId> id;
    std::future<ThreadId> started = id.get_future();
    m_wakingThread = std::thread([this, &id] {
        id.set_value(m_scheduling.currentThread());
        std::unique_lock<std::mutex> lock(m_waking.mutex);
        m_waking.changed.wait(lock, [this] { return m_waking.go || m_waking.stopped; });
        QRandomGenerator random(20270101);
        const auto end = std::chrono::steady_clock::now() + timerTicks * timerPeriod;
        while (!m_waking.stopped && std::chrono::steady_clock::now() < end) {
            const auto due = std::chrono::steady_clock::now() +
                             std::chrono::milliseconds(
                                 random.bounded(fewestMsBetweenInputs, mostMsBetweenInputs + 1));
            // Asleep until the moment set, unless the check is stopped meanwhile.
            if (m_waking.changed.wait_until(lock, due, [this] { return m_waking.stopped; }))
                break;
            const std::chrono::nanoseconds dueAt = due.time_since_epoch();
            QMetaObject::invokeMethod(
                this, [this, dueAt] { wokeUp(dueAt); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(this, &TimingCheck::wakeUpsDone, Qt::QueuedConnection);
    });
    return started.get();
}

void TimingCheck::setWaking(bool Waking::*flag) {
    {
        const std::lock_guard<std::mutex> lock(m_waking.mutex);
        m_waking.*flag = true;
    }
    m_waking.changed.notify_one();
}

void TimingCheck::wokeUp(std::chrono::nanoseconds dueAt) {
    m_wakeUps.push_back(msBetween(dueAt, m_clock.now()));
}

void TimingCheck::wakeUpsDone() {
    stopWakingThread();
    m_figures.lateWakeUps = static_cast<int>(std::count_if(
        m_wakeUps.begin(), m_wakeUps.end(), [](double ms) { return ms > soundWakeUpMaxMs; }));
    m_figures.wakeUpMs = timingSpread(std::move(m_wakeUps));
    timingStepDone();
}

void TimingCheck::timingStepDone() {
    if (--m_stepsLeft == 0)
        measurePaints(0);
}

void TimingCheck::stopWakingThread() {
    if (!m_wakingThread.joinable())
        return;
    setWaking(&Waking::stopped);
    m_wakingThread.join();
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
        measureFrameReports(screen);
        return;
    }
    m_windows.back()->measureFrames(framesMeasured, [this, screen](std::vector<double> intervals) {
        if (!intervals.empty())
            m_frameIntervalMs = timingSpread(std::move(intervals)).median;
        measureFrameReports(screen);
    });
}

// Frame after frame for a few seconds, where the display system reports when it shows them: how
// steady the frames are that each trial's presentation is taken from.
void TimingCheck::measureFrameReports(std::size_t screen) {
    Q_EMIT stepStarted(
        QStringLiteral("the frame reports on %1").arg(m_windows.back()->screen()->name()));
    m_windows.back()->measureFrameReports(frameReportsFor,
                                          [this, screen](PaintCheckWindow::FrameReports reports) {
                                              m_frameReports = std::move(reports);
                                              screenDone(screen);
                                          });
}

void TimingCheck::screenDone(std::size_t screen) {
    PaintCheckWindow &window = *m_windows.back();
    // The screen the window is on: where the system places windows itself, not always the one
    // asked for.
    const QScreen *on = window.screen();
    TimingCheckFigures::Screen &figures = m_figures.screens.emplace_back();
    figures.name = on->name();
    figures.refreshRateHz = on->refreshRate();
    figures.paintMs = timingSpread(std::move(m_paints));
    figures.framesReported = m_frameReports.reported;
    figures.frameSource = m_frameReports.source;
    figures.frameReports = frameReportTiming(m_frameReports.reports);
    figures.frameIntervalMs = m_frameIntervalMs;
    if (!figures.frameIntervalMs && figures.frameReports.intervals > 0)
        figures.frameIntervalMs = figures.frameReports.intervalMs;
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
