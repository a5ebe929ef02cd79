// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "app/SLHColorPicker.h"
#include "app/TMainForm.h"
#include "tests/support/FakeClock.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

// The Data page's table as the user sees it (the page built when missing): row 0 its header,
// rows 1..N the measurement rows, as the cells used to be addressed.
struct ShownTable {
    explicit ShownTable(TMainForm &form) {
        form.resultsPanel();
        view = form.controls().DataStringGrid;
    }
    // The header row included.
    int rowCount() const { return view->model()->rowCount() + 1; }
    QVariant data(int column, int row, int role = Qt::DisplayRole) const {
        const QAbstractItemModel *model = view->model();
        return row == 0 ? model->headerData(column, Qt::Horizontal, role)
                        : model->index(row - 1, column).data(role);
    }
    QString cell(int column, int row) const { return data(column, row).toString(); }

    QTableView *view;
};

// The real window on a clock the test moves; every trial's delay is 300 ms.
struct TestWindow {
    TestWindow() : form(clock, QStringLiteral(".")) {
        form.settings().setDelayForStimulusShowupStart(300);
        form.settings().setDelayForStimulusShowupEnd(300);
        form.show();
    }
    const MainFormDesign &ui() const { return form.controls(); }
    // The page in front, as the user chooses it: built when first shown. Leaving the Experiment
    // page gives up the trial in progress.
    void open(QWidget *page) { ui().PageControl1->setCurrentWidget(page); }
    void openOptions() { open(ui().TabItemOptions); }
    // The Data page built without bringing it to the front, as a test that reads its table does:
    // its buttons can be clicked while a trial is in progress.
    void buildDataPage() { form.resultsPanel(); }
    // Every page built, as after the user has looked at each, and the Experiment page in front.
    void openEveryPage() {
        for (QWidget *page :
             {ui().TabItemData, ui().TabItemOptions, ui().TabItemAbout, ui().TabItemExperiment})
            open(page);
    }
    ShownTable table() { return ShownTable(form); }
    QWidget *control(const QString &name) const { return form.findChild<QWidget *>(name); }
    void tickAfter(std::chrono::nanoseconds after) {
        clock.advance(after);
        form.Timer1Timer();
    }
    QStringList row(int r) {
        const ShownTable table(form);
        return {table.cell(0, r), table.cell(1, r), table.cell(2, r)};
    }
    // One whole trial on the black panel: press, onset, release after visual, right press after
    // second.
    void trial(std::chrono::nanoseconds visual, std::chrono::nanoseconds second) {
        QWidget *panel = ui().BackgroundBlackPanel;
        QTest::mousePress(panel, Qt::LeftButton);
        tickAfter(std::chrono::milliseconds(301));
        clock.advance(visual);
        QTest::mouseRelease(panel, Qt::LeftButton);
        clock.advance(second);
        QTest::mousePress(panel, Qt::RightButton);
        QTest::mouseRelease(panel, Qt::RightButton);
        settle();
    }
    // The circle shown at an onset is painted as the event loop brings the paint, within the
    // bound, and the engine has taken note, which the paint queued: the next row holds the paint
    // time. Where paints come late (under Wine, on a busy machine) no fixed wait is long enough.
    bool waitForCirclePaint() {
        struct PaintSeen : QObject {
            bool eventFilter(QObject *, QEvent *event) override {
                seen = seen || event->type() == QEvent::Paint;
                return false;
            }
            bool seen = false;
        } paint;
        // Installed last, so it sees the paint before the page does.
        ui().CircleImage->installEventFilter(&paint);
        const bool painted = QTest::qWaitFor([&] { return paint.seen; }, 30000);
        ui().CircleImage->removeEventFilter(&paint);
        QCoreApplication::sendPostedEvents();
        return painted;
    }
    // The rows handed to the disk are written and the Data page says how it went: the program
    // goes on at once, a test that looks at the disk waits.
    void settle() { QVERIFY(form.seriesSession().finishWriting(std::chrono::seconds(30))); }

    FakeClock clock;
    TMainForm form;
};
