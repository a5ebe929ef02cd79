// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "experiment/StimulusImages.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Every picture is a capsule: the points within radius of a vertical segment through the
// image's middle, from (cx, top) to (cx, bottom). A disc's segment is a single point. The outer
// edge lies on the image's border: radius = width / 2, top = radius, bottom = height - radius.
struct Capsule {
    double cx, top, bottom, radius;

    explicit Capsule(QSize size)
        : cx(size.width() / 2.0), top(cx), bottom(size.height() - cx), radius(cx) {}

    double distance(double x, double y) const {
        const double dy = y < top ? top - y : (y > bottom ? y - bottom : 0.0);
        return std::hypot(x - cx, dy);
    }
    // Pixel (x, y) is the square x..x+1, y..y+1. The distance to a segment is convex, so its
    // largest value over the square is at a corner.
    double farthest(int x, int y) const {
        return std::max(
            {distance(x, y), distance(x + 1, y), distance(x, y + 1), distance(x + 1, y + 1)});
    }
    double nearest(int x, int y) const {
        const double dx = std::max({0.0, x - cx, cx - (x + 1)});
        const double dy = std::max({0.0, y - bottom, top - (y + 1)});
        return std::hypot(dx, dy);
    }
};

// Qt draws the circle as Bezier curves, which stray from the true circle by a few hundredths of
// a pixel: pixels that close to the edge are judged by their colour only.
constexpr double edgeTolerance = 0.05;
// A pixel reaching this far to both sides of the edge is covered in part, whatever the rounding.
constexpr double clearlyCrossed = 0.2;

QRgb pixelAt(const QImage &image, int x, int y) {
    return reinterpret_cast<const QRgb *>(image.constScanLine(y))[x];
}

// Premultiplied pixel of colour at the given alpha, each channel within rounding; a channel the
// colour lacks is exactly 0.
bool isColourAtAlpha(QRgb pixel, QColor colour) {
    const int alpha = qAlpha(pixel);
    const auto near = [alpha](int channel, int full) {
        return std::abs(channel - full * alpha / 255.0) < 1.0;
    };
    return near(qRed(pixel), colour.red()) && near(qGreen(pixel), colour.green()) &&
           near(qBlue(pixel), colour.blue());
}

QString where(int x, int y, QRgb pixel) {
    return QStringLiteral("pixel (%1, %2) is %3").arg(x).arg(y).arg(pixel, 8, 16, QLatin1Char('0'));
}

} // namespace

