// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/MainFormDesign.h"

#include "app/SLHColorPicker.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The parent owns the new control, so nothing here deletes it. No layout manages it: it keeps
// these numbers, in the parent's coordinates, however large the page becomes. Controls made later
// under the same parent lie over earlier ones, so the order of calls is also the stacking order.
template <typename Widget>
Widget *place(const char *name, QWidget *parent, int left, int top, int width, int height) {
    auto *widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// Captions were laid out for another platform's font: grow to fit the text, never shrink.
void fitCaption(QWidget *widget) {
    // sizeHint depends on the text, so the caption must be set before this runs. Only the right
    // edge moves: a control designed 28 wide whose text needs 35 becomes 35, and one that needs 20
    // stays at 28.
    widget->resize(qMax(widget->width(), widget->sizeHint().width()), widget->height());
}

QLabel *label(const char *name, QWidget *parent, int left, int top, int width, int height,
              const char *caption) {
    auto *widget = place<QLabel>(name, parent, left, top, width, height);
    widget->setText(QString::fromLatin1(caption));
    fitCaption(widget);
    return widget;
}

// The tick is only a starting state. OptionsPage sets the five option boxes from the settings
// before it connects their toggled signals, so a value given here does not reach the settings.
QCheckBox *checkBox(const char *name, QWidget *parent, int left, int top, int width, int height,
                    const char *caption, bool ticked) {
    auto *box = place<QCheckBox>(name, parent, left, top, width, height);
    box->setText(QString::fromLatin1(caption));
    box->setChecked(ticked);
    fitCaption(box);
    return box;
}

// The page starts without a parent; addTab hands it to the tab widget. Tabs stand in the order of
// the calls.
QWidget *page(const char *name, QTabWidget *pages, const char *caption) {
    auto *widget = new QWidget;
    widget->setObjectName(QLatin1String(name));
    pages->addTab(widget, QString::fromLatin1(caption));
    return widget;
}

// A child that fills its page at every size.
void fill(QWidget *page, QWidget *child) {
    // Constructed on the page, the layout installs itself there, and addWidget makes the child the
    // page's own. That is why the child may be created without a parent.
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
}

// A palette is changed as a copy and set back whole, so the widget's other colours stay as they
// were.
void setColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

// Picture controls: a label showing a pixmap, optionally stretched to its own size.
QLabel *image(const char *name, QWidget *parent, int left, int top, int width, int height,
              bool stretch) {
    auto *widget = place<QLabel>(name, parent, left, top, width, height);
    // Stretched, the picture follows the label's size, so resizing the label enlarges it.
    // Otherwise the pixmap is drawn at its own size, whatever the label's.
    widget->setScaledContents(stretch);
    return widget;
}

} // namespace

// Runs once and before the three page builders, which use the page pointers set here as parents.
// With a null page, place would make separate top-level widgets instead of controls on the page.
void MainFormDesign::build(QMainWindow *window) {
    window->setObjectName(QStringLiteral("MainForm"));
    window->setWindowTitle(QStringLiteral("Quillon"));
    window->setGeometry(642, 133, 642, 456);

    PageControl1 = new QTabWidget(window);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setTabPosition(QTabWidget::North);
    window->setCentralWidget(PageControl1);

    TabItemExperiment = page("TabItemExperiment", PageControl1, "Experiment");
    BackgroundBlackPanel = new QFrame;
    BackgroundBlackPanel->setObjectName(QStringLiteral("BackgroundBlackPanel"));
    // The Window colour is painted only because autoFillBackground is switched on as well; a plain
    // child widget would otherwise let its parent's background show through.
    setColour(BackgroundBlackPanel, QPalette::Window, Qt::black);
    BackgroundBlackPanel->setAutoFillBackground(true);
    fill(TabItemExperiment, BackgroundBlackPanel);

    InstructionsLabel =
        label("InstructionsLabel", BackgroundBlackPanel, 17, 25, 120, 17, "InstructionsLabel");
    setColour(InstructionsLabel, QPalette::WindowText, Qt::white);
    LeftButtonRoundImage =
        image("LeftButtonRoundImage", BackgroundBlackPanel, 92, 253, 65, 120, true);
    RightButtonRoundImage =
        image("RightButtonRoundImage", BackgroundBlackPanel, 220, 249, 65, 120, true);
    CircleImage = image("CircleImage", BackgroundBlackPanel, 288, 160, 50, 50, false);
    // Made last, so it lies over the circle where they meet: at the design positions both cover x
    // 288 to 324 and y 160 to 189.
    FixationPointImage = image("FixationPointImage", BackgroundBlackPanel, 275, 140, 50, 50, false);

    TabItemData = page("TabItemData", PageControl1, "Data");
    TabItemOptions = page("TabItemOptions", PageControl1, "Options");
    TabItemAbout = page("TabItemAbout", PageControl1, "About");
    // The first tab added becomes current by itself, so without this line the window would open on
    // the Experiment page.
    PageControl1->setCurrentWidget(TabItemAbout);

    Timer1 = new QTimer(window);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Qt's default coarse timer may be off by 5%, which is 1 ms on a 20 ms interval; the precise
    // type aims at the millisecond. Ticks arrive through the event loop, so none comes while this
    // function is still building.
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(20);
    Timer1->start(); // enabled from the start: the experiment is armed
}

