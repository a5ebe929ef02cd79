// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/SLHColorPicker.h"
#include "app/TMainForm.h"
#include "tests/support/ConfigRoot.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

// The program starts its window FirstPageFirst: what the first page shows is built before it is
// shown; the Data, Options and About pages and the hidden main menu only once it is painted, or
// as soon as something needs them.
class TestFirstPageFirst : public QObject {
    Q_OBJECT

    static constexpr char settings[] = "[Quillon]\r\nnumber_of_measurements=3\r\n"
                                       "show_instructions=0\r\nauto_view_data_table=0\r\n"
                                       "show_virtual_mouse_buttons=1\r\nstimulus_color=255\r\n";

    static bool built(const TMainForm &form, const char *name) {
        return form.findChild<QObject *>(QLatin1String(name)) != nullptr;
    }

private Q_SLOTS:
    // The main menu follows the first paint; each other page is built when first shown, and
    // shows the settings then.
    void theOtherPagesWaitUntilShown() {
        const ConfigRoot root(settings);
        FakeClock clock;
        TMainForm form(clock, QStringLiteral("."));
        for (const char *name :
             {"PageControl1", "TabItemExperiment", "BackgroundBlackPanel", "InstructionsLabel",
              "FixationPointImage", "CircleImage", "LeftButtonRoundImage", "RightButtonRoundImage",
              "Timer1", "TabItemData", "TabItemOptions", "TabItemAbout"})
            QVERIFY2(built(form, name), name);
        for (const char *name : {"MainMenu", "DataStringGrid", "NumberOfMeasurementsEdit",
                                 "StimulurSLHColorPicker", "AboutMemo"})
            QVERIFY2(!built(form, name), name);
        // The first page shows the settings already.
        const MainFormDesign &ui = form.controls();
        QVERIFY(ui.InstructionsLabel->isHidden());
        QVERIFY(!ui.LeftButtonRoundImage->isHidden());
        QCOMPARE(ui.CircleImage->pixmap().toImage().pixelColor(100, 100), QColor(255, 0, 0));
        QCOMPARE(form.settings().numberOfMeasurements(), 3);

        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(built(form, "MainMenu"));
        QCOMPARE(form.menuWidget(), ui.MainMenu);
        QVERIFY(ui.MainMenu->isHidden());
        QVERIFY(ui.MainMenu->actions().isEmpty());
        for (const char *name : {"DataStringGrid", "NumberOfMeasurementsEdit", "AboutMemo"})
            QVERIFY2(!built(form, name), name);
        // The pages built later show the same settings, and what the rest of them read.
        ui.PageControl1->setCurrentWidget(ui.TabItemOptions);
        QVERIFY(!ui.ShowInstructionsCheckBox->isChecked());
        QVERIFY(ui.ShowVirtualMouseButtonsCheckBox->isChecked());
        QVERIFY(!ui.AutoViewDataTableCheckBox->isChecked());
        QCOMPARE(ui.StimulurSLHColorPicker->selectedColor(), QColor(255, 0, 0));
        QVERIFY(!built(form, "DataStringGrid"));
        ui.PageControl1->setCurrentWidget(ui.TabItemData);
        QCOMPARE(ShownTable(form).rowCount(), 4);
        ui.PageControl1->setCurrentWidget(ui.TabItemAbout);
        QCOMPARE(ui.AboutMemo->toPlainText().split(QLatin1Char('\n')).last(),
                 QDir::toNativeSeparators(root.path()));
        const SeriesMethods methods = form.seriesMethods();
        QVERIFY(methods.instructions.isEmpty());
        QCOMPARE(methods.stimulusColour, QStringLiteral("#ff0000"));
        QVERIFY(methods.fixationPoint);
    }

    // Chosen before the first paint, the Options page is built at once and filled as when it is
    // shown later; the others wait.
    void anotherPageChosenFirstIsBuiltAtOnce() {
        const ConfigRoot root(settings);
        FakeClock clock;
        TMainForm form(clock, QStringLiteral("."));
        form.controls().PageControl1->setCurrentIndex(2);
        QVERIFY(built(form, "NumberOfMeasurementsEdit"));
        QCOMPARE(form.controls().NumberOfMeasurementsEdit->text(), QStringLiteral("3"));
        QVERIFY(!built(form, "DataStringGrid"));
        QVERIFY(!built(form, "AboutMemo"));
    }

    // Closed before its first paint, the window still writes back the settings it read, not
    // the controls' designed values.
    void closedBeforeTheFirstPaintKeepsTheSettings() {
        const ConfigRoot root(settings);
        FakeClock clock;
        {
            TMainForm form(clock, QStringLiteral("."));
            form.close();
        }
        const QByteArray kept = root.bytes();
        for (const char *line :
             {"number_of_measurements=3", "show_instructions=0", "auto_view_data_table=0",
              "show_virtual_mouse_buttons=1", "stimulus_color=255"})
            QVERIFY2(kept.contains(line), line);
    }
};

QTEST_MAIN(TestFirstPageFirst)
#include "test_first_page_first.moc"
