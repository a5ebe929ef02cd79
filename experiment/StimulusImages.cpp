// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "experiment/StimulusImages.h"

#include <QPainter>

#include <cmath>

// QPainter's antialiased coordinates put pixel (x, y) on the square (x, y)..(x + 1, y + 1), so
// a shape filled over QRectF(x1, y1, x2 - x1, y2 - y1) has its outer edge on the border of the
// pixel box x1..x2-1, y1..y2-1. We fill without a pen: a 1-pixel pen centred on that edge would
// reach half a pixel beyond the box, and its rim blended over the fill's rim would no longer be
// in proportion to coverage.
//
// A painter on an image that carries a pixel ratio draws in logical coordinates, scaled by the
// ratio: the shapes below are given in logical pixels whatever the ratio.

static QImage transparentImage(int width, int height, qreal devicePixelRatio) {
    // A ratio that gives no whole number of pixels (125 % of 66) rounds up: the shape keeps its
    // logical size and the image covers all of it.
    QImage image(static_cast<int>(std::ceil(width * devicePixelRatio)),
                 static_cast<int>(std::ceil(height * devicePixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    return image;
}

static void beginSolid(QPainter &painter, const QColor &color) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // fromRgb(QRgb) drops the alpha: pen and brush always draw fully opaque.
    painter.setBrush(QColor::fromRgb(color.rgb()));
}

QImage stimulusDisc(const QColor &color, qreal devicePixelRatio) {
    QImage disc = transparentImage(stimulusDiscSize, stimulusDiscSize, devicePixelRatio);
    redrawStimulusDisc(disc, color);
    return disc;
}

void redrawStimulusDisc(QImage &disc, const QColor &color) {
    // Drawing over the old disc would blend the new colour into the old rim's partial alpha and
    // leave a ring of the earlier colour at the edge.
    disc.fill(Qt::transparent);
    QPainter painter(&disc);
    beginSolid(painter, color);
    painter.drawEllipse(QRectF(0, 0, stimulusDiscSize, stimulusDiscSize));
}

QImage fixationPoint(qreal devicePixelRatio) {
    QImage dot = transparentImage(fixationPointSize, fixationPointSize, devicePixelRatio);
    QPainter painter(&dot);
    beginSolid(painter, Qt::white);
    painter.drawEllipse(QRectF(0, 0, fixationPointSize, fixationPointSize));
    return dot;
}

QImage virtualButton(int width, int height, qreal devicePixelRatio) {
    QImage button = transparentImage(width, height, devicePixelRatio);
    QPainter painter(&button);
    beginSolid(painter, Qt::white);
    const int half = width / 2;
    painter.drawEllipse(QRectF(0, 0, width, width));
    painter.drawEllipse(QRectF(0, height - width, width, width));
    // The band runs between the caps' centres with edges on pixel borders, so its sides stay
    // sharp; the caps' rims overlap only inside it, where it paints everything opaque.
    painter.drawRect(QRectF(0, half, width, height - 2 * half));
    return button;
}
