// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

#include <cstdint>
#include <limits>

// A stimulus time below this cannot be a reaction to the stimulus: the button went down before
// the eye and hand could have answered it. Such rows are still recorded and exported unchanged.
constexpr double anticipationLimitMs = 100.0;

inline bool isAnticipation(double stimulusMs) {
    return stimulusMs < anticipationLimitMs;
}

// What the display system told of a trial's frame, the first that showed its circle.
enum class FrameOutcome : std::uint8_t {
    // nothing: no reports here, the frame was not asked for, its report came late, or the frame
    // reported may not be the first that showed the circle
    notTold,
    shown,      // shown, on the stopwatches' clock: the presentation's figures hold
    discarded,  // the display system discarded it
    otherClock, // told on a clock that is not the stopwatches'
};

// One recorded trial: its number (its row in the results table), its two times in ms, already
// rounded to 0.001 ms by the trial engine, and those times as the engine shows them in its caption
// and the table shows them, with the decimal separator of the system. Rows made up for tests and
// files may leave the texts empty: only the table shows them.
//
// Then what a methods section reports of the trial, all measured on the clock of the two times.
// The trial engine fills them; rows made up elsewhere may leave them at zero.
struct RecordedMeasurement {
    int number = 0;
    double stimulusMs = 0.0;
    double secondButtonMs = 0.0;
    QString stimulusText = {};
    QString secondButtonText = {};

    // The random delay drawn at the left press, in ms.
    std::int32_t drawnDelayMs = 0;
    // What the subject really waited: from the start of the delay to the onset, in ms rounded to
    // 0.001 ms. At least the drawn delay; the timer's period and its own work make it longer.
    double foreperiodMs = 0.0;
    // Trials ended by a release before their circle since the previous recorded trial of the
    // series (or since its start). Trials given up by a page switch or a new series do not count.
    int prematureReleases = 0;
    // The stimulus onset in seconds from the series start: window creation or the last "Start new
    // measurement".
    double onsetSeconds = 0.0;

    // The trial's own timing evidence, in ms rounded to 0.001 ms; NaN where it was not measured.
    // How far the delay stopwatch had run past the drawn delay at the tick that showed the circle:
    // the 20 ms timer's granularity and its lateness.
    double onsetLatenessMs = std::numeric_limits<double>::quiet_NaN();
    // The visual stopwatch once the circle's first paint was done and flushed to the display;
    // NaN when the left button came up first.
    double paintMs = std::numeric_limits<double>::quiet_NaN();
    // From the onset to the first frame the display system says showed the circle, and the visual
    // reaction time from that frame (stimulusMs minus the delay, from the unrounded times); NaN
    // where the system did not tell.
    double presentationDelayMs = std::numeric_limits<double>::quiet_NaN();
    double stimulusPresentedMs = std::numeric_limits<double>::quiet_NaN();
    FrameOutcome frameOutcome = FrameOutcome::notTold;
    std::uint64_t presentedFrame = 0; // the display's frame counter, when shown

    bool isAnticipation() const { return ::isAnticipation(stimulusMs); }
};
