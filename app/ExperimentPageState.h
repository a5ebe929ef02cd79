// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QImage>

#include <cmath>
#include <cstdint>

// What the Experiment page draws and where: the virtual buttons' sizes, the layout cache and the
// pictures, the page's own for the window's life.
struct ExperimentPageState {
    // Virtual mouse buttons: a held one grows by the ratio.
    double button_increase_ratio = 1.3;
    std::int32_t button_width = 66;
    std::int32_t button_height = 120;
    std::int32_t increased_button_width =
        static_cast<std::int32_t>(std::ceil(button_width * button_increase_ratio));
    std::int32_t increased_button_height =
        static_cast<std::int32_t>(std::floor(button_height * button_increase_ratio));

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
};
