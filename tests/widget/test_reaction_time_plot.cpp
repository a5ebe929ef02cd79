// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/ReactionTimePlot.h"
#include "results/Series.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QTest>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

using Rows = QList<RecordedMeasurement>;
Q_DECLARE_METATYPE(Rows)

namespace {

QImage picture(ReactionTimePlot &plot) {
    return plot.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

bool near(QRgb pixel, const QColor &color) {
    return qAbs(qRed(pixel) - color.red()) <= 8 && qAbs(qGreen(pixel) - color.green()) <= 8 &&
           qAbs(qBlue(pixel) - color.blue()) <= 8;
}

int pixelsOf(const QImage &image, const QColor &color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += near(image.pixel(x, y), color) ? 1 : 0;
    return count;
}

QRgb pixelAt(const QImage &image, QPointF point) {
    return image.pixel(static_cast<int>(point.x()), static_cast<int>(point.y()));
}

Rows series(int count) {
    Rows rows;
    for (int i = 1; i <= count; ++i)
        rows.append({i, 180.0 + (i * 37) % 150, 90.0 + (i * 53) % 120});
    return rows;
}

// A plot drawing a series of these rows, as the Data page draws the series it shows.
struct Plotted {
    explicit Plotted(const Rows &rows) {
        for (const RecordedMeasurement &row : rows)
            shown.add(row);
        plot.setSeries(&shown);
    }
    Series shown;
    ReactionTimePlot plot{QStringLiteral(".")};
};

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    explicit PaintCounter(QWidget &widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int count = 0;
};

// The tick marks on a row of pixels just under the trial axis: runs of the text colour.
int tickMarksBelow(const QImage &image, const QRectF &area, const QColor &text) {
    const int y = static_cast<int>(area.bottom()) + 2;
    int ticks = 0;
    bool inTick = false;
    for (int x = static_cast<int>(area.left()) - 1; x <= static_cast<int>(area.right()) + 1; ++x) {
        const bool dark = near(image.pixel(x, y), text);
        ticks += dark && !inTick ? 1 : 0;
        inTick = dark;
    }
    return ticks;
}

} // namespace

class TestReactionTimePlot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Whatever the series, the plot paints, keeps a usable area inside the widget even at its
    // smallest size, and shows the series' colour in that area exactly when there is something
    // to show (the legend has it always).
    void paints_data() {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QSize>("size");
        const QSize smallest(300, 200);
        const QSize large(800, 400);
        QTest::newRow("empty, smallest") << Rows() << smallest;
        QTest::newRow("empty, large") << Rows() << large;
        QTest::newRow("one point") << Rows{{1, 250, 120}} << smallest;
        QTest::newRow("1000 points, smallest") << series(1000) << smallest;
        QTest::newRow("1000 points, large") << series(1000) << large;
        QTest::newRow("huge values") << Rows{{1, 1e12, 5e11}, {2, 250, 120}} << smallest;
        QTest::newRow("largest doubles") << Rows{{1, DBL_MAX, DBL_MAX}, {2, 250, 120}} << large;
        QTest::newRow("anticipations only") << Rows{{1, 0, 0}, {2, 50, 20}} << smallest;
        QTest::newRow("numbers not from 1") << Rows{{500, 250, 120}, {501, 260, 130}} << smallest;
    }
    void paints() {
        QFETCH(Rows, rows);
        QFETCH(QSize, size);
        Plotted plotted(rows);
        ReactionTimePlot &plot = plotted.plot;
        plot.resize(size);
        const QImage image = picture(plot);
        QCOMPARE(image.size(), size);

        const QRectF area = plot.plotRect();
        QVERIFY(QRectF(plot.rect()).contains(area));
        QVERIFY2(
            area.width() > 0.6 * size.width() && area.height() > 0.5 * size.height(),
            qPrintable(QStringLiteral("plot area %1 x %2").arg(area.width()).arg(area.height())));
        QCOMPARE(pixelsOf(image.copy(area.toRect()), ReactionTimePlot::stimulusColor()) > 0,
                 !rows.isEmpty());
    }

