// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "experiment/TrialEngine.h"
#include "experiment/TickDue.h"

#include "experiment/DelayDraw.h"
#include "experiment/InstructionTexts.h"
#include "experiment/SeriesSettings.h"
#include "experiment/StateRecord.h"
#include "experiment/TimeText.h"
#include "experiment/TrialView.h"

#include <cmath>
#include <limits>
#include <utility>

namespace {

// In extended precision, as the stopwatches give their time.
using Seconds = std::chrono::duration<long double>;

} // namespace

TrialEngine::TrialEngine(const SeriesSettings &settings, TrialView &view, const Clock &clock,
                         QString decimalSeparator)
    : m_state(clock), m_settings(settings), m_view(view), m_clock(clock),
      m_decimalSeparator(std::move(decimalSeparator)) {}

void TrialEngine::mouseDown(MouseButton button) {
    if (!m_view.isArmed())
        return;
    if (button == MouseButton::Left)
        leftPress();
    else if (button == MouseButton::Right)
        rightPress();
}

void TrialEngine::mouseUp(MouseButton button) {
    if (m_view.isArmed() && button == MouseButton::Left)
        leftRelease();
}

void TrialEngine::clearStopwatches() {
    StateRecord &s = m_state;
    for (Stopwatch *stopwatch :
         {&s.stop_watch_delay_stimulus, &s.stop_watch_visual, &s.stop_watch_2nd_button}) {
        stopwatch->stop();
        stopwatch->clear();
    }
}

// The flags of a trial that is over: nothing held, nothing shown, nothing awaited.
void TrialEngine::clearTrialFlags() {
    StateRecord &s = m_state;
    s.first_button_clicked = false;
    s.second_button_clicked = false;
    s.stimulus_shown = false;
    s.second_button_awaited = false;
}

void TrialEngine::rewindSeries() {
    m_state.step_data_point = 1;
    m_seriesStart = m_clock.now();
    m_seriesStartTime = QDateTime::currentDateTime();
    m_prematureReleases = 0;
}

void TrialEngine::abandonTrial() {
    clearTrialFlags();
    clearStopwatches();
    m_paintAwaited = false;
    m_view.setStimulusVisible(false);
}

void TrialEngine::startNewSeries() {
    releaseHeldRow();
    abandonTrial();
    m_view.setArmed(true);
    m_view.setInstructions(InstructionTexts::newSeries());
    rewindSeries();
}

void TrialEngine::leftPress() {
    StateRecord &s = m_state;
    // Whatever trial was pending ends here, before queued input can run below: a release queued
    // behind this press must not end it as a valid trial (its stimulus belongs to a press whose
    // release was lost), and a right press queued behind it must not record it. Only a trial of
    // this press can be recorded from now on.
    clearTrialFlags();

    s.delay_for_stimulus_showup =
        drawDelay(m_clock.tickCountMs(), m_settings.delayForStimulusShowupStart(),
                  m_settings.delayForStimulusShowupEnd());
    m_drawnDelayMs = s.delay_for_stimulus_showup;
    s.delay_for_stimulus_showup_in_seconds =
        static_cast<double>(static_cast<long double>(s.delay_for_stimulus_showup) / 1000.0L);

    m_view.setInstructions(InstructionTexts::leftPressed());
    m_view.repaintInstructions();
    m_view.processPendingEvents();

    // A press queued behind this one may have run a trial of its own in the wait above; this
    // press is the latest from here, so nothing that trial left awaited may be recorded now.
    s.second_button_awaited = false;

    // The delay counts from here: after the caption is on screen.
    s.stop_watch_2nd_button.stop();
    s.stop_watch_2nd_button.clear();
    s.stop_watch_delay_stimulus.stop();
    s.stop_watch_delay_stimulus.clear();
    s.stop_watch_delay_stimulus.start();
    m_delayStart = s.stop_watch_delay_stimulus.intervalStart();

    s.first_button_clicked = true;
    s.stimulus_shown = false;
    s.second_button_clicked = false;
}

void TrialEngine::timerStarted(std::chrono::milliseconds period, NextTickDue nextDue) {
    m_timerPeriod = period;
    m_nextTickDue = nextDue;
    m_tickDue = m_clock.now() + period;
}