void MainFormDesign::buildDataPage() {
    DataStringGrid = place<QTableView>("DataStringGrid", TabItemData, 8, 56, 248, 366);
    ClearDataTableButton = place<QPushButton>("ClearDataTableButton", TabItemData, 8, 16, 192, 33);
    ClearDataTableButton->setText(QStringLiteral("Start new measurement"));
    CopyDataToClipboardButton =
        place<QPushButton>("CopyDataToClipboardButton", TabItemData, 216, 16, 184, 33);
    CopyDataToClipboardButton->setText(QStringLiteral("Copy data to clipboard"));
    // Each call links one pair, and the second starts from the control that ended the first,
    // giving grid, clear, copy. Swapping the calls could break the chain.
    QWidget::setTabOrder(DataStringGrid, ClearDataTableButton);
    QWidget::setTabOrder(ClearDataTableButton, CopyDataToClipboardButton);
}

// Needs build first, and must itself run before OptionsPage is constructed: that constructor
// copies the edit pointers and installs event filters on them at once.
void MainFormDesign::buildOptionsPage() {
    QWidget *const options = TabItemOptions;
    Label1 = label("Label1", options, 3, 8, 436, 16,
                   "Random delay time for stimulus show up after the first button is pressed");
    Label4 = label("Label4", options, 3, 32, 28, 16, "from");
    Label5 = label("Label5", options, 128, 32, 12, 16, "to");
    // The three number edits stay empty here; OptionsPage writes the current settings into them
    // each time the page is shown.
    DelayForStimulusShowupStartEdit =
        place<QLineEdit>("DelayForStimulusShowupStartEdit", options, 3, 48, 65, 22);
    Label2 = label("Label2", options, 80, 56, 18, 16, "ms");
    DelayForStimulusShowupEndEdit =
        place<QLineEdit>("DelayForStimulusShowupEndEdit", options, 128, 48, 65, 22);
    Label3 = label("Label3", options, 200, 56, 18, 16, "ms");
    Label6 = label("Label6", options, 3, 88, 157, 16, "Number of measurements");
    NumberOfMeasurementsEdit =
        place<QLineEdit>("NumberOfMeasurementsEdit", options, 3, 112, 65, 22);
    // The captions beside the edits are not tied to them: name the edits for screen readers.
    DelayForStimulusShowupStartEdit->setAccessibleName(QStringLiteral("Random delay from (ms)"));
    DelayForStimulusShowupEndEdit->setAccessibleName(QStringLiteral("Random delay to (ms)"));
    NumberOfMeasurementsEdit->setAccessibleName(QStringLiteral("Number of measurements"));
    AutoViewDataTableCheckBox = checkBox("AutoViewDataTableCheckBox", options, 3, 152, 256, 18,
                                         "Auto view data table after the experiment", true);
    ShowInstructionsCheckBox =
        checkBox("ShowInstructionsCheckBox", options, 2, 176, 123, 18, "Show instructions", true);
    ShowFixationPointCheckBox = checkBox("ShowFixationPointCheckBox", options, 2, 200, 131, 18,
                                         "Show fixation point", true);
    ShowVirtualMouseButtonsCheckBox = checkBox("ShowVirtualMouseButtonsCheckBox", options, 0, 228,
                                               180, 18, "Show virtual mouse buttons", false);
    AutoSaveResultsCheckBox = checkBox("AutoSaveResultsCheckBox", options, 300, 152, 300, 18,
                                       "Save each measurement to the results folder", true);
    StimulusColorLabel = label("StimulusColorLabel", options, 9, 256, 86, 16, "Stimulus color");
    StimulurSLHColorPicker =
        place<SLHColorPicker>("StimulurSLHColorPicker", options, 9, 269, 185, 163);
    ResultsFolderLabel = label("ResultsFolderLabel", options, 300, 180, 86, 16, "Results folder");
    // Read-only still allows focus, selecting and copying, so the line keeps its place in the tab
    // order below.
    ResultsFolderEdit = place<QLineEdit>("ResultsFolderEdit", options, 300, 200, 240, 22);
    ResultsFolderEdit->setReadOnly(true); // chosen with the button, never typed
    ResultsFolderEdit->setAccessibleName(QStringLiteral("Results folder"));
    // Centred on the line beside it: 198 + 13 and 200 + 11 both give 211. Its right edge, 548 + 88
    // = 636, matches that of the note below, 300 + 336.
    ResultsFolderButton = place<QPushButton>("ResultsFolderButton", options, 548, 198, 88, 26);
    ResultsFolderButton->setText(QStringLiteral("Choose..."));
    ResultsFolderButton->setAccessibleName(QStringLiteral("Choose results folder"));
    // Its text comes later from OptionsPage and varies in length, so it wraps inside a fixed box
    // instead of being widened to fit a caption.
    ResultsFolderNoteLabel = place<QLabel>("ResultsFolderNoteLabel", options, 300, 228, 336, 64);
    ResultsFolderNoteLabel->setWordWrap(true);
    ResultsFolderNoteLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ResultsFolderNoteLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Keyboard focus order of the page.
    QWidget *const optionsTabOrder[] = {DelayForStimulusShowupStartEdit,
                                        DelayForStimulusShowupEndEdit,
                                        AutoViewDataTableCheckBox,
                                        ShowInstructionsCheckBox,
                                        ShowFixationPointCheckBox,
                                        StimulurSLHColorPicker,
                                        NumberOfMeasurementsEdit,
                                        ShowVirtualMouseButtonsCheckBox,
                                        AutoSaveResultsCheckBox,
                                        ResultsFolderEdit,
                                        ResultsFolderButton};
    // Starts at 1 because each step links an entry to the one before: 11 controls give 10 links,
    // made front to back so that each extends the chain.
    for (std::size_t i = 1; i < std::size(optionsTabOrder); ++i)
        QWidget::setTabOrder(optionsTabOrder[i - 1], optionsTabOrder[i]);
}

