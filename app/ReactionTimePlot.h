// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/RecordedMeasurement.h"
#include "experiment/TimeText.h"
#include "results/Series.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

// Both times of every trial of the series: trial number across, ms up, the ms axis from 0 to a
// rounded-up maximum. The stimulus time is a blue line with filled circles, the 2nd button time an
// orange dashed line with filled squares, so the two stay apart in greyscale and for colour-blind
// readers; an anticipation (stimulus time below 100 ms) is a hollow circle, and a dotted line
// marks the 100 ms limit. Readable from 300 x 200 px up.
class ReactionTimePlot : public QWidget {
    Q_OBJECT

public:
    // The separator is for the ms axis' numbers, as in the table.
    explicit ReactionTimePlot(QString decimalSeparator = systemDecimalSeparator(),
                              QWidget *parent = nullptr);

    // The series drawn, read where it is kept and redrawn whenever it changes; none draws an
    // empty plot. A series destroyed first leaves the plot empty.
    void setSeries(const Series *series);

    // The scale as drawn at the widget's current size. plotRect() is the area inside the axes;
    // mapToPlot puts (trial, ms) in it: trial 1 near the left, ms 0 on the bottom edge,
    // yAxisMaximum() on the top edge.
    QRectF plotRect() const;
    QPointF mapToPlot(double trial, double ms) const;
    double yAxisMaximum() const;
    int lastTrialOnAxis() const;
    // The distance between two numbers on each axis, chosen so that the numbers never overlap.
    double yAxisStep() const;
    qint64 trialAxisStep() const;

    // The top of an axis holding maximumMs: a multiple of a step of 1, 2, 2.5 or 5 times a power
    // of ten that gives at most five steps (312.456 -> 400, 1000 -> 1000, 1001 -> 1250).
    static double roundedUpMaximum(double maximumMs);

    static QColor stimulusColor();
    static QColor secondButtonColor();

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Geometry;
    Geometry geometry() const;
    static QPointF map(const Geometry &g, double trial, double ms);

    // The rows of the series, or none.
    const QList<RecordedMeasurement> &rows() const;

    QPointer<const Series> m_series;
    QString m_decimalSeparator;
};
