// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;
class QWidget;
class SLHColorPicker;

// The window's controls as designed: names, parents, design positions at 96 dpi, captions,
// tab order and stacking. Like a Designer form's Ui class, it only builds; TMainForm gives the
// controls their behaviour. Every control's objectName is its member name.
struct MainFormDesign {
    // The window, its four pages and what the first of them, the Experiment page, shows.
    void build(QMainWindow *window);
    // The contents of the Data, Options and About pages, each on the page build has made.
    void buildDataPage();
    void buildOptionsPage();
    void buildAboutPage();
    // The main menu, hidden and empty.
    void buildMainMenu(QMainWindow *window);

    QTabWidget *PageControl1 = nullptr;

    QWidget *TabItemExperiment = nullptr;
    QFrame *BackgroundBlackPanel = nullptr;
    // Children of the panel, each stacked over the ones before it.
    QLabel *InstructionsLabel = nullptr;
    QLabel *LeftButtonRoundImage = nullptr;
    QLabel *RightButtonRoundImage = nullptr;
    QLabel *CircleImage = nullptr;
    QLabel *FixationPointImage = nullptr;

    QWidget *TabItemData = nullptr;
    QTableView *DataStringGrid = nullptr;
    QPushButton *ClearDataTableButton = nullptr;
    QPushButton *CopyDataToClipboardButton = nullptr;

    QWidget *TabItemOptions = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLineEdit *DelayForStimulusShowupStartEdit = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *DelayForStimulusShowupEndEdit = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label6 = nullptr;
    QLineEdit *NumberOfMeasurementsEdit = nullptr;
    QCheckBox *AutoViewDataTableCheckBox = nullptr;
    QCheckBox *ShowInstructionsCheckBox = nullptr;
    QCheckBox *ShowFixationPointCheckBox = nullptr;
    QCheckBox *ShowVirtualMouseButtonsCheckBox = nullptr;
    QCheckBox *AutoSaveResultsCheckBox = nullptr;
    QLabel *StimulusColorLabel = nullptr;
    SLHColorPicker *StimulurSLHColorPicker = nullptr;
    // The results folder: a read-only line showing it, a button to choose another, and a note
    // saying when a change applies (or why the folder cannot be written).
    QLabel *ResultsFolderLabel = nullptr;
    QLineEdit *ResultsFolderEdit = nullptr;
    QPushButton *ResultsFolderButton = nullptr;
    QLabel *ResultsFolderNoteLabel = nullptr;

    QWidget *TabItemAbout = nullptr;
    QPlainTextEdit *AboutMemo = nullptr;
    // The check of this computer's timing: a button to run it, one to save its report into the
    // results folder, a line saying what it does, and the report, hidden until there is one.
    QPushButton *CheckTimingButton = nullptr;
    QPushButton *SaveTimingCheckButton = nullptr;
    QLabel *TimingCheckStatusLabel = nullptr;
    QPlainTextEdit *TimingCheckMemo = nullptr;

    QTimer *Timer1 = nullptr;
    QMenuBar *MainMenu = nullptr;
};