// Unlike the Data and Options pages, this one is arranged by layouts and follows the window's
// size. The widgets are made without parents and become the page's children when the layouts are
// attached to it.
void MainFormDesign::buildAboutPage() {
    AboutMemo = new QPlainTextEdit;
    AboutMemo->setObjectName(QStringLiteral("AboutMemo"));
    AboutMemo->setReadOnly(true);
    AboutMemo->setPlainText(QStringLiteral("AboutMemo"));

    CheckTimingButton = new QPushButton(QStringLiteral("Check this computer"));
    CheckTimingButton->setObjectName(QStringLiteral("CheckTimingButton"));
    SaveTimingCheckButton = new QPushButton(QStringLiteral("Save the report"));
    SaveTimingCheckButton->setObjectName(QStringLiteral("SaveTimingCheckButton"));
    // Disabled because there is no report to save yet.
    SaveTimingCheckButton->setEnabled(false);
    TimingCheckStatusLabel = new QLabel;
    TimingCheckStatusLabel->setObjectName(QStringLiteral("TimingCheckStatusLabel"));
    TimingCheckStatusLabel->setWordWrap(true);
    TimingCheckStatusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    TimingCheckMemo = new QPlainTextEdit;
    TimingCheckMemo->setObjectName(QStringLiteral("TimingCheckMemo"));
    TimingCheckMemo->setReadOnly(true);
    TimingCheckMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The report is plain text in columns, as saved.
    TimingCheckMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // An explicit hide lasts when the page itself is shown, and a hidden widget takes no room in
    // the layout.
    TimingCheckMemo->hide();

    // The status under the buttons, wrapped: the row must not make the window wider than the
    // smallest it may be.
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 6, 6, 0);
    buttons->addWidget(CheckTimingButton);
    buttons->addWidget(SaveTimingCheckButton);
    // The stretch takes the spare width, keeping both buttons at the left.
    buttons->addStretch(1);
    TimingCheckStatusLabel->setContentsMargins(6, 0, 6, 6);
    auto *layout = new QVBoxLayout(TabItemAbout);
    layout->setContentsMargins(0, 0, 0, 0);
    // While the report is hidden, this memo gets all the spare height. Once it shows, the factors
    // 1 and 2 share it: of 300 spare pixels, about 100 go here and 200 to the report, subject to
    // their minimum sizes.
    layout->addWidget(AboutMemo, 1);
    layout->addLayout(buttons);
    layout->addWidget(TimingCheckStatusLabel);
    layout->addWidget(TimingCheckMemo, 2);
}

void MainFormDesign::buildMainMenu(QMainWindow *window) {
    // An empty main menu: no items, so nothing to show. Made, it loads the image-format plugins
    // for its extension button's icon.
    MainMenu = new QMenuBar(window);
    MainMenu->setObjectName(QStringLiteral("MainMenu"));
    // Keeps the bar inside the window instead of handing it to a desktop's global menu.
    MainMenu->setNativeMenuBar(false);
    window->setMenuBar(MainMenu);
    MainMenu->hide();
}
