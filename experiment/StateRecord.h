// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/Stopwatch.h"

#include <cstdint>

// The trial's run-time state: one instance, owned by the trial engine, for its life. The
// engine's handlers read and assign these members directly. The series' settings are not
// here: the engine asks SeriesSettings for them when it needs them. What each page shows and draws
// is the page's own.
struct StateRecord {
    explicit StateRecord(const Clock &clock = systemClock())
        : stop_watch_delay_stimulus(clock), stop_watch_visual(clock), stop_watch_2nd_button(clock) {
    }

    // Trial flags.
    bool first_button_clicked = false;  // a left press started a trial not yet released
    bool stimulus_shown = false;        // this trial's delay has passed and the circle was shown
    bool second_button_clicked = false; // this trial is recorded; right presses are ignored
    // A left release ended a shown stimulus and its right press has not come yet: the only moment
    // at which a right press records a row, so no row is ever made of times nobody measured.
    bool second_button_awaited = false;

    // The current and the last trial.
    std::int32_t delay_for_stimulus_showup = 0; // ms, drawn at each left press
    double delay_for_stimulus_showup_in_seconds = 0.0;
    double stop_watch_visual_elapsed_in_ms = 0.0;     // stimulus onset to left release
    double stop_watch_2nd_button_elapsed_in_ms = 0.0; // left release to right press

    // Series counter.
    std::int32_t step_data_point = 0; // table row the next measurement fills

    Stopwatch stop_watch_delay_stimulus; // the random delay
    Stopwatch stop_watch_visual;         // stimulus onset to left release
    Stopwatch stop_watch_2nd_button;     // left release to right press
};
