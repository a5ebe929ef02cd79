#include "results/ReactionTimePlot.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cfloat>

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
        ReactionTimePlot plot(QStringLiteral("."));
        plot.resize(size);
        plot.setMeasurements(rows);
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
        ReactionTimePlot plot(QStringLiteral("."));
        plot.resize(400, 250);
        plot.setMeasurements(rows);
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
        ReactionTimePlot plot(QStringLiteral("."));
        plot.resize(400, 250);
        plot.setMeasurements({{1, 300, 150}, {2, 50, 250}, {3, 280, 200}});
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

    // Rows added one by one draw what the same rows set at once draw; clear draws a new plot.
    void addAndClearMatchSettingTheRows() {
        const Rows rows = series(12);
        ReactionTimePlot whole(QStringLiteral("."));
        ReactionTimePlot grown(QStringLiteral("."));
        ReactionTimePlot fresh(QStringLiteral("."));
        for (ReactionTimePlot *plot : {&whole, &grown, &fresh})
            plot->resize(400, 250);
        const QImage empty = picture(fresh);

        whole.setMeasurements(rows);
        for (const RecordedMeasurement &row : rows)
            grown.addMeasurement(row);
        QCOMPARE(grown.measurements().size(), rows.size());
        QCOMPARE(picture(grown), picture(whole));
        QVERIFY(picture(grown) != empty);

        grown.clear();
        QVERIFY(grown.measurements().isEmpty());
        QCOMPARE(picture(grown), empty);
    }
};

QTEST_MAIN(TestReactionTimePlot)
#include "test_reaction_time_plot.moc"