class TestStimulusImages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each picture against the exact geometry of its shape: opaque colour inside, nothing
    // outside, partial alpha on the rim, the outer edge on the image's border.
    void shape_data() {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QColor>("colour");
        const QSize disc(stimulusDiscSize, stimulusDiscSize);
        const QColor white(Qt::white);
        const QColor mixed(12, 200, 77);
        QTest::newRow("half-transparent colour draws opaque")
            << stimulusDisc(QColor(255, 0, 0, 128)) << disc << 1.0 << QColor(255, 0, 0);
        // At 150 % and 200 % scaling each picture has that many times the pixels each way and
        // the same shape in logical pixels: sharp at the screen's own resolution.
        for (const qreal ratio : {1.0, 1.5, 2.0}) {
            const QByteArray at =
                ratio == 1.0 ? QByteArray() : " at " + QByteArray::number(ratio * 100) + " %";
            QTest::newRow("white stimulus" + at)
                << stimulusDisc(white, ratio) << disc << ratio << white;
            QTest::newRow("mixed colour stimulus" + at)
                << stimulusDisc(mixed, ratio) << disc << ratio << mixed;
            QTest::newRow("fixation point" + at)
                << fixationPoint(ratio) << QSize(10, 10) << ratio << white;
            QTest::newRow("button at rest" + at)
                << virtualButton(66, 120, ratio) << QSize(66, 120) << ratio << white;
            QTest::newRow("button held" + at)
                << virtualButton(86, 156, ratio) << QSize(86, 156) << ratio << white;
        }
    }
    void shape() {
        QFETCH(QImage, image);
        QFETCH(QSize, size);
        QFETCH(qreal, ratio);
        QFETCH(QColor, colour);
        QCOMPARE(image.deviceIndependentSize(), QSizeF(size));
        QCOMPARE(image.devicePixelRatio(), ratio);
        QCOMPARE(image.size(), size * ratio);
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);

        // From here on in the image's own pixels: the shape scaled by the ratio.
        size = image.size();
        const Capsule shape(size);
        const double r = shape.radius;
        double coverage = 0.0;
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb pixel = pixelAt(image, x, y);
                const double near = shape.nearest(x, y);
                const double far = shape.farthest(x, y);
                if (far <= r - edgeTolerance) {
                    QVERIFY2(pixel == colour.rgb(), qPrintable(where(x, y, pixel)));
                } else if (near >= r + edgeTolerance) {
                    QVERIFY2(pixel == 0, qPrintable(where(x, y, pixel)));
                } else {
                    QVERIFY2(isColourAtAlpha(pixel, colour), qPrintable(where(x, y, pixel)));
                    if (near <= r - clearlyCrossed && far >= r + clearlyCrossed)
                        QVERIFY2(qAlpha(pixel) > 0 && qAlpha(pixel) < 255,
                                 qPrintable(where(x, y, pixel)));
                }
                coverage += qAlpha(pixel) / 255.0;
            }
        }
        // Alpha in proportion to coverage: the painted area is the shape's. Qt's chords run a
        // few hundredths of a pixel inside the curve; a shape drawn half a pixel too small or too
        // large would be off by half its perimeter.
        const double area = std::numbers::pi * r * r + 2 * r * (shape.bottom - shape.top);
        const double perimeter = 2 * std::numbers::pi * r + 2 * (shape.bottom - shape.top);
        QVERIFY2(std::abs(coverage - area) < 0.1 * perimeter,
                 qPrintable(QStringLiteral("coverage %1, area %2").arg(coverage).arg(area)));

        // The outer edge reaches the middle of each border.
        const int w = size.width(), h = size.height();
        for (const QPoint p : {QPoint(w / 2 - 1, 0), QPoint(w / 2, 0), QPoint(w / 2 - 1, h - 1),
                               QPoint(w / 2, h - 1), QPoint(0, h / 2 - 1), QPoint(0, h / 2),
                               QPoint(w - 1, h / 2 - 1), QPoint(w - 1, h / 2)}) {
            const QRgb pixel = pixelAt(image, p.x(), p.y());
            QVERIFY2(qAlpha(pixel) > 0, qPrintable(where(p.x(), p.y(), pixel)));
        }
    }

    // Between the caps' centres the button is a rectangle with sharp sides: its edge columns are
    // as opaque as its middle, at any scaling.
    void buttonBand_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("at rest 66 x 120") << 66 << 120 << 1.0;
        QTest::newRow("held 86 x 156") << 86 << 156 << 1.0;
        QTest::newRow("at rest at 150 %") << 66 << 120 << 1.5;
        QTest::newRow("held at 200 %") << 86 << 156 << 2.0;
    }
    void buttonBand() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(qreal, ratio);
        const QImage button = virtualButton(w, h, ratio);
        // The rows wholly inside the band, in the image's pixels.
        const int first = static_cast<int>(std::ceil(w / 2 * ratio));
        const int last = static_cast<int>(std::floor((h - w / 2) * ratio)) - 1;
        for (int y = first; y <= last; ++y) {
            for (int x = 0; x < button.width(); ++x) {
                const QRgb pixel = pixelAt(button, x, y);
                QVERIFY2(pixel == 0xffffffff, qPrintable(where(x, y, pixel)));
            }
        }
    }

    // A redraw must look exactly like a disc drawn fresh in the new colour: no trace of the old
    // colour in the rim, and a rim no more opaque however often it is redrawn.
    void redraw_data() {
        QTest::addColumn<QColor>("before");
        QTest::addColumn<QColor>("after");
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("red, then blue") << QColor(Qt::red) << QColor(Qt::blue) << 1.0;
        QTest::newRow("white, then black") << QColor(Qt::white) << QColor(Qt::black) << 1.0;
        QTest::newRow("the same colour again") << QColor(12, 200, 77) << QColor(12, 200, 77) << 1.0;
        QTest::newRow("red, then blue at 200 %") << QColor(Qt::red) << QColor(Qt::blue) << 2.0;
        QTest::newRow("white, then black at 150 %")
            << QColor(Qt::white) << QColor(Qt::black) << 1.5;
    }
    void redraw() {
        QFETCH(QColor, before);
        QFETCH(QColor, after);
        QFETCH(qreal, ratio);
        QImage disc = stimulusDisc(before, ratio);
        redrawStimulusDisc(disc, after);
        redrawStimulusDisc(disc, after);
        QCOMPARE(disc.devicePixelRatio(), ratio);
        for (int y = 0; y < disc.height(); ++y) {
            for (int x = 0; x < disc.width(); ++x) {
                const QRgb pixel = pixelAt(disc, x, y);
                QVERIFY2(isColourAtAlpha(pixel, after), qPrintable(where(x, y, pixel)));
            }
        }
        QCOMPARE(disc, stimulusDisc(after, ratio));
    }
};

QTEST_APPLESS_MAIN(TestStimulusImages)
#include "test_stimulus_images.moc"
