// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/Layout.h"

namespace {
QPoint centredIn(int width, int height, QSize size) {
    return {(width - size.width()) / 2, (height - size.height()) / 2};
}

QPoint centreOf(QPoint topLeft, QSize size) {
    return {size.width() / 2 + topLeft.x(), size.height() / 2 + topLeft.y()};
}
} // namespace

LayoutResult computeLayout(const LayoutInput &in) {
    const int w = in.windowWidth;
    const int h = in.windowHeight;
    LayoutResult out;
    out.fixationPoint = centredIn(w, h, in.fixationPoint);
    out.circle = centredIn(w, h, in.circle);
    // The virtual buttons sit 30 pixels either side of the middle, 70 above the window's bottom.
    out.leftButton = {w / 2 - 30 - in.leftButton.width(), h - in.leftButton.height() - 70};
    // At 642 by 456 with buttons of 65 by 120, the left one starts at 321 - 30 - 65 = 226 and the
    // right one at 351, both at y 266.
    out.rightButton = {w / 2 + 30, h - in.rightButton.height() - 70};
    out.leftButtonCenter = centreOf(out.leftButton, in.leftButton);
    out.rightButtonCenter = centreOf(out.rightButton, in.rightButton);
    // Negative when the window is shorter than gridTop + 70; ExperimentPage::applyLayout clamps it
    // to 0.
    out.gridHeight = h - in.gridTop - 70;
    return out;
}

QRect rectCentredOn(QPoint centre, QSize size) {
    // Halves the size just as centreOf does, so an unchanged size gives back the same corner: 258
    // - 65 / 2 = 226.
    return {QPoint(centre.x() - size.width() / 2, centre.y() - size.height() / 2), size};
}
