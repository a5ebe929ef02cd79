// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/MouseButton.h"
#include "experiment/PresentedFrame.h"
#include "experiment/RecordedMeasurement.h"
#include "experiment/StateRecord.h"
#include "experiment/TimingRecord.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

class Clock;
class SeriesSettings;
class TrialView;

// The measurement cycle. A left press draws a random delay; the 20 ms timer shows the circle once
// the delay has passed; the left release ends the visual interval and starts the second one; the
// right press ends that, records one row and tells the times or, after the last measurement, that
// the series is complete. Mouse input and ticks are ignored while the view is disarmed.
//
// A right press records only after a left release that ended a shown stimulus, once: any other
// right press changes nothing, so every recorded number was measured in the trial it belongs to.
//
// Each recorded row also carries what a methods section reports of its trial: the drawn delay,
// the foreperiod, the premature releases before it and the onset from the series start. Their
// moments are the stopwatches' own readings, copied where the stopwatches start; all arithmetic
// waits until the right press has read the second interval, so none of it enters a measured one.
class TrialEngine {
public:
    // The series' settings are asked when read: the delay's bounds at each left press, the
    // number of measurements at each recording.
    TrialEngine(const SeriesSettings &settings, TrialView &view, const Clock &clock,
                QString decimalSeparator);

    // The trial's state, the engine's own: the timing probe and the tests read it.
    StateRecord &state() { return m_state; }
    const StateRecord &state() const { return m_state; }

    void mouseDown(MouseButton button);
    void mouseUp(MouseButton button);
    void timerTick();

    // The steps window creation takes, in the order it gives: every stopwatch stopped at zero,
    // no trial under way, row 1 next. The series starts when it is rewound: onsets count from
    // there, and no premature release is counted yet.
    void clearStopwatches();
    void clearTrialFlags();
    void rewindSeries();
    // When the series was last rewound, on the wall clock: the moment its onsets count from.
    QDateTime seriesStartTime() const { return m_seriesStartTime; }

    // Gives up the trial in progress, if any (a page switch, a lost release): its flags and
    // stopwatches are cleared and the circle hidden, so no queued input can record it later.
    void abandonTrial();
    // "Start new measurement": the pending trial is abandoned, the next row is row 1, and the
    // engine is armed with the new-series caption.
    void startNewSeries();

    // The circle's paint, as the window sees it: a paint event of the circle asks whether this
    // trial's first paint is awaited (once per onset), and once that paint is flushed to the
    // display circlePainted() reads the visual stopwatch for the row.
    bool takePaintAwaited();
    void circlePainted();

    // Once that paint is flushed the view is asked for the first frame that shows it. What the
    // display system tells of it comes here; a report of an earlier trial's frame, or one that
    // comes after its row went on without, changes nothing. A frame the system discarded, or one
    // on another clock than the stopwatches', leaves the row's presentation unknown: never a guess.
    void framePresented(const PresentedFrame &frame);
    // A right press that comes before its frame holds the row (and the series' completion) back
    // until the frame is told, or until this call for its request: then it goes on without.
    void presentationWaitOver(std::uint32_t request);
    // Lets a held row go on at once, without its frame if it is still unknown: before the series
    // is given up or closed, so that no recorded row is lost.
    void releaseHeldRow();

    // When the 20 ms timer ticks next, once a tick that was due at `due` has come at `tickedAt`:
    // the rule of the system's timers, which differ after a tick a period late or more.
    using NextTickDue = std::chrono::nanoseconds (*)(std::chrono::nanoseconds due,
                                                     std::chrono::nanoseconds tickedAt,
                                                     std::chrono::nanoseconds period);
    // The 20 ms timer is (re)started with the given period, right after this call: its first
    // tick is due one period from now, and each later one as `nextDue` says.
    void timerStarted(std::chrono::milliseconds period, NextTickDue nextDue);
    // Every armed tick's lateness and every recorded trial's paint time since the record was
    // last restarted: the series' timing evidence.
    const TimingRecord &timingRecord() const { return m_timing; }
    void restartTimingRecord() { m_timing = {}; }

private:
    void leftPress();
    void leftRelease();
    void rightPress();
    // A tick while a trial waits for its circle: false when none waits.
    bool onsetTick();
    // The row to the view, and after the series' last one its completion.
    void handOver(const RecordedMeasurement &row, bool endsSeries);

    // The current trial's frame: asked for under request once its paint was flushed; `told`
    // once the display system told of it.
    struct Presentation {
        std::uint32_t request = 0;
        bool awaited = false;
        std::optional<PresentedFrame> told;
    };
    // A row recorded before its frame was told, with what it needs to take the frame.
    struct HeldRow {
        RecordedMeasurement row;
        std::uint32_t request;
        std::chrono::nanoseconds onset;
        long double visual; // the visual stopwatch's time, unrounded
        bool endsSeries;
    };
    void takePresentation(RecordedMeasurement &row, std::chrono::nanoseconds onset,
                          long double visual, const std::optional<PresentedFrame> &told) const;

    StateRecord m_state;
    const SeriesSettings &m_settings;
    TrialView &m_view;
    const Clock &m_clock;
    const QString m_decimalSeparator;

    // Beside the design's stopwatches, on m_clock's time base. The delay stopwatch pauses while
    // each tick evaluates, so it cannot tell the foreperiod: the moments of its first start and
    // of the visual stopwatch's start do.
    std::chrono::nanoseconds m_seriesStart{0};
    QDateTime m_seriesStartTime;              // the same moment on the wall clock
    std::chrono::nanoseconds m_delayStart{0}; // this trial's delay began
    std::chrono::nanoseconds m_onset{0};      // this trial's circle was shown
    std::int32_t m_drawnDelayMs = 0;          // delay_for_stimulus_showup is set to 0 at the onset
    int m_prematureReleases = 0;              // since the last recorded trial of this series
    // The delay stopwatch at the onset tick, and the visual stopwatch once the circle was painted
    // (NaN until then, or when the release came first); in seconds, as the stopwatches give them.
    long double m_delayAtOnset = 0;
    long double m_paintedAt = 0;
    bool m_paintAwaited = false;
    TimingRecord m_timing;
    std::chrono::milliseconds m_timerPeriod{0}; // 0 until the timer is started
    NextTickDue m_nextTickDue = nullptr;
    std::chrono::nanoseconds m_tickDue{0};
    std::uint32_t m_lastRequest = 0;
    Presentation m_presentation;
    std::optional<HeldRow> m_held;
};
