// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QByteArray>
#include <QObject>

#include <cstdio>

class QEvent;
struct StateRecord;

// The stimulus timing as the program itself sees it, for the timing benchmark (bench/).
//
// Off unless the environment variable QUILLON_TIMING_LOG names a file when the window is created;
// off, nothing is installed and nothing costs anything. On, it watches the 20 ms timer and the
// circle through event filters, changes nothing, and keeps one line per shown stimulus, which it
// appends to the file when the window is destroyed (no file I/O while trials run):
//
//   onset_late_ms=<a> paint_after_onset_ms=<b> painted_after_onset_ms=<c>
//
//   a  how far the delay stopwatch had run past the drawn delay at the tick that showed the circle
//   b  the visual stopwatch when the circle's first paint event arrives
//   c  the visual stopwatch once that paint is done and handed to the display
//
// b and c read "released" when the left button came up first (the visual stopwatch had stopped).
class TimingProbe final : public QObject {
    Q_OBJECT

public:
    // Attaches a probe owned by owner when QUILLON_TIMING_LOG is set and its file can be opened.
    static void attachIfRequested(QObject *timer, QObject *circle, const StateRecord &state,
                                  QObject *owner);
    ~TimingProbe() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TimingProbe(QObject *timer, QObject *circle, const StateRecord &state, std::FILE *log,
                QObject *owner);
    void painted();
    double visualMs() const;

    QObject *m_timer;
    QObject *m_circle;
    const StateRecord &m_state;
    std::FILE *m_log;
    QByteArray m_lines;
    // The delay stopwatch and the drawn delay as the last tick found them while a trial waited.
    bool m_tickWhileWaiting = false;
    long double m_delayElapsed = 0;
    double m_drawnDelay = 0;
    // The onset whose first paint is awaited.
    bool m_awaitingPaint = false;
    double m_onsetLateMs = 0;
    double m_paintMs = 0;
};
