// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/ReactionTimePlot.h"

#include "results/SeriesSummary.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double padding = 6.0;
constexpr double tickLength = 4.0;
constexpr double legendSampleWidth = 16.0;
constexpr double legendGap = 4.0; // between a sample and its name
// An empty or short series is drawn on trials 1 to 10 and 0 to 500 ms, so the first rows grow
// into a plot that already has its shape instead of one that jumps with every row.
constexpr int shortestTrialAxis = 10;
constexpr double emptyMaximumMs = 500.0;

enum class Marker { Circle, Square, HollowCircle };

// The smallest step of 1, 2, 2.5 or 5 times a power of ten that covers range in at most
// maxSteps steps; whole steps only for trial numbers (no 2.5, nothing below 1).
double niceStep(double range, int maxSteps, bool wholeSteps) {
    // Room for one step only: the whole range, so that both of its ends get a number.
    if (maxSteps <= 1)
        return range;
    double raw = range / maxSteps;
    // Room for more numbers than trials: a step of 1 numbers every trial. (A wide plot's raw
    // step of 0.09 trials would otherwise give a step of 0.1, an endless 0 on the trial axis.)
    if (wholeSteps)
        raw = std::max(raw, 1.0);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        const double step = factor * magnitude;
        if (wholeSteps && factor == 2.5)
            continue;
        if (step >= raw)
            // Above 1e308 the next step does not exist: then one step covers the range.
            return std::isfinite(step) ? step : range;
    }
    return range;
}

double maximumStep(double maximumMs) {
    return niceStep(maximumMs, 5, false);
}

// Axis numbers: up to seven digits in full, beyond that in exponent form, so a stray huge time
// does not squeeze the plot into a corner.
QString axisNumber(double value, const QString &decimalSeparator) {
    return formatNumber(value, 7, decimalSeparator);
}

void drawMarker(QPainter &painter, Marker marker, QPointF centre, double radius,
                const QColor &color, const QColor &background) {
    switch (marker) {
    case Marker::Circle:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(centre, radius, radius);
        break;
    case Marker::Square: {
        // A square of about the circle's area looks as heavy as the circle.
        const double half = radius * 0.9;
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRect(QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half));
        break;
    }
    case Marker::HollowCircle: {
        painter.setPen(QPen(color, std::max(1.2, radius * 0.4)));
        painter.setBrush(background);
        painter.drawEllipse(centre, radius, radius);
        break;
    }
    }
}

// Lighter than the markers, so markers stay in front of the lines that join them; thinner still
// when the trials stand closer than a few pixels, or the lines would hide the markers.
QPen seriesPen(const QColor &color, Qt::PenStyle style, bool dense) {
    QColor line = color;
    line.setAlpha(dense ? 110 : 170);
    QPen pen(line, dense ? 1.0 : 1.5, style);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

QPen limitPen(QColor text) {
    text.setAlphaF(0.55f);
    return QPen(text, 1, Qt::DotLine);
}

} // namespace

struct ReactionTimePlot::Geometry {
    struct LegendItem {
        Marker marker;
        QColor color;
        QPen line;
        QString text;
        QPointF origin; // left end of the sample, on the text's middle line
    };
    QRectF plot;
    double yMaximum = emptyMaximumMs;
    double yStep = 100.0;
    int lastTrial = shortestTrialAxis;
    qint64 trialStep = 1;
    QList<std::pair<double, QString>> yTicks;
    QList<LegendItem> legend;
    double legendLastRowMiddle = 0.0;
};

ReactionTimePlot::ReactionTimePlot(QString decimalSeparator, QWidget *parent)
    : QWidget(parent), m_decimalSeparator(std::move(decimalSeparator)) {
    setAccessibleName(QStringLiteral("Reaction times per trial"));
}

void ReactionTimePlot::setSeries(const Series *series) {
    if (m_series)
        disconnect(m_series, nullptr, this, nullptr);
    m_series = series;
    if (series) {
        connect(series, &Series::added, this, qOverload<>(&QWidget::update));
        connect(series, &Series::cleared, this, qOverload<>(&QWidget::update));
    }
    update();
}

