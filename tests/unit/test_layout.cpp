// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/Layout.h"

#include <QTest>

// Checks computeLayout() by handing it a window size and the sizes of the parts and comparing the
// top-left corners, button centres and grid height that come back. Each row varies only the window
// and the left button; positions() sets the other sizes the same way every time.
class TestLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void positions_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QSize>("left");
        QTest::addColumn<QPoint>("fixationAt");
        QTest::addColumn<QPoint>("circleAt");
        QTest::addColumn<QPoint>("leftAt");
        QTest::addColumn<QPoint>("rightAt");
        QTest::addColumn<QPoint>("leftCentre");
        QTest::addColumn<QPoint>("rightCentre");
        QTest::addColumn<int>("gridHeight");
        const QSize rest(66, 120);
        // With w / 2 = 321, the left button ends 30 before the middle (321 - 30 - 66 = 225) and
        // the right one starts 30 after it (351). Both end 70 above the bottom: 456 - 70 - 120 =
        // 266. The grid gets 456 - 56 - 70 = 330.
        QTest::newRow("design size 642 x 456")
            << 642 << 456 << rest << QPoint(316, 223) << QPoint(221, 128) << QPoint(225, 266)
            << QPoint(351, 266) << QPoint(258, 326) << QPoint(384, 326) << 330;
        QTest::newRow("odd width 643 lays out as 642")
            << 643 << 456 << rest << QPoint(316, 223) << QPoint(221, 128) << QPoint(225, 266)
            << QPoint(351, 266) << QPoint(258, 326) << QPoint(384, 326) << 330;
        // The circle's x is (151 - 200) / 2 = -49 / 2 = -24; halving the width first would give 75
        // - 100 = -25.
        QTest::newRow("narrower than the circle truncates toward zero")
            << 151 << 456 << rest << QPoint(70, 223) << QPoint(-24, 128) << QPoint(-21, 266)
            << QPoint(105, 266) << QPoint(12, 326) << QPoint(138, 326) << 330;
        // The larger left button keeps its right and bottom edges, 500 - 30 and 700 - 70, and
        // grows up and to the left. The right button does not move with it.
        QTest::newRow("held left button lays out at its enlarged size")
            << 1000 << 700 << QSize(86, 156) << QPoint(495, 345) << QPoint(400, 250)
            << QPoint(1000 / 2 - 116, 700 - 226) << QPoint(530, 510) << QPoint(427, 552)
            << QPoint(563, 570) << 574;
    }
    void positions() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QSize, left);
        LayoutInput in;
        in.windowWidth = w;
        in.windowHeight = h;
        in.fixationPoint = {10, 10};
        in.circle = {200, 200};
        in.leftButton = left;
        in.rightButton = {66, 120};
        in.gridTop = 56;
        const LayoutResult out = computeLayout(in);
        QTEST(out.fixationPoint, "fixationAt");
        QTEST(out.circle, "circleAt");
        QTEST(out.leftButton, "leftAt");
        QTEST(out.rightButton, "rightAt");
        QTEST(out.leftButtonCenter, "leftCentre");
        QTEST(out.rightButtonCenter, "rightCentre");
        QTEST(out.gridHeight, "gridHeight");
    }
};

QTEST_APPLESS_MAIN(TestLayout)
#include "test_layout.moc"
