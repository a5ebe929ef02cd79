// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "experiment/TimingProbe.h"

#include "experiment/StateRecord.h"

#include <QEvent>
#include <QMetaObject>
#include <QtGlobal>

#include <cmath>

namespace {

// Appends name=value with three decimals, 4.25 as 4.250. NaN is the mark visualMs() gives for a
// stopped stopwatch and comes out as "released".
void appendMs(QByteArray &lines, const char *name, double ms) {
    char text[64];
    if (std::isnan(ms))
        std::snprintf(text, sizeof text, "%s=released", name);
    else
        std::snprintf(text, sizeof text, "%s=%.3f", name, ms);
    lines.append(text);
}

} // namespace

void TimingProbe::attachIfRequested(QObject *timer, QObject *circle, const StateRecord &state,
                                    QObject *owner) {
    const QByteArray path = qgetenv("QUILLON_TIMING_LOG");
    if (path.isEmpty())
        return;
    // Append mode keeps the lines of earlier runs.
    std::FILE *log = std::fopen(path.constData(), "a");
    if (log == nullptr)
        return;
    // No pointer is kept: owner, as the QObject parent, deletes the probe, and that deletion is
    // what writes the log.
    new TimingProbe(timer, circle, state, log, owner);
}

TimingProbe::TimingProbe(QObject *timer, QObject *circle, const StateRecord &state, std::FILE *log,
                         QObject *owner)
    : QObject(owner), m_timer(timer), m_circle(circle), m_state(state), m_log(log) {
    // Room for 65536 bytes up front, so that adding lines during trials need not reallocate until
    // that is used up.
    m_lines.reserve(1 << 16);
    m_timer->installEventFilter(this);
    m_circle->installEventFilter(this);
}

TimingProbe::~TimingProbe() {
    std::fwrite(m_lines.constData(), 1, std::size_t(m_lines.size()), m_log);
    std::fclose(m_log);
}

double TimingProbe::visualMs() const {
    return m_state.stop_watch_visual.isRunning()
               ? static_cast<double>(m_state.stop_watch_visual.elapsed() * 1000.0L)
               : std::nan("");
}

// Follows one onset through three events: the timer event notes a waiting trial, the circle's show
// event confirms that this tick ended the wait, and the first paint event after it takes the paint
// time. A filter runs before the watched object handles the event, so each reading precedes the
// work it triggers.
bool TimingProbe::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (watched == m_timer && type == QEvent::Timer) {
        // The tick has not run yet: the delay stopwatch still holds this trial's count.
        m_tickWhileWaiting = m_state.first_button_clicked && !m_state.stimulus_shown;
        if (m_tickWhileWaiting) {
            // Copied now because timerTick() clears this stopwatch before it shows the circle; by
            // the show event the count is gone.
            m_delayElapsed = m_state.stop_watch_delay_stimulus.elapsed();
            m_drawnDelay = m_state.delay_for_stimulus_showup_in_seconds;
        }
    } else if (watched == m_circle && type == QEvent::Show) {
        // Shown by the tick's onset: the delay stopwatch is stopped and cleared only there.
        if (m_tickWhileWaiting && m_state.stimulus_shown &&
            !m_state.stop_watch_delay_stimulus.isRunning()) {
            m_tickWhileWaiting = false;
            // Both values are in seconds: 1.512 elapsed against 1.5 drawn gives 12 ms.
            m_onsetLateMs = static_cast<double>((m_delayElapsed - m_drawnDelay) * 1000.0L);
            m_awaitingPaint = true;
        }
    } else if (watched == m_circle && type == QEvent::Paint && m_awaitingPaint) {
        // Later repaints of the same circle must not count as its onset.
        m_awaitingPaint = false;
        m_paintMs = visualMs();
        // Runs once the paint in progress is done and flushed to the display.
        QMetaObject::invokeMethod(
            this, [this] { painted(); }, Qt::QueuedConnection);
    }
    // False lets every event go on to its object; true would swallow the tick or the paint.
    return false;
}

void TimingProbe::painted() {
    // Read before any formatting, so that building the line adds nothing to the time. A left
    // release handled since the paint event makes this NaN while m_paintMs keeps its number.
    const double paintedMs = visualMs();
    appendMs(m_lines, "onset_late_ms", m_onsetLateMs);
    m_lines.append(' ');
    appendMs(m_lines, "paint_after_onset_ms", m_paintMs);
    m_lines.append(' ');
    appendMs(m_lines, "painted_after_onset_ms", paintedMs);
    m_lines.append('\n');
}