const QList<RecordedMeasurement> &ReactionTimePlot::rows() const {
    static const QList<RecordedMeasurement> none;
    return m_series ? m_series->measurements() : none;
}

QColor ReactionTimePlot::stimulusColor() {
    return QColor(0x00, 0x72, 0xB2);
}
QColor ReactionTimePlot::secondButtonColor() {
    return QColor(0xE6, 0x9F, 0x00);
}

QSize ReactionTimePlot::minimumSizeHint() const {
    return QSize(300, 200);
}
QSize ReactionTimePlot::sizeHint() const {
    return QSize(480, 300);
}

double ReactionTimePlot::roundedUpMaximum(double maximumMs) {
    if (!(maximumMs > 0.0) || !std::isfinite(maximumMs))
        return emptyMaximumMs;
    const double step = maximumStep(maximumMs);
    double top = std::ceil(maximumMs / step) * step;
    if (top < maximumMs)
        top += step;
    // Near the largest double the next step does not exist.
    return std::isfinite(top) ? top : maximumMs;
}

ReactionTimePlot::Geometry ReactionTimePlot::geometry() const {
    Geometry g;
    const QFontMetricsF metrics(font());
    const double lineHeight = metrics.height();

    double largest = 0.0;
    bool anyTime = false;
    const QList<RecordedMeasurement> &shown = rows();
    g.lastTrial = std::max(g.lastTrial, static_cast<int>(shown.size()));
    for (const RecordedMeasurement &row : shown) {
        g.lastTrial = std::max(g.lastTrial, row.number);
        for (const double ms : {row.stimulusMs, row.secondButtonMs}) {
            if (std::isfinite(ms)) {
                largest = std::max(largest, ms);
                anyTime = true;
            }
        }
    }
    // The axis always reaches the anticipation limit, so its line is always there to read.
    g.yMaximum =
        anyTime ? roundedUpMaximum(std::max(largest, anticipationLimitMs)) : emptyMaximumMs;

    // The legend sits top right, its rows wrapping when the widget is narrow; "ms" sits top
    // left, above the ms axis' numbers, beside the legend's last row.
    QList<Geometry::LegendItem> items{
        {Marker::Circle,
         stimulusColor(),
         seriesPen(stimulusColor(), Qt::SolidLine, false),
         QStringLiteral("Stimulus"),
         {}},
        {Marker::Square,
         secondButtonColor(),
         seriesPen(secondButtonColor(), Qt::DashLine, false),
         QStringLiteral("2nd button"),
         {}},
        {Marker::HollowCircle,
         stimulusColor(),
         limitPen(palette().color(QPalette::WindowText)),
         QStringLiteral("< %1 ms").arg(formatTime(anticipationLimitMs, m_decimalSeparator)),
         {}}};
    const double spacing = 10.0;
    const double legendLeft = padding + metrics.horizontalAdvance(QStringLiteral("ms")) + spacing;
    const double legendRight = width() - padding;
    const auto itemWidth = [&](const Geometry::LegendItem &item) {
        return legendSampleWidth + legendGap + metrics.horizontalAdvance(item.text);
    };
    // Rows filled left to right, then each row moved to end at the right edge.
    QList<double> rowWidths{0.0};
    QList<qsizetype> rowOf;
    for (const Geometry::LegendItem &item : items) {
        if (rowWidths.last() > 0 &&
            legendLeft + rowWidths.last() + spacing + itemWidth(item) > legendRight)
            rowWidths.append(0.0);
        rowWidths.last() += (rowWidths.last() > 0 ? spacing : 0.0) + itemWidth(item);
        rowOf.append(rowWidths.size() - 1);
    }
    double x = 0.0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i == 0 || rowOf[i] != rowOf[i - 1])
            x = std::max(legendLeft, legendRight - rowWidths[rowOf[i]]);
        items[i].origin =
            QPointF(x, padding + lineHeight / 2 + static_cast<double>(rowOf[i]) * (lineHeight + 2));
        x += itemWidth(items[i]) + spacing;
    }
    const double middle = items.last().origin.y();
    g.legend = items;
    g.legendLastRowMiddle = middle;

    // Room below the legend for the top number of the ms axis, centred on the plot's top edge.
    const double top = std::ceil(middle + lineHeight / 2 + lineHeight / 2 + 4);
    const double bottom = std::max(
        std::floor(height() - padding / 2 - lineHeight - 2 - lineHeight - 2 - tickLength), top + 1);

    // Five steps up the ms axis, fewer when the plot is too low to keep its numbers a line apart.
    const int maxYSteps = std::clamp(static_cast<int>((bottom - top) / lineHeight), 1, 5);
    g.yStep = niceStep(g.yMaximum, maxYSteps, false);
    double labelWidth = metrics.horizontalAdvance(QStringLiteral("ms"));
    for (int i = 0; i <= 10 && i * g.yStep <= g.yMaximum * (1 + 1e-9); ++i) {
        const QString label = axisNumber(i * g.yStep, m_decimalSeparator);
        g.yTicks.append({i * g.yStep, label});
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(label));
    }

    const double left = std::ceil(padding + labelWidth + 4 + tickLength);
    const double right =
        std::floor(width() - padding - metrics.horizontalAdvance(QString::number(g.lastTrial)) / 2);
    g.plot = QRectF(QPointF(left, top), QPointF(std::max(right, left + 1), bottom));

    // As many trial numbers as fit with room between them, at least the last trial's. The step
    // is whole and at least 1 however wide the plot: the axis is drawn by stepping along it.
    const double trialLabelWidth = metrics.horizontalAdvance(QString::number(g.lastTrial)) + 14;
    const int maxTrialSteps = std::max(1, static_cast<int>(g.plot.width() / trialLabelWidth));
    g.trialStep = std::min<qint64>(static_cast<qint64>(niceStep(g.lastTrial, maxTrialSteps, true)),
                                   g.lastTrial);
    return g;
}