    // From a corner of a window to an 8K screen, with no row up to 10,000 rows: the trial axis
    // steps forward by whole trials (a step of 0 would never end its drawing), always shows a
    // number, and spaces its numbers so that the widest of them do not touch. The step is
    // checked before the plot paints, so a broken one fails here instead of hanging.
    void trialAxisAtEverySize_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<Rows>("rows");
        // The plot's size on the Data page of a maximised window, and a plot filling a screen.
        const QList<std::pair<const char *, QSize>> sizes{{"tiny", QSize(12, 10)},
                                                          {"narrow", QSize(120, 200)},
                                                          {"smallest", QSize(300, 200)},
                                                          {"1024x768", QSize(736, 520)},
                                                          {"1920x1080", QSize(1632, 830)},
                                                          {"2560x1440", QSize(2272, 1190)},
                                                          {"3440x1440", QSize(3152, 1190)},
                                                          {"3840x2160", QSize(3552, 1900)},
                                                          {"5120x2880", QSize(4832, 2620)},
                                                          {"7680x4320 page", QSize(7392, 4060)},
                                                          {"7680x4320 whole", QSize(7680, 4320)}};
        for (const auto &[name, size] : sizes) {
            for (const int rows : {0, 1, 2, 12, 10000})
                QTest::addRow("%s, %d rows", name, rows) << size << series(rows);
            // The largest trial number takes the widest numbers and the largest step.
            QTest::addRow("%s, trial %d", name, INT_MAX)
                << size << Rows{{1, 250, 120}, {INT_MAX, 260, 130}};
        }
    }
    void trialAxisAtEverySize() {
        QFETCH(QSize, size);
        QFETCH(Rows, rows);
        Plotted plotted(rows);
        ReactionTimePlot &plot = plotted.plot;
        plot.resize(size);

        const qint64 step = plot.trialAxisStep();
        const int last = plot.lastTrialOnAxis();
        QVERIFY2(step >= 1, qPrintable(QStringLiteral("trial step %1").arg(step)));
        QVERIFY2(step <= last,
                 qPrintable(QStringLiteral("trial step %1 beyond trial %2").arg(step).arg(last)));
        const QRectF area = plot.plotRect();
        const double spacing = plot.mapToPlot(1 + step, 0).x() - plot.mapToPlot(1, 0).x();
        const double widest = QFontMetricsF(plot.font()).horizontalAdvance(QString::number(last));
        QVERIFY2(last / step == 1 || spacing > widest,
                 qPrintable(QStringLiteral("%1 numbers %2 px apart, %3 px wide")
                                .arg(last / step)
                                .arg(spacing)
                                .arg(widest)));

        const QImage image = picture(plot);
        QCOMPARE(image.size(), size);
        // Below its smallest size the markers may reach the row of the tick marks.
        if (size.width() >= plot.minimumSizeHint().width() &&
            size.height() >= plot.minimumSizeHint().height())
            QCOMPARE(tickMarksBelow(image, area, plot.palette().color(QPalette::WindowText)),
                     last / step);
    }

    // Huge, tiny and missing times at heights up to an 8K screen: the ms axis has a finite step
    // above 0, ends, and keeps its numbers a line apart wherever the plot is a line tall.
    void msAxisAtEveryHeight_data() {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<int>("height");
        const double infinity = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const QList<std::pair<const char *, Rows>> maxima{
            {"no rows", Rows()},
            {"below 1 ms", Rows{{1, 0.001, 0.0005}}},
            {"smallest doubles", Rows{{1, DBL_TRUE_MIN, 0}}},
            {"reaction times", Rows{{1, 312.456, 198.77}}},
            {"huge", Rows{{1, 1e12, 5e11}}},
            {"largest doubles", Rows{{1, DBL_MAX, DBL_MAX}}},
            {"not finite", Rows{{1, infinity, nan}, {2, -infinity, 250}}}};
        for (const auto &[name, rows] : maxima)
            for (const int height : {10, 120, 200, 1080, 4320})
                QTest::addRow("%s, %d px", name, height) << rows << height;
    }
    void msAxisAtEveryHeight() {
        QFETCH(Rows, rows);
        QFETCH(int, height);
        Plotted plotted(rows);
        ReactionTimePlot &plot = plotted.plot;
        plot.resize(800, height);

        const double top = plot.yAxisMaximum();
        const double step = plot.yAxisStep();
        QVERIFY2(std::isfinite(top) && top > 0, qPrintable(QString::number(top)));
        QVERIFY2(std::isfinite(step) && step > 0, qPrintable(QString::number(step)));
        const double steps = std::floor(top / step * (1 + 1e-9));
        QVERIFY2(steps >= 1 && steps <= 10, qPrintable(QString::number(steps)));
        const double lineHeight = QFontMetricsF(plot.font()).height();
        const double spacing = plot.mapToPlot(1, 0).y() - plot.mapToPlot(1, step).y();
        QVERIFY2(plot.plotRect().height() < lineHeight || spacing >= lineHeight,
                 qPrintable(QStringLiteral("ms numbers %1 px apart, a line is %2 px")
                                .arg(spacing)
                                .arg(lineHeight)));
        QCOMPARE(picture(plot).size(), QSize(800, height));
    }

    // The ms axis runs from 0 to a rounded-up maximum that holds every time.
    void axisTop_data() {
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("top");
        QTest::newRow("312.456 -> 400") << 312.456 << 400.0;
        QTest::newRow("already round") << 1000.0 << 1000.0;
        QTest::newRow("just above round") << 1000.001 << 1250.0;
        QTest::newRow("199 -> 200") << 199.0 << 200.0;
        QTest::newRow("below 1 ms") << 0.75 << 0.8;
        QTest::newRow("huge") << 1e12 << 1e12;
        QTest::newRow("largest double stays finite") << DBL_MAX << DBL_MAX;
    }
    void axisTop() {
        QFETCH(double, maximum);
        QFETCH(double, top);
        QCOMPARE(ReactionTimePlot::roundedUpMaximum(maximum), top);
    }

    // Larger ms higher, later trials further right, every time of the series inside the area;
    // the axis reaches 100 ms at least, so the anticipation limit is always on it.
    void mapping_data() {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<double>("top");
        QTest::newRow("empty") << Rows() << 500.0;
        QTest::newRow("reaction times") << Rows{{1, 312.456, 198.77}, {2, 250, 100}} << 400.0;
        QTest::newRow("only anticipations") << Rows{{1, 12, 30}, {2, 99.999, 5}} << 100.0;
        QTest::newRow("100 points") << series(100) << 400.0;
    }
    void mapping() {
        QFETCH(Rows, rows);
        QFETCH(double, top);
        Plotted plotted(rows);
        ReactionTimePlot &plot = plotted.plot;
        plot.resize(400, 250);
        QCOMPARE(plot.yAxisMaximum(), top);
        const QRectF area = plot.plotRect();
        QCOMPARE(plot.mapToPlot(1, 0).y(), area.bottom());
        QCOMPARE(plot.mapToPlot(1, top).y(), area.top());
        QVERIFY(plot.mapToPlot(1, 200).y() < plot.mapToPlot(1, 199.999).y());
        QVERIFY(plot.mapToPlot(2, 200).x() > plot.mapToPlot(1, 200).x());
        for (const RecordedMeasurement &row : rows) {
            for (const double ms : {row.stimulusMs, row.secondButtonMs}) {
                const QPointF point = plot.mapToPlot(row.number, ms);
                QVERIFY2(area.contains(point),
                         qPrintable(QStringLiteral("trial %1, %2 ms").arg(row.number).arg(ms)));
            }
        }
    }

    // Each time in its own colour at its place; an anticipation hollow, with its ring around it.
    void markersWhereTheTimesAre() {
        Plotted plotted(Rows{{1, 300, 150}, {2, 50, 250}, {3, 280, 200}});
        ReactionTimePlot &plot = plotted.plot;
        plot.resize(400, 250);
        const QImage image = picture(plot);
        const QColor background = plot.palette().color(QPalette::Base);

        QVERIFY(near(pixelAt(image, plot.mapToPlot(1, 300)), ReactionTimePlot::stimulusColor()));
        QVERIFY(near(pixelAt(image, plot.mapToPlot(3, 280)), ReactionTimePlot::stimulusColor()));
        QVERIFY(
            near(pixelAt(image, plot.mapToPlot(1, 150)), ReactionTimePlot::secondButtonColor()));
        QVERIFY(
            near(pixelAt(image, plot.mapToPlot(2, 250)), ReactionTimePlot::secondButtonColor()));

        const QPointF anticipation = plot.mapToPlot(2, 50);
        QVERIFY(near(pixelAt(image, anticipation), background));
        const QRect around(anticipation.toPoint() - QPoint(5, 5), QSize(11, 11));
        QVERIFY(pixelsOf(image.copy(around), ReactionTimePlot::stimulusColor()) > 0);
    }

    // Rows added to the series one by one draw what the same rows draw at once; clearing the
    // series draws a new plot.
    void addAndClearMatchSettingTheRows() {
        const Rows rows = series(12);
        Plotted whole(rows);
        Plotted grown({});
        Plotted fresh({});
        for (ReactionTimePlot *plot : {&whole.plot, &grown.plot, &fresh.plot})
            plot->resize(400, 250);
        const QImage empty = picture(fresh.plot);

        for (const RecordedMeasurement &row : rows)
            grown.shown.add(row);
        QCOMPARE(picture(grown.plot), picture(whole.plot));
        QVERIFY(picture(grown.plot) != empty);

        grown.shown.clear(QDateTime::currentDateTime());
        QCOMPARE(picture(grown.plot), empty);
    }

    // On screen, the plot repaints itself when the series it reads gains a row or is cleared:
    // nobody else tells it.
    void repaintsWhenTheSeriesChanges() {
        Plotted plotted({});
        PaintCounter paints(plotted.plot);
        plotted.plot.resize(400, 250);
        plotted.plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plotted.plot));
        QVERIFY(QTest::qWaitFor([&] { return paints.count > 0; }));

        paints.count = 0;
        plotted.shown.add({1, 300, 150});
        QVERIFY(QTest::qWaitFor([&] { return paints.count > 0; }));
        paints.count = 0;
        plotted.shown.clear(QDateTime::currentDateTime());
        QVERIFY(QTest::qWaitFor([&] { return paints.count > 0; }));
    }

    // The window destroys the series before the plot: a plot that outlives its series draws
    // an empty plot instead of reading freed rows.
    void seriesDestroyedFirstLeavesAnEmptyPlot() {
        ReactionTimePlot plot(QStringLiteral("."));
        plot.resize(400, 250);
        const QImage empty = picture(plot);
        {
            Series shown;
            shown.add({1, 300, 150});
            plot.setSeries(&shown);
            QVERIFY(picture(plot) != empty);
        }
        QCOMPARE(picture(plot), empty);
    }
};

QTEST_MAIN(TestReactionTimePlot)
#include "test_reaction_time_plot.moc"