void TrialEngine::timerTick() {
    if (!m_view.isArmed())
        return;
    const std::int32_t trial = m_state.step_data_point;
    // While a trial waits, the tick's moment is the delay stopwatch's own reading: nothing comes
    // before it on the way to the onset. Otherwise the clock is read for it, only to know when
    // the next tick is due.
    const bool waiting = onsetTick();
    const std::chrono::nanoseconds tickedAt =
        waiting ? m_state.stop_watch_delay_stimulus.stoppedAt() : m_clock.now();
    if (m_timerPeriod.count() > 0) {
        // Only the ticks a trial waited on time its circle: one between trials (at start-up, while
        // the window is painted, on another page) is part of no trial.
        const std::chrono::nanoseconds due = tickDueMoment(m_tickDue, tickedAt, m_timerPeriod);
        if (waiting)
            m_timing.ticks.push_back({(tickedAt - due).count(), trial});
        m_tickDue = m_nextTickDue(due, tickedAt, m_timerPeriod);
    }
}

bool TrialEngine::onsetTick() {
    StateRecord &s = m_state;
    if (!s.first_button_clicked || s.stimulus_shown)
        return false;

    // Paused while the tick evaluates, so the delay is the sum of the intervals between ticks.
    s.stop_watch_delay_stimulus.stop();
    const long double delayElapsed = s.stop_watch_delay_stimulus.elapsed();
    if (delayElapsed > s.delay_for_stimulus_showup_in_seconds) {
        m_delayAtOnset = delayElapsed;
        s.delay_for_stimulus_showup = 0;
        s.stimulus_shown = true;
        s.stop_watch_delay_stimulus.clear();
        m_view.setStimulusVisible(true);
        // Starts before the circle is painted: the visual time includes display latency.
        s.stop_watch_visual.clear();
        s.stop_watch_visual.start();
        m_onset = s.stop_watch_visual.intervalStart();
        m_paintedAt = std::numeric_limits<long double>::quiet_NaN();
        m_paintAwaited = true;
        m_presentation = {};
    }
    s.stop_watch_delay_stimulus.start();
    return true;
}

bool TrialEngine::takePaintAwaited() {
    return std::exchange(m_paintAwaited, false);
}

void TrialEngine::circlePainted() {
    // Stopped: the left button came up before the paint was done, and the paint time is unknown.
    if (m_state.stop_watch_visual.isRunning())
        m_paintedAt = m_state.stop_watch_visual.elapsed();
    // The frame is asked for even so: the subject may have seen the circle before letting go.
    m_presentation.request = ++m_lastRequest;
    m_presentation.awaited = m_view.askForPresentation(m_presentation.request);
}

void TrialEngine::takePresentation(RecordedMeasurement &row, std::chrono::nanoseconds onset,
                                   long double visual,
                                   const std::optional<PresentedFrame> &told) const {
    // A frame that may not be the circle's first is no presentation time.
    if (!told || !told->firstKnown)
        return;
    if (!told->shown) {
        row.frameOutcome = FrameOutcome::discarded;
        return;
    }
    // A frame before the onset is on another clock than the one it claims.
    if (!told->onSteadyClock || !m_clock.isSteadyClock() || told->at < onset) {
        row.frameOutcome = FrameOutcome::otherClock;
        return;
    }
    const long double delay = Seconds(told->at - onset).count();
    row.frameOutcome = FrameOutcome::shown;
    row.presentedFrame = told->frame;
    row.presentationDelayMs = elapsedToMilliseconds(delay);
    row.stimulusPresentedMs = elapsedToMilliseconds(visual - delay);
}

void TrialEngine::framePresented(const PresentedFrame &frame) {
    if (m_held && m_held->request == frame.request) {
        HeldRow held = *std::exchange(m_held, std::nullopt);
        takePresentation(held.row, held.onset, held.visual, frame);
        handOver(held.row, held.endsSeries);
    } else if (m_presentation.awaited && m_presentation.request == frame.request) {
        m_presentation.awaited = false;
        m_presentation.told = frame;
    }
}

void TrialEngine::presentationWaitOver(std::uint32_t request) {
    if (m_held && m_held->request == request)
        releaseHeldRow();
}

void TrialEngine::releaseHeldRow() {
    if (!m_held)
        return;
    const HeldRow held = *std::exchange(m_held, std::nullopt);
    handOver(held.row, held.endsSeries);
}

