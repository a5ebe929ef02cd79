// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/TMainForm.h"
#include "experiment/InstructionTexts.h"
#include "tests/support/TestWindow.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// A mouse event put in Qt's own queue, as the window system delivers it: it runs when the event
// loop next processes events, which may be inside a handler that processes them.
void postMouse(QWidget *target, QEvent::Type type, Qt::MouseButton button) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // Qt reports the buttons held after the event: a press includes its own button, a release no
    // longer does.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    // The queue takes ownership of the event and deletes it after delivery, so it has to come from
    // new. Nothing reaches the target until events are processed.
    QCoreApplication::postEvent(
        target, new QMouseEvent(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier));
}

// Events of equal priority leave the queue in the order they were posted, so the press arrives
// before its release, and two clicks posted in a row stay in sequence.
void postClick(QWidget *target, Qt::MouseButton button) {
    postMouse(target, QEvent::MouseButtonPress, button);
    postMouse(target, QEvent::MouseButtonRelease, button);
}

} // namespace

// Checks the main window from its designed controls to whole trials. Each test, and each row of a
// _data table, gets a fresh TestWindow, so no series or setting carries over. Time within a trial
// comes from w.clock, which moves only when a test moves it; that is why recorded times can be
// compared exactly. A trial runs as left press, a tick past the delay, left release, right press,
// and ends as one table row.
class TestMainForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void controlsAreAsDesigned_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QPoint>("position");
        // Marks a position that is not checked, as an empty caption marks a text that is not
        // checked. It suits controls such as the images, which are placed from the window's size;
        // layoutFollowsTheWindow checks those.
        const QPoint anywhere(-1, -1);
        // The object name doubles as the row's tag, so a failure names the control.
        auto row = [](const char *name, const char *caption, QPoint at) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(caption) << at;
        };
        row("BackgroundBlackPanel", "", anywhere);
        row("InstructionsLabel", "", QPoint(17, 25));
        row("DataStringGrid", "", QPoint(8, 56));
        row("ClearDataTableButton", "Start new measurement", QPoint(8, 16));
        row("CopyDataToClipboardButton", "Copy data to clipboard", QPoint(216, 16));
        row("Label1", "Random delay time for stimulus show up after the first button is pressed",
            QPoint(3, 8));
        row("Label4", "from", QPoint(3, 32));
        row("Label5", "to", QPoint(128, 32));
        row("DelayForStimulusShowupStartEdit", "", QPoint(3, 48));
        row("Label2", "ms", QPoint(80, 56));
        row("DelayForStimulusShowupEndEdit", "", QPoint(128, 48));
        row("Label3", "ms", QPoint(200, 56));
        row("Label6", "Number of measurements", QPoint(3, 88));
        row("NumberOfMeasurementsEdit", "", QPoint(3, 112));
        row("AutoViewDataTableCheckBox", "Auto view data table after the experiment",
            QPoint(3, 152));
        row("ShowInstructionsCheckBox", "Show instructions", QPoint(2, 176));
        row("ShowFixationPointCheckBox", "Show fixation point", QPoint(2, 200));
        row("ShowVirtualMouseButtonsCheckBox", "Show virtual mouse buttons", QPoint(0, 228));
        row("StimulusColorLabel", "Stimulus color", QPoint(9, 256));
        row("StimulurSLHColorPicker", "", QPoint(9, 269));
        row("AboutMemo", "", anywhere);
        row("LeftButtonRoundImage", "", anywhere);
        row("RightButtonRoundImage", "", anywhere);
        row("CircleImage", "", anywhere);
        row("FixationPointImage", "", anywhere);
    }
    void controlsAreAsDesigned() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QPoint, position);
        TestWindow w;
        // Controls of the Data, Options and About pages do not exist until their page is built, so
        // looking one up before this would find nothing.
        w.openEveryPage();
        QWidget *widget = w.control(name);
        QVERIFY2(widget, qPrintable(name));
        if (!caption.isEmpty()) {
            // Stays empty for a control that is neither a label nor a button, so a caption
            // expected of such a control fails the comparison. QAbstractButton covers push buttons
            // and check boxes alike.
            QString text;
            if (auto *label = qobject_cast<QLabel *>(widget))
                text = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(widget))
                text = button->text();
            QCOMPARE(text, caption);
        }
        if (position != QPoint(-1, -1))
            QCOMPARE(widget->pos(), position);
    }

    void pagesTimerAndMenu() {
        TestWindow w;
        const QTabWidget *pages = w.ui().PageControl1;
        QCOMPARE(pages->objectName(), QStringLiteral("PageControl1"));
        const QStringList names = {QStringLiteral("TabItemExperiment"),
                                   QStringLiteral("TabItemData"), QStringLiteral("TabItemOptions"),
                                   QStringLiteral("TabItemAbout")};
        const QStringList captions = {QStringLiteral("Experiment"), QStringLiteral("Data"),
                                      QStringLiteral("Options"), QStringLiteral("About")};
        QCOMPARE(pages->count(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(pages->widget(i)->objectName(), names[i]);
            QCOMPARE(pages->tabText(i), captions[i]);
        }
        QCOMPARE(pages->currentWidget(), w.ui().TabItemExperiment);
        QCOMPARE(w.form.windowTitle(), QStringLiteral("Quillon"));
        QCOMPARE(w.form.objectName(), QStringLiteral("MainForm"));

        const QTimer *timer = w.form.findChild<QTimer *>(QStringLiteral("Timer1"));
        // The pointer is tested first, so a missing timer fails here instead of crashing in the
        // lines that follow.
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), 20);
        // A precise timer aims at millisecond accuracy; Qt's default coarse type may be off by 5
        // percent. A tick shows the circle, so the ticks limit how closely its appearance follows
        // the chosen delay.
        QCOMPARE(timer->timerType(), Qt::PreciseTimer);
        // The main menu follows the window's first picture.
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        QTRY_VERIFY(w.form.findChild<QObject *>(QStringLiteral("MainMenu")));

        w.openEveryPage();
        QVERIFY(w.ui().ShowInstructionsCheckBox->isChecked());
        QVERIFY(w.ui().ShowFixationPointCheckBox->isChecked());
        QVERIFY(w.ui().AutoViewDataTableCheckBox->isChecked());
        QVERIFY(!w.ui().ShowVirtualMouseButtonsCheckBox->isChecked());
        QVERIFY(w.ui().AboutMemo->isReadOnly());
    }

    void optionsTabOrder() {
        TestWindow w;
        w.openOptions();
        // Tab does not simply go down the page: the number of measurements, at y 112, comes after
        // the colour picker, at y 269. A control moved in the layout keeps its place in this list.
        const QList<QWidget *> order = {
            w.ui().DelayForStimulusShowupStartEdit, w.ui().DelayForStimulusShowupEndEdit,
            w.ui().AutoViewDataTableCheckBox,       w.ui().ShowInstructionsCheckBox,
            w.ui().ShowFixationPointCheckBox,       w.ui().StimulurSLHColorPicker,
            w.ui().NumberOfMeasurementsEdit,        w.ui().ShowVirtualMouseButtonsCheckBox};
        // The next widget that Tab reaches: the focus chain holds labels too.
        auto nextByTab = [](QWidget *widget) {
            // Steps at least once, so the starting widget is not its own answer straight away. The
            // focus chain is a ring, so the search ends at the latest when it comes round to a
            // starting widget that itself takes Tab.
            do
                widget = widget->nextInFocusChain();
            while (!(widget->focusPolicy() & Qt::TabFocus));
            return widget;
        };
        // Compares neighbours, so a failure shows the first wrong step. Where Tab goes from the
        // last control is not checked.
        for (int i = 1; i < order.size(); ++i)
            QCOMPARE(nextByTab(order[i - 1]), order[i]);
    }

    void creationLeavesTheWindowReady() {
        TestWindow w;
        StateRecord &s = w.form.state();
        QVERIFY(!w.ui().CircleImage->isVisible());
        QCOMPARE(w.ui().InstructionsLabel->font().pointSize(), 24);
        const ExperimentPageState &page = w.form.experimentPage()->pageState();
        // The size of a virtual button while it is held, about 1.3 times its resting 66 by 120.
        QCOMPARE(page.increased_button_width, 86);
        QCOMPARE(page.increased_button_height, 156);
        QCOMPARE(w.form.settings().numberOfMeasurements(), 30);
        // The number of the table row that the next trial fills. It starts at 1 because row 0
        // holds the titles.
        QCOMPARE(s.step_data_point, 1);
        QVERIFY(!s.first_button_clicked && !s.stimulus_shown && !s.second_button_clicked);
        QCOMPARE(w.ui().InstructionsLabel->text(), InstructionTexts::firstShown());
        QVERIFY(w.form.isMaximized());
    }

    void resultsTableStructure() {
        TestWindow w;
        const ShownTable table = w.table();
        // One title row and one row for each of the 30 default measurements.
        QCOMPARE(table.rowCount(), 31);
        QCOMPARE(w.row(0), (QStringList{QStringLiteral("Number"), QStringLiteral("Stimulus"),
                                        QStringLiteral("2nd button")}));
        QTableView *grid = w.ui().DataStringGrid;
        QCOMPARE(grid->model()->columnCount(), 3);
        QVERIFY(grid->verticalHeader()->isHidden());
        QCOMPARE(grid->columnWidth(0), 60);
        QCOMPARE(grid->columnWidth(1), 80);
        QCOMPARE(grid->columnWidth(2), 80);
        // Recorded results can be selected, several rows at a time, but not edited in the grid.
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid->selectionMode(), QAbstractItemView::ExtendedSelection);
    }

    // Every control covering the Experiment page passes the subject's buttons to the engine.
    void trialThroughEachControl_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("doubleClicks");
        for (const char *name :
             {"BackgroundBlackPanel", "InstructionsLabel", "CircleImage", "FixationPointImage"}) {
            QTest::addRow("%s, presses", name) << QString::fromLatin1(name) << false;
            QTest::addRow("%s, double clicks", name) << QString::fromLatin1(name) << true;
        }
    }
    void trialThroughEachControl() {
        QFETCH(QString, name);
        QFETCH(bool, doubleClicks);
        TestWindow w;
        QWidget *control = w.control(name);
        auto press = [&](Qt::MouseButton button) {
            // A quick double click delivers its second press as a double-click event.
            doubleClicks ? QTest::mouseDClick(control, button) : QTest::mousePress(control, button);
        };

        // The expected row follows from the clock. The 301 ms before the circle shows are not
        // recorded; the 250 ms from circle to release are the stimulus time, and the 120 ms from
        // release to right press are the second-button time.
        press(Qt::LeftButton);
        QVERIFY(w.form.state().first_button_clicked);
        w.tickAfter(301ms);
        QVERIFY(w.ui().CircleImage->isVisible());
        w.clock.advance(250ms);
        QTest::mouseRelease(control, Qt::LeftButton);
        QVERIFY(!w.ui().CircleImage->isVisible());
        w.clock.advance(120ms);
        press(Qt::RightButton);

        QCOMPARE(w.row(1),
                 (QStringList{QStringLiteral("1"), QStringLiteral("250"), QStringLiteral("120")}));
        // Moves on from 1 to 2 only because the trial was recorded.
        QCOMPARE(w.form.state().step_data_point, 2);
    }

    // Any physical button counts as the virtual button's own.
    void virtualButtonsForceTheirButton_data() {
        QTest::addColumn<int>("physical");
        QTest::newRow("left") << int(Qt::LeftButton);
        QTest::newRow("right") << int(Qt::RightButton);
        QTest::newRow("middle") << int(Qt::MiddleButton);
    }
    void virtualButtonsForceTheirButton() {
        QFETCH(int, physical);
        // The table carries the button as an int; this turns it back into Qt's type.
        const auto button = Qt::MouseButton(physical);
        TestWindow w;
        QTest::mousePress(w.ui().LeftButtonRoundImage, button);
        w.tickAfter(301ms);
        w.clock.advance(200ms);
        QTest::mouseRelease(w.ui().LeftButtonRoundImage, button);
        w.clock.advance(100ms);
        // The same physical button is used for all three events. With the middle button, for
        // example, the row below can only appear if the image pressed decides which button counts.
        QTest::mousePress(w.ui().RightButtonRoundImage, button);
        QCOMPARE(w.row(1),
                 (QStringList{QStringLiteral("1"), QStringLiteral("200"), QStringLiteral("100")}));
    }

    void otherPagesStartNothing() {
        TestWindow w;
        for (QWidget *page : {w.ui().TabItemData, w.ui().TabItemOptions, w.ui().TabItemAbout}) {
            w.ui().PageControl1->setCurrentWidget(page);
            // The events go straight to the page widget, not to a control on it, while that page
            // is the current one.
            QTest::mousePress(page, Qt::LeftButton);
            QTest::mouseRelease(page, Qt::LeftButton);
        }
        QVERIFY(!w.form.state().first_button_clicked);
    }

    // The left button's release was lost while the circle showed (the engine still thinks it
    // held); the subject then clicks left and right quickly. Both clicks wait in the queue while
    // the new left press processes events: neither may end or record the stale trial.
    void quickClicksAfterALostReleaseRecordNothing() {
        TestWindow w;
        QWidget *panel = w.ui().BackgroundBlackPanel;
        QTest::mousePress(panel, Qt::LeftButton);
        w.tickAfter(301ms);
        QVERIFY(w.ui().CircleImage->isVisible());
        // Makes a stale trial easy to recognise: if it were ended now, its stimulus time would be
        // at least 3000 ms.
        w.clock.advance(3s); // the release never arrives

        // Together these queue four events: left press, left release, right press, right release.
        // None runs before processEvents() below, so the last three are already waiting when the
        // left press is handled.
        postClick(panel, Qt::LeftButton);
        postClick(panel, Qt::RightButton);
        QCoreApplication::processEvents();
        QCOMPARE(w.row(1), (QStringList{QString(), QString(), QString()}));
        QCOMPARE(w.form.state().step_data_point, 1);

        // An ordinary trial now has to land in row 1, which shows that the engine is not stuck in
        // the trial it gave up.
        w.trial(240ms, 130ms);
        QCOMPARE(w.row(1),
                 (QStringList{QStringLiteral("1"), QStringLiteral("240"), QStringLiteral("130")}));
    }

    // A trial held or released when the user leaves the page is given up: its release, and a
    // right press after coming back, record nothing (before, a row whose times spanned the
    // visit to the other page).
    void leavingTheExperimentPageAbandonsTheTrial_data() {
        QTest::addColumn<bool>("released");
        QTest::newRow("left button held over the circle") << false;
        QTest::newRow("released, right press awaited") << true;
    }
    void leavingTheExperimentPageAbandonsTheTrial() {
        QFETCH(bool, released);
        TestWindow w;
        QWidget *panel = w.ui().BackgroundBlackPanel;
        QTest::mousePress(panel, Qt::LeftButton);
        w.tickAfter(301ms);
        if (released)
            QTest::mouseRelease(panel, Qt::LeftButton);
        // Changing the page is what gives the trial up. The clock moves on while the page is away,
        // so a trial that survived would carry those 2 seconds in one of its times.
        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemOptions);
        w.clock.advance(2s);
        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemExperiment);
        QVERIFY(!w.ui().CircleImage->isVisible());

        // One sequence serves both cases: with the button still held, the late release would end
        // the stimulus and the right press record it; with the button already released, the right
        // press alone would record.
        postMouse(panel, QEvent::MouseButtonRelease, Qt::LeftButton);
        postClick(panel, Qt::RightButton);
        QCoreApplication::processEvents();
        QCOMPARE(w.row(1), (QStringList{QString(), QString(), QString()}));
    }

    // A series longer than the table was made for: the table grows, nothing is refused.
    void tableGrowsForMeasurementsBeyondItsRows() {
        TestWindow w;
        // Has to come before the first use of the table, which is sized from the number in force
        // when it is built: 2 measurements and the titles make 3 rows.
        w.form.settings().setNumberOfMeasurements(2);
        QCOMPARE(w.table().rowCount(), 3); // made for 2
        // Raises the length of the series after the table was built. The third trial then needs
        // row 3, one more than the table has, and the count goes from 3 to 4.
        w.form.settings().setNumberOfMeasurements(3);
        for (int trial = 0; trial < 3; ++trial)
            w.trial(200ms, 100ms);
        QCOMPARE(w.row(3).first(), QStringLiteral("3"));
        QCOMPARE(w.table().rowCount(), 4);
        QCOMPARE(w.form.state().step_data_point, 4);
    }

    void completionShowsTheDataPage() {
        TestWindow w;
        w.form.settings().setNumberOfMeasurements(1);
        w.trial(200ms, 100ms);
        // The switch to the Data page depends on the automatic view of the table, which is on by
        // default. The timer stops with the series.
        QCOMPARE(w.ui().PageControl1->currentWidget(), w.ui().TabItemData);
        QVERIFY(!w.ui().Timer1->isActive());
    }

    void layoutFollowsTheWindow() {
        TestWindow w;
        w.openEveryPage();
        // The window starts maximized, so it has to return to its normal state before a size of
        // the test's own can apply.
        w.form.showNormal();
        w.form.resize(642, 456);
        // Called directly, so the positions below do not depend on when the resize event arrives.
        w.form.FormResize();
        // All positions are built round the point (321, 228), half of 642 by 456. The fixation
        // image starts 5 pixels left of and above it, the circle 100 pixels.
        QCOMPARE(w.ui().FixationPointImage->pos(), QPoint(316, 223));
        QCOMPARE(w.ui().CircleImage->pos(), QPoint(221, 128));
        QCOMPARE(w.ui().LeftButtonRoundImage->pos(), QPoint(225, 266));
        QCOMPARE(w.ui().RightButtonRoundImage->pos(), QPoint(351, 266));
        // The centre is the button's position plus half its resting size: 225 + 33 = 258 across,
        // and for the right button 266 + 60 = 326 down. The right button's centre is at 351 + 33 =
        // 384, so both lie 63 pixels from the middle at 321.
        QCOMPARE(w.form.experimentPage()->pageState().left_button_rectangle_center_x, 258);
        QCOMPARE(w.form.experimentPage()->pageState().right_button_rectangle_center_y, 326);
        QCOMPARE(w.ui().DataStringGrid->height(), 330);
    }
};

QTEST_MAIN(TestMainForm)
#include "test_main_form.moc"
