// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

// Quillon's first page and nothing else, started the way Quillon starts: its fonts set up on
// threads of their own, the window and its four pages built by the program's own MainFormDesign,
// the instructions shown as at start, the window maximized. No settings, pictures, trial engine,
// Data, Options or About page. run_timing.py times its start-up beside Quillon's and the bare
// window's: what any program showing this page pays on the machine, so the start-up figures
// say which part of Quillon's time is its own.

#include "app/FontSetUp.h"
#include "app/MainFormDesign.h"
#include "experiment/InstructionTexts.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTabWidget>
#include <QTimer>

int main(int argc, char *argv[]) {
    FontSetUp fonts;
    QApplication application(argc, argv);
    fonts.startQtFonts();
    QMainWindow window;
    MainFormDesign ui;
    ui.build(&window);
    window.setWindowTitle(QStringLiteral("Quillon first page"));
    ui.Timer1->stop();
    ui.PageControl1->setCurrentWidget(ui.TabItemExperiment);
    QFont font = ui.InstructionsLabel->font();
    font.setPointSize(24);
    ui.InstructionsLabel->setFont(font);
    ui.InstructionsLabel->setText(InstructionTexts::firstShown());
    ui.InstructionsLabel->adjustSize();
    window.showMaximized();
    return QApplication::exec();
}