void TrialEngine::handOver(const RecordedMeasurement &row, bool endsSeries) {
    m_view.writeResultRow(row);
    if (!endsSeries)
        return;
    m_view.seriesCompleted();
    if (m_view.autoViewDataTable())
        m_view.showDataPage();
}

void TrialEngine::leftRelease() {
    StateRecord &s = m_state;
    if (s.first_button_clicked && !s.stimulus_shown) {
        s.first_button_clicked = false;
        s.stop_watch_2nd_button.stop();
        s.stop_watch_2nd_button.clear();
        s.stop_watch_delay_stimulus.stop();
        s.stop_watch_delay_stimulus.clear();
        ++m_prematureReleases;
        m_view.setInstructions(InstructionTexts::prematureRelease());
    } else if (s.first_button_clicked) {
        // The stopwatches first: nothing else may fall inside either interval.
        s.stop_watch_visual.stop();
        s.stop_watch_2nd_button.clear();
        s.stop_watch_2nd_button.start();
        s.first_button_clicked = false;
        s.stimulus_shown = false;
        s.stop_watch_visual_elapsed_in_ms = elapsedToMilliseconds(s.stop_watch_visual.elapsed());
        s.second_button_awaited = true;
    }
    // A release with no trial pending (one whose press was never seen) ends nothing and times
    // nothing.
    m_view.setStimulusVisible(false);
    m_view.repaintInstructions();
    m_view.processPendingEvents();
}

void TrialEngine::rightPress() {
    StateRecord &s = m_state;
    if (s.second_button_clicked || !s.second_button_awaited)
        return;

    s.stop_watch_2nd_button.stop();
    s.stop_watch_2nd_button_elapsed_in_ms =
        elapsedToMilliseconds(s.stop_watch_2nd_button.elapsed());

    const QString visualText = formatTime(s.stop_watch_visual_elapsed_in_ms, m_decimalSeparator);
    const QString secondText =
        formatTime(s.stop_watch_2nd_button_elapsed_in_ms, m_decimalSeparator);
    RecordedMeasurement row{
        .number = s.step_data_point,
        .stimulusMs = s.stop_watch_visual_elapsed_in_ms,
        .secondButtonMs = s.stop_watch_2nd_button_elapsed_in_ms,
        .stimulusText = visualText,
        .secondButtonText = secondText,
        .drawnDelayMs = m_drawnDelayMs,
        .foreperiodMs = elapsedToMilliseconds(Seconds(m_onset - m_delayStart).count()),
        // This row takes the count: the next one counts from here.
        .prematureReleases = std::exchange(m_prematureReleases, 0),
        .onsetSeconds = static_cast<double>(Seconds(m_onset - m_seriesStart).count()),
        .onsetLatenessMs = elapsedToMilliseconds(
            m_delayAtOnset - static_cast<long double>(m_drawnDelayMs) / 1000.0L),
        .paintMs = std::isnan(m_paintedAt) ? std::numeric_limits<double>::quiet_NaN()
                                           : elapsedToMilliseconds(m_paintedAt),
    };
    m_timing.paints.push_back({row.paintMs, row.number});
    // Rows go on in order: one still waiting for its frame goes first, without it.
    releaseHeldRow();
    const bool held = m_presentation.awaited;
    const bool endsSeries = s.step_data_point + 1 > m_settings.numberOfMeasurements();
    if (held) {
        m_held = HeldRow{row, m_presentation.request, m_onset, s.stop_watch_visual.elapsed(),
                         endsSeries};
        m_presentation.awaited = false;
        m_view.awaitPresentation(m_held->request);
    } else {
        takePresentation(row, m_onset, s.stop_watch_visual.elapsed(), m_presentation.told);
        m_view.writeResultRow(row);
    }
    ++s.step_data_point;

    if (endsSeries) {
        m_view.setStimulusVisible(false);
        m_view.setInstructions(InstructionTexts::seriesCompleted());
        m_view.setArmed(false);
        // A held row completes the series when it goes on.
        if (!held) {
            m_view.seriesCompleted();
            if (m_view.autoViewDataTable())
                m_view.showDataPage();
        }
    } else {
        m_view.setInstructions(InstructionTexts::reactionTimes(visualText, secondText));
    }

    s.first_button_clicked = false;
    s.second_button_clicked = true;
    s.second_button_awaited = false;
}
