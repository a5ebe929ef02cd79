#include "tests/support/TestWindow.h"

#include <QLabel>
#include <QRandomGenerator>

using namespace std::chrono_literals;

namespace {

// The window at its design size with the virtual buttons shown.
struct Rig : TestWindow {
    Rig() {
        form.showNormal();
        ui().LeftButtonRoundImage->show();
        ui().RightButtonRoundImage->show();
        form.resize(642, 456);
        form.FormResize();
    }
};

} // namespace

class TestVirtualButtons : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pressGrowsAboutTheCentreAndReleaseRestores_data() {
        QTest::addColumn<bool>("left");
        QTest::addColumn<QRect>("rest");
        QTest::newRow("left") << true << QRect(225, 266, 66, 120);
        QTest::newRow("right") << false << QRect(351, 266, 66, 120);
    }
    void pressGrowsAboutTheCentreAndReleaseRestores() {
        QFETCH(bool, left);
        QFETCH(QRect, rest);
        Rig w;
        QLabel *button = left ? w.ui().LeftButtonRoundImage : w.ui().RightButtonRoundImage;
        QCOMPARE(button->geometry(), rest);

        QTest::mousePress(button, Qt::LeftButton);
        // 10 pixels more on each side across, 18 up and down.
        QCOMPARE(button->geometry(), rest.adjusted(-10, -18, 10, 18));
        QCOMPARE(button->pixmap().size(), QSize(86, 156));

        QTest::mouseRelease(button, Qt::LeftButton);
        QCOMPARE(button->geometry(), rest);
        QCOMPARE(button->pixmap().size(), QSize(66, 120));
    }

    void resizeWhileHeldLaysOutTheEnlargedButtonAndReleaseComesHome() {
        Rig w;
        QLabel *button = w.ui().LeftButtonRoundImage;
        QTest::mousePress(button, Qt::LeftButton);
        w.form.resize(1000, 700);
        w.form.FormResize();
        QCOMPARE(button->geometry(), QRect(1000 / 2 - 116, 700 - 226, 86, 156));

        QTest::mouseRelease(button, Qt::LeftButton);
        QCOMPARE(button->geometry(), QRect(1000 / 2 - 96, 700 - 190, 66, 120));
    }

    // Presses and releases in any order, with any buttons, fast: once everything is released
    // both buttons are at rest where the layout puts them.
    void anyOrderOfPressesEndsAtRest() {
        Rig w;
        QLabel *left = w.ui().LeftButtonRoundImage;
        QLabel *right = w.ui().RightButtonRoundImage;
        const QRect leftRest = left->geometry();
        const QRect rightRest = right->geometry();
        QRandomGenerator random(20261215);
        const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton};
        for (int i = 0; i < 500; ++i) {
            QLabel *target = random.bounded(2) ? left : right;
            const Qt::MouseButton button = buttons[random.bounded(3)];
            switch (random.bounded(3)) {
            case 0:
                QTest::mousePress(target, button);
                break;
            case 1:
                QTest::mouseRelease(target, button);
                break;
            default:
                QTest::mouseDClick(target, button);
            }
        }
        QTest::mouseRelease(left, Qt::LeftButton);
        QTest::mouseRelease(right, Qt::LeftButton);
        QCOMPARE(left->geometry(), leftRest);
        QCOMPARE(right->geometry(), rightRest);
        QCOMPARE(left->pixmap().size(), QSize(66, 120));
        QCOMPARE(right->pixmap().size(), QSize(66, 120));
    }

    void colourChangeRedrawsTheHiddenCircle() {
        TestWindow w;
        w.ui().StimulurSLHColorPicker->setSelectedColor(QColor(255, 0, 0));
        const QImage shown = w.ui().CircleImage->pixmap().toImage();
        QCOMPARE(shown.pixelColor(100, 100), QColor(255, 0, 0));
        QVERIFY(w.ui().CircleImage->isHidden());
    }

    void picturesAreDrawnAtCreation() {
        TestWindow w;
        QCOMPARE(w.ui().CircleImage->size(), QSize(200, 200));
        QCOMPARE(w.ui().FixationPointImage->size(), QSize(10, 10));
        QCOMPARE(w.ui().CircleImage->pixmap().toImage().pixelColor(100, 100), QColor(Qt::white));
        QCOMPARE(w.ui().FixationPointImage->pixmap().toImage().pixelColor(5, 5), QColor(Qt::white));
        // The fixation point lies over the disc.
        const QObjectList children = w.ui().BackgroundBlackPanel->children();
        QVERIFY(children.indexOf(w.ui().FixationPointImage) > children.indexOf(w.ui().CircleImage));
    }
};

QTEST_MAIN(TestVirtualButtons)
#include "test_virtual_buttons.moc"
