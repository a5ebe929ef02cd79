// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "experiment/StimulusImages.h"
#include "tests/support/TestWindow.h"

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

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

// Runs one test function of this program again, in a child process whose offscreen platform has
// two screens: the primary at 200 %, the other at 100 % (a screen's ratio is fixed when the
// application starts). Returns the child's output when it failed, else nothing.
QString runOnTwoScreens(const char *function) {
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("screens.json")));
    if (!dir.isValid() || !config.open(QIODevice::WriteOnly))
        return QStringLiteral("no screen configuration: %1").arg(config.errorString());
    config.write(R"({"screens": [
        {"name": "doubled", "x": 0, "y": 0, "width": 1920, "height": 1080, "dpr": 2},
        {"name": "plain", "x": 1920, "y": 0, "width": 1920, "height": 1080, "dpr": 1}]})");
    config.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // By a relative name: the platform's options are split at colons, a Windows drive's too.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                       QStringLiteral("offscreen:configfile=screens.json"));
    QProcess child;
    child.setWorkingDirectory(dir.path());
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(function)});
    if (!child.waitForFinished(-1))
        return child.errorString();
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0)
        return {};
    return QString::fromLocal8Bit(child.readAll());
}

// Where label, as it paints itself on the black page at its screen's ratio, differs from
// picture laid on black; empty when they are the same pixel for pixel.
QString differenceBetween(QLabel *label, const QImage &picture) {
    const QImage shown =
        label->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (shown.size() != picture.size())
        return QStringLiteral("%1 x %2 pixels shown, %3 x %4 drawn")
            .arg(shown.width())
            .arg(shown.height())
            .arg(picture.width())
            .arg(picture.height());
    for (int y = 0; y < shown.height(); ++y) {
        const auto *seen = reinterpret_cast<const QRgb *>(shown.constScanLine(y));
        const auto *drawn = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            // Premultiplied: a pixel laid on black keeps its colour channels, and is opaque.
            const QRgb onBlack = drawn[x] | 0xff000000;
            if (seen[x] != onBlack)
                return QStringLiteral("pixel (%1, %2) is %3, drawn on black %4")
                    .arg(x)
                    .arg(y)
                    .arg(seen[x], 8, 16, QLatin1Char('0'))
                    .arg(onBlack, 8, 16, QLatin1Char('0'));
        }
    }
    return {};
}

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

    // The engine has the press and the release before the button changes: nothing stands
    // between the subject's action and the stopwatches. Queued input that runs while the engine
    // processes events finds the button as it was.
    void engineHandlesTheButtonBeforeItChanges() {
        Rig w;
        QLabel *button = w.ui().LeftButtonRoundImage;
        QSize seen;
        const auto lookWhenEventsRun = [&] {
            QMetaObject::invokeMethod(
                button, [&] { seen = button->size(); }, Qt::QueuedConnection);
        };
        lookWhenEventsRun();
        QTest::mousePress(button, Qt::LeftButton);
        QVERIFY(w.form.state().first_button_clicked);
        QCOMPARE(seen, QSize(66, 120));
        QCOMPARE(button->size(), QSize(86, 156));

        w.tickAfter(301ms);
        lookWhenEventsRun();
        QTest::mouseRelease(button, Qt::LeftButton);
        QVERIFY(w.form.state().second_button_awaited);
        QCOMPARE(seen, QSize(86, 156));
        QCOMPARE(button->size(), QSize(66, 120));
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
        w.openOptions();
        w.ui().StimulurSLHColorPicker->setSelectedColor(QColor(255, 0, 0));
        const QImage shown = w.ui().CircleImage->pixmap().toImage();
        QCOMPARE(shown.pixelColor(100, 100), QColor(255, 0, 0));
        QVERIFY(w.ui().CircleImage->isHidden());
    }

    // At 200 % the pictures cover the same logical area with twice the pixels each way and are
    // shown pixel for pixel: edges as sharp as at 100 %, not a 1x picture enlarged. Moved to a
    // screen of another ratio, the window draws them anew for it; a button held meanwhile stays
    // held.
    void picturesAreSharpAtTheScreensPixelRatio() {
        const QList<QScreen *> screens = QGuiApplication::screens();
        if (screens.size() < 2) {
            if (qEnvironmentVariable("QT_QPA_PLATFORM").contains(QStringLiteral("configfile=")))
                QFAIL("the offscreen platform did not make the two screens configured");
            const QString failure = runOnTwoScreens("picturesAreSharpAtTheScreensPixelRatio");
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        QScreen *doubled = screens[0];
        QScreen *plain = screens[1];
        QCOMPARE(doubled->devicePixelRatio(), 2.0);
        Rig w;
        QLabel *circle = w.ui().CircleImage;
        QLabel *button = w.ui().LeftButtonRoundImage;
        const QColor colour = w.form.settings().values().stimulus_color;
        QCOMPARE(w.form.windowHandle()->screen(), doubled);
        QCOMPARE(circle->size(), QSize(200, 200));
        QCOMPARE(differenceBetween(circle, stimulusDisc(colour, 2)), QString());
        QCOMPARE(w.form.experimentPage()->pageState().circlebitmap.devicePixelRatio(), 2.0);
        QCOMPARE(differenceBetween(w.ui().FixationPointImage, fixationPoint(2)), QString());
        QCOMPARE(differenceBetween(button, virtualButton(66, 120, 2)), QString());

        QTest::mousePress(button, Qt::LeftButton);
        w.form.windowHandle()->setScreen(plain);
        QCOMPARE(circle->size(), QSize(200, 200));
        QCOMPARE(differenceBetween(circle, stimulusDisc(colour)), QString());
        QCOMPARE(button->size(), QSize(86, 156));
        QCOMPARE(differenceBetween(button, virtualButton(86, 156)), QString());

        w.form.windowHandle()->setScreen(doubled);
        QTest::mouseRelease(button, Qt::LeftButton);
        QCOMPARE(differenceBetween(button, virtualButton(66, 120, 2)), QString());
        QCOMPARE(differenceBetween(circle, stimulusDisc(colour, 2)), QString());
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