QRectF ReactionTimePlot::plotRect() const {
    return geometry().plot;
}

double ReactionTimePlot::yAxisMaximum() const {
    return geometry().yMaximum;
}

int ReactionTimePlot::lastTrialOnAxis() const {
    return geometry().lastTrial;
}

double ReactionTimePlot::yAxisStep() const {
    return geometry().yStep;
}

qint64 ReactionTimePlot::trialAxisStep() const {
    return geometry().trialStep;
}

QPointF ReactionTimePlot::mapToPlot(double trial, double ms) const {
    return map(geometry(), trial, ms);
}

QPointF ReactionTimePlot::map(const Geometry &g, double trial, double ms) {
    // Trials sit half a trial in from either end, so no marker lies on an axis.
    return QPointF(g.plot.left() + (trial - 0.5) / g.lastTrial * g.plot.width(),
                   g.plot.bottom() - ms / g.yMaximum * g.plot.height());
}

void ReactionTimePlot::paintEvent(QPaintEvent *) {
    const QList<RecordedMeasurement> &shown = rows();
    const Geometry g = geometry();
    const QRectF plot = g.plot;
    const QColor background = palette().color(QPalette::Base);
    const QColor text = palette().color(QPalette::WindowText);
    QColor faint = text;
    faint.setAlphaF(0.12f);
    QColor quiet = text;
    quiet.setAlphaF(0.55f);
    const QFontMetricsF metrics(font());
    const double lineHeight = metrics.height();
    const auto mapped = [&](double trial, double ms) { return map(g, trial, ms); };

    QPainter painter(this);
    painter.fillRect(rect(), background);

    // Grid lines and the ms axis' numbers.
    for (const auto &[ms, label] : g.yTicks) {
        const double y = std::round(mapped(1, ms).y());
        if (ms > 0) {
            painter.setPen(faint);
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        painter.setPen(text);
        painter.drawLine(QPointF(plot.left() - tickLength, y), QPointF(plot.left(), y));
        painter.drawText(
            QRectF(padding, y - lineHeight / 2, plot.left() - tickLength - 4 - padding, lineHeight),
            Qt::AlignRight | Qt::AlignVCenter, label);
    }
    painter.drawText(QRectF(padding, g.legendLastRowMiddle - lineHeight / 2,
                            plot.left() - tickLength - 4 - padding, lineHeight),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("ms"));

    // The trial axis' numbers and its name.
    for (qint64 trial = g.trialStep; trial <= g.lastTrial; trial += g.trialStep) {
        const double x = std::round(mapped(trial, 0).x());
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + tickLength));
        painter.drawText(QRectF(x - 40, plot.bottom() + tickLength + 2, 80, lineHeight),
                         Qt::AlignHCenter | Qt::AlignTop, QString::number(trial));
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + tickLength + 2 + lineHeight + 2,
                            plot.width(), lineHeight),
                     Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("trial"));

    // The anticipation limit, dotted (named in the legend).
    const double limitY = std::round(mapped(1, anticipationLimitMs).y());
    if (limitY < plot.bottom() - 1) {
        painter.setPen(limitPen(text));
        painter.drawLine(QPointF(plot.left(), limitY), QPointF(plot.right(), limitY));
    }

    painter.setPen(text);
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());

    if (shown.isEmpty()) {
        painter.setPen(quiet);
        painter.drawText(plot, Qt::AlignCenter, QStringLiteral("No measurements yet"));
    }

    // The series: lines first, then the markers over them, the stimulus on top.
    const double radius = std::clamp(0.35 * plot.width() / g.lastTrial, 1.75, 4.0);
    const QRectF visible = plot.adjusted(-radius - 2, -radius - 2, radius + 2, radius + 2);
    const auto point = [&](int trial, double ms) {
        QPointF p = mapped(trial, ms);
        // Far-off values are drawn at the edge: painting at astronomic coordinates is undefined.
        p.setY(std::clamp(p.y(), visible.top(), visible.bottom()));
        return p;
    };
    QPolygonF stimulusLine;
    QPolygonF secondButtonLine;
    for (const RecordedMeasurement &row : shown) {
        if (std::isfinite(row.stimulusMs))
            stimulusLine << point(row.number, row.stimulusMs);
        if (std::isfinite(row.secondButtonMs))
            secondButtonLine << point(row.number, row.secondButtonMs);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(visible);
    painter.setBrush(Qt::NoBrush);
    const bool dense = plot.width() / g.lastTrial < 4;
    painter.setPen(seriesPen(secondButtonColor(), Qt::DashLine, dense));
    painter.drawPolyline(secondButtonLine);
    painter.setPen(seriesPen(stimulusColor(), Qt::SolidLine, dense));
    painter.drawPolyline(stimulusLine);
    for (const RecordedMeasurement &row : shown) {
        if (std::isfinite(row.secondButtonMs))
            drawMarker(painter, Marker::Square, point(row.number, row.secondButtonMs), radius,
                       secondButtonColor(), background);
    }
    for (const RecordedMeasurement &row : shown) {
        if (std::isfinite(row.stimulusMs))
            drawMarker(painter,
                       isAnticipation(row.stimulusMs) ? Marker::HollowCircle : Marker::Circle,
                       point(row.number, row.stimulusMs), radius, stimulusColor(), background);
    }
    painter.setClipping(false);

    // The legend: each entry's line style and marker, then its name.
    for (const Geometry::LegendItem &item : g.legend) {
        const QPointF centre = item.origin + QPointF(legendSampleWidth / 2, 0);
        painter.setPen(item.line);
        painter.drawLine(item.origin, item.origin + QPointF(legendSampleWidth, 0));
        drawMarker(painter, item.marker, centre, 4.0, item.color, background);
        painter.setPen(text);
        painter.drawText(QRectF(item.origin.x() + legendSampleWidth + legendGap,
                                item.origin.y() - lineHeight / 2, width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, item.text);
    }
}
