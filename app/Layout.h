// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the Experiment page's pictures and the results table go for a window of a given size.
// Everything is centred on the window's size, not the panel's, and uses each control's current
// size (a held virtual button is enlarged).
struct LayoutInput {
    int windowWidth = 0; // client area, without frame and title bar
    int windowHeight = 0;
    QSize fixationPoint;
    QSize circle;
    QSize leftButton;
    QSize rightButton;
    int gridTop = 0;
};

struct LayoutResult {
    QPoint fixationPoint; // top-left corners, in the black panel's coordinates
    QPoint circle;
    QPoint leftButton;
    QPoint rightButton;
    QPoint leftButtonCenter;
    QPoint rightButtonCenter;
    int gridHeight = 0;
};

// A rectangle of the given size whose centre, by integer division, is centre: the geometry of a
// virtual button enlarged about its cached centre.
QRect rectCentredOn(QPoint centre, QSize size);

// Integer division truncates toward zero, as C++'s does: a circle wider than the window gets a
// left edge of -24, not -25, at width 151.
LayoutResult computeLayout(const LayoutInput &in);
