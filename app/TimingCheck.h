// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "app/PaintCheckWindow.h"
#include "experiment/Clock.h"
#include "platform/SchedulingBoost.h"
#include "results/TimingCheckReport.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Checks this computer's timing without a subject, in about 15 s: the clock's step, the 20 ms
// timer, the window thread's wake-ups, the circle's paint on each screen (and the frames where
// they can be seen, and the display system's reports of them), the priority a series obtains, the
// processor's frequency policy, the session and the results folder's row sync. The timer, the
// wake-ups and the paints are measured on the window's thread, raised as a series raises it, since
// that is what a series runs on; the disk and the system's files are read on a thread of their own,
// so a share that stalls stalls no window.
class TimingCheck final : public QObject {
    Q_OBJECT

public:
    TimingCheck(SchedulingSystem &scheduling, QString resultsFolder, QColor circleColour,
                QObject *parent = nullptr);
    ~TimingCheck() override;

    void start();
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    void stepStarted(const QString &what); // "the 20 ms timer", ...
    void finished(const TimingCheckFigures &figures);

private:
    void measureClock();
    void measureTimer();
    void timerTicked();
    ThreadId startWakingThread();
    void wokeUp(std::chrono::nanoseconds dueAt);
    void wakeUpsDone();
    void timingStepDone();
    void measurePaints(std::size_t screen);
    void paintNext(std::size_t screen);
    void measureFrames(std::size_t screen);
    void measureFrameReports(std::size_t screen);
    void screenDone(std::size_t screen);
    void measureDisk();
    void finish();
    struct Waking;
    void setWaking(bool Waking::*flag);
    void stopWakingThread();

    const Clock &m_clock; // steady_clock's, which the waking thread sleeps by
    SchedulingSystem &m_scheduling;
    SchedulingBoost m_boost;
    const QString m_resultsFolder;
    const QColor m_circleColour;
    bool m_running = false;
    TimingCheckFigures m_figures;

    QTimer m_timer;
    std::chrono::nanoseconds m_tickDue{0};
    int m_ticksLeft = 0;
    std::vector<double> m_lateness;

    int m_stepsLeft = 0; // the timer and the wake-ups, measured at once

    // What the window's thread tells the waking thread.
    struct Waking {
        std::mutex mutex;
        std::condition_variable changed;
        bool go = false;      // the timer ticks: wake-ups begin
        bool stopped = false; // the check ends: the thread ends at once
    };
    Waking m_waking;
    std::thread m_wakingThread;
    std::vector<double> m_wakeUps;

    std::vector<std::unique_ptr<PaintCheckWindow>> m_windows;
    std::vector<double> m_paints;
    int m_paintsLeft = 0;
    std::optional<double> m_frameIntervalMs;       // of the screen being measured
    PaintCheckWindow::FrameReports m_frameReports; // of it too
};

// The report's first line: what was checked, where and when, by which version.
QString timingCheckHeading(const QDateTime &at);
