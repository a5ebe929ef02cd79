// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/Stopwatch.h"

#include <QImage>
#include <QString>

#include <cstdint>

// All run-time state of the program: one instance, owned by the window, for the program's life.
// Every handler reads and assigns these members directly. Everything starts at zero; window
// creation gives them their working values.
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

    // Series counter and settings values.
    std::int32_t step_data_point = 0; // table row the next measurement fills
    std::int32_t number_of_measurements = 0;
    std::int32_t delay_for_stimulus_showup_start = 0; // ms
    std::int32_t delay_for_stimulus_showup_end = 0;   // ms
    bool show_virtual_mouse_buttons = false;
    std::int32_t number_of_measurements_saved = 0;
    std::int32_t delay_for_stimulus_showup_start_saved = 0;
    std::int32_t delay_for_stimulus_showup_end_saved = 0;
    std::int32_t number_of_measurements_default = 0;
    std::int32_t delay_for_stimulus_showup_start_default = 0;
    std::int32_t delay_for_stimulus_showup_end_default = 0;

    // Virtual mouse buttons.
    double button_increase_ratio = 0.0;
    std::int32_t button_width = 0;
    std::int32_t button_height = 0;
    std::int32_t increased_button_width = 0;
    std::int32_t increased_button_height = 0;

    // Layout cache, refreshed on every resize.
    std::int32_t main_form_width = 0; // without frame and title bar
    std::int32_t main_form_height = 0;
    std::int32_t left_button_rectangle_center_x = 0; // in the black panel's coordinates
    std::int32_t left_button_rectangle_center_y = 0;
    std::int32_t right_button_rectangle_center_x = 0;
    std::int32_t right_button_rectangle_center_y = 0;

    // The drawn pictures, from window creation until it closes.
    QImage circlebitmap;
    QImage fixationpointbitmap;
    QImage virtualmousebuttonroundbitmap;
    QImage increasedvirtualmousebuttonroundbitmap;

    Stopwatch stop_watch_delay_stimulus; // the random delay
    Stopwatch stop_watch_visual;         // stimulus onset to left release
    Stopwatch stop_watch_2nd_button;     // left release to right press

    // Settings file.
    QString ini_filepath; // folder, with a trailing separator
    QString ini_filename; // full path, or empty when the folder could not be made
};
