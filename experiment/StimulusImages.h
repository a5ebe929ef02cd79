// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QColor>
#include <QImage>

// The four pictures of the Experiment page, drawn anti-aliased on fully transparent
// ARGB32_Premultiplied images so the black page shows through around the shapes and the rims
// blend into it. Every shape's outer edge lies on the image's border.
//
// Sizes are logical pixels. Each picture is drawn for a device pixel ratio: it has its logical
// size times the ratio in pixels and carries the ratio, so at 150 % or 200 % scaling the screen
// shows it pixel for pixel, with edges as sharp as at 100 %, rather than a 1x picture enlarged.

constexpr int stimulusDiscSize = 200;
constexpr int fixationPointSize = 10;

// The stimulus: a disc in color (made opaque) filling a stimulusDiscSize square.
QImage stimulusDisc(const QColor &color, qreal devicePixelRatio = 1.0);

// Redraws disc, as made by stimulusDisc, in a new colour, at its own pixel ratio. The image is
// cleared first, so the rim holds the new colour only and repeated redraws never make it more
// opaque.
void redrawStimulusDisc(QImage &disc, const QColor &color);

// A white dot filling a fixationPointSize square.
QImage fixationPoint(qreal devicePixelRatio = 1.0);

// A virtual mouse button: a white upright capsule width x height (height >= width) whose
// semicircular ends have a radius of width / 2.
QImage virtualButton(int width, int height, qreal devicePixelRatio = 1.0);
