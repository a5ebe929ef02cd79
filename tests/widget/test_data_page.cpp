// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "experiment/InstructionTexts.h"
#include "tests/support/TestWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>

using namespace std::chrono_literals;

namespace {
// Plays simulated trials in a whole window and checks what the Data page's two buttons do with the
// results. Each test makes its own TestWindow and calls buildDataPage() before using the page,
// which the program otherwise builds only when needed. trial() passes a stimulus time and a
// second-button time through the window; the outcome is read back from the table rows, the
// engine's state and the clipboard. The clipboard belongs to the application, so its text outlives
// a single test.
QString clipboard() {
    return QGuiApplication::clipboard()->text();
}
} // namespace

class TestDataPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void copyExportsTheRecordedRows() {
        TestWindow w;
        w.buildDataPage();
        // Without this text, a clipboard that was empty from the start would pass the next
        // comparison even if the click did nothing.
        QGuiApplication::clipboard()->setText(QStringLiteral("left over"));
        w.ui().CopyDataToClipboardButton->click();
        QCOMPARE(clipboard(), QString()); // nothing recorded: emptied all the same

        // 312456 us is 312.456 ms and 198770 us is 198.77 ms: the export keeps microseconds, drops
        // trailing zeros, ends each row with a space and CR LF, and leaves out the titles.
        w.trial(312456us, 198770us);
        w.trial(250ms, 100ms);
        w.ui().CopyDataToClipboardButton->click();
        QCOMPARE(clipboard(), QStringLiteral("1\t312.456\t198.77 \r\n2\t250\t100 \r\n"));
    }

    void newMeasurementInTheMiddleOfASeries() {
        TestWindow w;
        w.buildDataPage();
        w.trial(200ms, 100ms);
        w.trial(200ms, 100ms);
        // Leaves the Experiment page first, so that finding it current below is the work of the
        // click.
        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemData);
        w.ui().ClearDataTableButton->click();

        QCOMPARE(w.form.state().step_data_point, 1);
        QCOMPARE(w.row(1), (QStringList{QString(), QString(), QString()}));
        QCOMPARE(w.row(2), (QStringList{QString(), QString(), QString()}));
        QCOMPARE(w.row(0).first(), QStringLiteral("Number")); // titles stay
        QCOMPARE(w.table().rowCount(), 31);
        QCOMPARE(w.ui().PageControl1->currentWidget(), w.ui().TabItemExperiment);
        QCOMPARE(w.ui().InstructionsLabel->text(), InstructionTexts::newSeries());

        w.ui().CopyDataToClipboardButton->click();
        QCOMPARE(clipboard(), QString());
        w.trial(220ms, 110ms);
        QCOMPARE(w.row(1),
                 (QStringList{QStringLiteral("1"), QStringLiteral("220"), QStringLiteral("110")}));
    }

    void newMeasurementAfterACompletedSeriesRearms() {
        TestWindow w;
        w.buildDataPage();
        w.form.settings().setNumberOfMeasurements(2);
        w.trial(200ms, 100ms);
        w.trial(200ms, 100ms);
        QVERIFY(!w.ui().Timer1->isActive());

        // Completing the series stopped the timer whose ticks show the circle, so the button has
        // to start it again.
        w.ui().ClearDataTableButton->click();
        QVERIFY(w.ui().Timer1->isActive());
        w.trial(230ms, 120ms);
        QCOMPARE(w.row(1),
                 (QStringList{QStringLiteral("1"), QStringLiteral("230"), QStringLiteral("120")}));
        w.ui().CopyDataToClipboardButton->click();
        QCOMPARE(clipboard(), QStringLiteral("1\t230\t120 \r\n"));
    }

    // "Start new measurement" in the middle of a trial gives that trial up: row 1 of the new
    // series is the new series' own first trial (before, a right press recorded the old
    // stimulus time with a second-button time that spanned the reset).
    void newMeasurementAbandonsTheTrialInProgress_data() {
        QTest::addColumn<int>("moment");
        QTest::newRow("waiting for the circle") << 0;
        QTest::newRow("circle shown, left held") << 1;
        QTest::newRow("released, right press awaited") << 2;
    }
    void newMeasurementAbandonsTheTrialInProgress() {
        QFETCH(int, moment);
        TestWindow w;
        w.buildDataPage();
        w.trial(200ms, 100ms);
        QLabel *leftButton = w.ui().LeftButtonRoundImage;
        leftButton->show();
        QTest::mousePress(leftButton, Qt::LeftButton); // held: drawn enlarged
        // The steps add up: 0 stops after the press, 1 adds the tick that shows the circle, 2 adds
        // the release too.
        if (moment >= 1)
            w.tickAfter(301ms);
        if (moment >= 2)
            QTest::mouseRelease(w.ui().BackgroundBlackPanel, Qt::LeftButton);
        w.clock.advance(1500ms);
        w.ui().ClearDataTableButton->click();

        const StateRecord &s = w.form.state();
        QVERIFY(!s.first_button_clicked);
        QVERIFY(!s.stimulus_shown);
        QVERIFY(!s.second_button_awaited);
        QVERIFY(!s.stop_watch_delay_stimulus.isRunning());
        QVERIFY(!s.stop_watch_visual.isRunning());
        QVERIFY(!s.stop_watch_2nd_button.isRunning());
        QVERIFY(!w.ui().CircleImage->isVisible());
        // In the first two cases no release has come, so the reset itself has to shrink the image
        // again.
        QCOMPARE(leftButton->size(), QSize(66, 120));

        // A press that survived the reset would show the circle on this tick; a surviving later
        // stage could be recorded by the late release and right press.
        w.tickAfter(1s);
        QVERIFY(!w.ui().CircleImage->isVisible());
        QTest::mouseRelease(w.ui().BackgroundBlackPanel, Qt::LeftButton);
        QTest::mousePress(w.ui().BackgroundBlackPanel, Qt::RightButton);
        QCOMPARE(w.row(1), (QStringList{QString(), QString(), QString()}));

        w.trial(260ms, 140ms);
        QCOMPARE(w.row(1),
                 (QStringList{QStringLiteral("1"), QStringLiteral("260"), QStringLiteral("140")}));
    }

    void instructionsStayHiddenWhenSwitchedOff() {
        TestWindow w;
        w.buildDataPage();
        w.ui().InstructionsLabel->hide();
        w.ui().ClearDataTableButton->click();
        QVERIFY(w.ui().InstructionsLabel->isHidden());
    }
};

QTEST_MAIN(TestDataPage)
#include "test_data_page.moc"
