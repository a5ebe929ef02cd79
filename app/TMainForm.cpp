#include "app/TMainForm.h"

#include "app/AboutText.h"
#include "app/Layout.h"
#include "app/OptionsPage.h"
#include "experiment/InstructionTexts.h"
#include "experiment/StimulusImages.h"
#include "experiment/TimingProbe.h"
#include "results/ClipboardText.h"
#include "results/ResultsPanel.h"
#include "settings/IniFile.h"
#include "settings/SLHColorPicker.h"
#include "settings/Settings.h"
#include "settings/SettingsLocation.h"
#include "version.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <cmath>

namespace {

// Buttons beyond the five the engine knows stay Other, which it ignores.
MouseButton toMouseButton(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton:
        return MouseButton::Left;
    case Qt::RightButton:
        return MouseButton::Right;
    case Qt::MiddleButton:
        return MouseButton::Middle;
    case Qt::BackButton:
        return MouseButton::Extra1;
    case Qt::ForwardButton:
        return MouseButton::Extra2;
    default:
        return MouseButton::Other;
    }
}

} // namespace

TMainForm::TMainForm(const Clock &clock, const QString &decimalSeparator)
    : m_state(clock), m_engine(m_state, *this, clock, decimalSeparator) {
    ui.build(this);
    m_forwarding = {
        {ui.BackgroundBlackPanel, &TMainForm::BackgroundBlackPanelMouseDown,
         &TMainForm::BackgroundBlackPanelMouseUp},
        {ui.InstructionsLabel, &TMainForm::InstructionsLabelMouseDown,
         &TMainForm::InstructionsLabelMouseUp},
        {ui.LeftButtonRoundImage, &TMainForm::LeftButtonRoundImageMouseDown,
         &TMainForm::LeftButtonRoundImageMouseUp},
        {ui.RightButtonRoundImage, &TMainForm::RightButtonRoundImageMouseDown,
         &TMainForm::RightButtonRoundImageMouseUp},
        {ui.CircleImage, &TMainForm::CircleImageMouseDown, &TMainForm::CircleImageMouseUp},
        {ui.FixationPointImage, &TMainForm::FixationPointImageMouseDown,
         &TMainForm::FixationPointImageMouseUp},
    };
    for (const Forwarding &forwarding : m_forwarding)
        forwarding.control->installEventFilter(this);
    connect(ui.Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    connect(ui.ClearDataTableButton, &QPushButton::clicked, this,
            &TMainForm::ClearDataTableButtonClick);
    connect(ui.CopyDataToClipboardButton, &QPushButton::clicked, this,
            &TMainForm::CopyDataToClipboardButtonClick);
    connect(ui.StimulurSLHColorPicker, &SLHColorPicker::colorChanged, this,
            &TMainForm::StimulurSLHColorPickerChange);
    // A trial lives on the Experiment page only: a release that happens elsewhere never reaches
    // the engine, so leaving the page gives the trial up rather than let a later release end it.
    connect(ui.PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (ui.PageControl1->currentWidget() != ui.TabItemExperiment)
            m_engine.abandonTrial();
    });
    connect(ui.AutoSaveResultsCheckBox, &QCheckBox::toggled, this,
            [this] { m_resultsPanel->autoSaveChanged(); });
    new OptionsPage(
        ui, m_state, [this](const QString &text) { showMessage(text); }, this);
    // Off unless the timing benchmark asks for it through the environment.
    TimingProbe::attachIfRequested(ui.Timer1, ui.CircleImage, m_state, this);
    m_resultsPanel.emplace(m_series, ui.TabItemData, resultsTable(),
                           QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                               QStringLiteral("/Tarnwell/Quillon/results"),
                           decimalSeparator,
                           [this] { return ui.AutoSaveResultsCheckBox->isChecked(); });

    FormCreate();
}

TMainForm::~TMainForm() = default;

ResultsTable TMainForm::resultsTable() const {
    return ResultsTable(ui.DataStringGrid);
}

void TMainForm::FormCreate() {
    StateRecord &s = m_state;
    const Settings defaults;
    s.number_of_measurements_default = defaults.number_of_measurements;
    s.delay_for_stimulus_showup_start_default = defaults.delay_for_stimulus_showup_start;
    s.delay_for_stimulus_showup_end_default = defaults.delay_for_stimulus_showup_end;

    ui.CircleImage->hide();

    QFont font = ui.InstructionsLabel->font();
    font.setPointSize(24);
    ui.InstructionsLabel->setFont(font);

    s.button_increase_ratio = 1.3;
    s.button_width = 66;
    s.button_height = 120;
    s.increased_button_width =
        static_cast<int>(std::ceil(s.button_width * s.button_increase_ratio));
    s.increased_button_height =
        static_cast<int>(std::floor(s.button_height * s.button_increase_ratio));

    ui.PageControl1->setCurrentWidget(ui.TabItemExperiment);

    s.stop_watch_delay_stimulus.clear();
    s.stop_watch_visual.clear();
    s.stop_watch_2nd_button.clear();

    GetScreenSize();

    s.first_button_clicked = false;
    s.second_button_clicked = false;
    s.stimulus_shown = false;

    settingsLoad();
    drawImages();

    resultsTable().setUp(s.number_of_measurements);
    s.step_data_point = 1;

    ui.AboutMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ui.AboutMemo->setPlainText(
        aboutLines(QStringLiteral(QUILLON_PRODUCT_VERSION), s.ini_filename, m_settingsProblem)
            .join(QLatin1Char('\n')));
    ui.AboutMemo->show();
    ui.AboutMemo->raise();
}

void TMainForm::settingsLoad() {
    StateRecord &s = m_state;
    const SettingsLocation location = locateSettings();
    s.ini_filepath = location.folder;
    s.ini_filename = location.file;
    const IniFile file(s.ini_filename);
    m_settingsProblem = s.ini_filename.isEmpty() ? location.error : file.readError();
    const Settings settings = loadSettings(file);

    s.number_of_measurements = settings.number_of_measurements;
    s.delay_for_stimulus_showup_start = settings.delay_for_stimulus_showup_start;
    s.delay_for_stimulus_showup_end = settings.delay_for_stimulus_showup_end;
    ui.ShowInstructionsCheckBox->setChecked(settings.show_instructions);
    ui.InstructionsLabel->setVisible(ui.ShowInstructionsCheckBox->isChecked());
    ui.ShowFixationPointCheckBox->setChecked(settings.show_fixation_point);
    ui.FixationPointImage->setVisible(ui.ShowFixationPointCheckBox->isChecked());
    ui.AutoViewDataTableCheckBox->setChecked(settings.auto_view_data_table);
    ui.AutoSaveResultsCheckBox->setChecked(settings.auto_save_results);
    ui.ShowVirtualMouseButtonsCheckBox->setChecked(settings.show_virtual_mouse_buttons);
    s.show_virtual_mouse_buttons = settings.show_virtual_mouse_buttons;
    ui.RightButtonRoundImage->setVisible(s.show_virtual_mouse_buttons);
    ui.LeftButtonRoundImage->setVisible(s.show_virtual_mouse_buttons);
    // The disc is not drawn yet: setting the colour must not run the redraw.
    const QSignalBlocker detached(ui.StimulurSLHColorPicker);
    ui.StimulurSLHColorPicker->setSelectedColor(settings.stimulus_color);
}

void TMainForm::settingsSave() {
    // A file that could not be read at start is left as the user wrote it, and without a folder
    // there is nowhere to write: the About page has said so since the start.
    if (!m_settingsProblem.isEmpty())
        return;
    const StateRecord &s = m_state;
    Settings current;
    current.number_of_measurements = s.number_of_measurements;
    current.delay_for_stimulus_showup_start = s.delay_for_stimulus_showup_start;
    current.delay_for_stimulus_showup_end = s.delay_for_stimulus_showup_end;
    current.show_instructions = ui.ShowInstructionsCheckBox->isChecked();
    current.show_fixation_point = ui.ShowFixationPointCheckBox->isChecked();
    current.auto_view_data_table = ui.AutoViewDataTableCheckBox->isChecked();
    current.auto_save_results = ui.AutoSaveResultsCheckBox->isChecked();
    current.show_virtual_mouse_buttons = ui.ShowVirtualMouseButtonsCheckBox->isChecked();
    current.stimulus_color = ui.StimulurSLHColorPicker->selectedColor();
    IniFile programinifile(s.ini_filename);
    const SaveResult saved = saveSettings(programinifile, current);
    if (saved.failed)
        showMessage(QStringLiteral("The settings could not be saved: %1.").arg(saved.error));
}

void TMainForm::drawImages() {
    StateRecord &s = m_state;
    s.circlebitmap = stimulusDisc(ui.StimulurSLHColorPicker->selectedColor());
    ui.CircleImage->resize(s.circlebitmap.size());
    ui.CircleImage->setPixmap(QPixmap::fromImage(s.circlebitmap));

    s.fixationpointbitmap = fixationPoint();
    ui.FixationPointImage->resize(s.fixationpointbitmap.size());
    ui.FixationPointImage->setPixmap(QPixmap::fromImage(s.fixationpointbitmap));

    s.virtualmousebuttonroundbitmap = virtualButton(s.button_width, s.button_height);
    s.increasedvirtualmousebuttonroundbitmap =
        virtualButton(s.increased_button_width, s.increased_button_height);
    m_restButtonPixmap = QPixmap::fromImage(s.virtualmousebuttonroundbitmap);
    m_heldButtonPixmap = QPixmap::fromImage(s.increasedvirtualmousebuttonroundbitmap);
    for (QLabel *button : {ui.RightButtonRoundImage, ui.LeftButtonRoundImage}) {
        button->resize(s.button_width, s.button_height);
        button->setPixmap(m_restButtonPixmap);
    }
}

void TMainForm::GetScreenSize() {
    m_state.main_form_width = width();
    m_state.main_form_height = height();
}

void TMainForm::FormShow() {
    GetScreenSize();
    const QRect screen = this->screen()->geometry();
    move(screen.x() + (screen.width() - m_state.main_form_width) / 2,
         screen.y() + (screen.height() - m_state.main_form_height) / 2);
    setInstructions(InstructionTexts::firstShown());
    showMaximized();
}

void TMainForm::FormResize() {
    GetScreenSize();
    applyLayout();
    ui.InstructionsLabel->repaint();
    // Every write above is done: queued input may run now.
    QCoreApplication::processEvents();
}

void TMainForm::applyLayout() {
    StateRecord &s = m_state;
    LayoutInput in;
    in.windowWidth = s.main_form_width;
    in.windowHeight = s.main_form_height;
    in.fixationPoint = ui.FixationPointImage->size();
    in.circle = ui.CircleImage->size();
    in.leftButton = ui.LeftButtonRoundImage->size();
    in.rightButton = ui.RightButtonRoundImage->size();
    in.gridTop = ui.DataStringGrid->y();
    const LayoutResult out = computeLayout(in);

    ui.FixationPointImage->move(out.fixationPoint);
    ui.CircleImage->move(out.circle);
    ui.LeftButtonRoundImage->move(out.leftButton);
    ui.RightButtonRoundImage->move(out.rightButton);
    s.left_button_rectangle_center_x = out.leftButtonCenter.x();
    s.left_button_rectangle_center_y = out.leftButtonCenter.y();
    s.right_button_rectangle_center_x = out.rightButtonCenter.x();
    s.right_button_rectangle_center_y = out.rightButtonCenter.y();
    ui.DataStringGrid->resize(ui.DataStringGrid->width(), qMax(0, out.gridHeight));
}

void TMainForm::holdVirtualButton(QLabel *button, QPoint centre) {
    const StateRecord &s = m_state;
    button->setGeometry(
        rectCentredOn(centre, {s.increased_button_width, s.increased_button_height}));
    button->setPixmap(m_heldButtonPixmap);
}

void TMainForm::releaseVirtualButton(QLabel *button) {
    const StateRecord &s = m_state;
    button->resize(s.button_width, s.button_height);
    button->setPixmap(m_restButtonPixmap);
    // Back to where the layout puts a button at rest, even when the window was resized while it
    // was held (its cached centre is then the enlarged button's).
    applyLayout();
}

void TMainForm::FormClose() {
    settingsSave();
    StateRecord &s = m_state;
    s.circlebitmap = QImage();
    s.fixationpointbitmap = QImage();
    s.virtualmousebuttonroundbitmap = QImage();
    s.increasedvirtualmousebuttonroundbitmap = QImage();
}

void TMainForm::ClearDataTableButtonClick() {
    // Rows that could not be saved are in the table only: the user decides before they go.
    if (!m_resultsPanel->mayDiscardSeries())
        return;
    m_engine.startNewSeries();
    for (QLabel *button : {ui.LeftButtonRoundImage, ui.RightButtonRoundImage})
        releaseVirtualButton(button);
    m_series.clear(); // the table emptied, the next row going to a new file
    ui.PageControl1->setCurrentWidget(ui.TabItemExperiment);
}

void TMainForm::CopyDataToClipboardButtonClick() {
    const ResultsTable table = resultsTable();
    QGuiApplication::clipboard()->setText(
        clipboardText(m_state.step_data_point,
                      [&table](int column, int row) { return table.cell(column, row); }));
}

void TMainForm::StimulurSLHColorPickerChange() {
    StateRecord &s = m_state;
    if (s.circlebitmap.isNull())
        return; // not drawn yet, or already released at close
    redrawStimulusDisc(s.circlebitmap, ui.StimulurSLHColorPicker->selectedColor());
    ui.CircleImage->setPixmap(QPixmap::fromImage(s.circlebitmap));
}

void TMainForm::FormMouseDown(QObject *, MouseButton Button, Qt::KeyboardModifiers, int, int) {
    m_engine.mouseDown(Button);
}

void TMainForm::FormMouseUp(QObject *, MouseButton Button, Qt::KeyboardModifiers, int, int) {
    m_engine.mouseUp(Button);
}

void TMainForm::Timer1Timer() {
    m_engine.timerTick();
}

void TMainForm::BackgroundBlackPanelMouseDown(QObject *Sender, MouseButton Button,
                                              Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseDown(Sender, Button, Shift, X, Y);
}

void TMainForm::BackgroundBlackPanelMouseUp(QObject *Sender, MouseButton Button,
                                            Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseUp(Sender, Button, Shift, X, Y);
}

void TMainForm::InstructionsLabelMouseDown(QObject *Sender, MouseButton Button,
                                           Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseDown(Sender, Button, Shift, X, Y);
}

void TMainForm::InstructionsLabelMouseUp(QObject *Sender, MouseButton Button,
                                         Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseUp(Sender, Button, Shift, X, Y);
}

void TMainForm::CircleImageMouseDown(QObject *Sender, MouseButton Button,
                                     Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseDown(Sender, Button, Shift, X, Y);
}

void TMainForm::CircleImageMouseUp(QObject *Sender, MouseButton Button, Qt::KeyboardModifiers Shift,
                                   int X, int Y) {
    FormMouseUp(Sender, Button, Shift, X, Y);
}

void TMainForm::FixationPointImageMouseDown(QObject *Sender, MouseButton Button,
                                            Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseDown(Sender, Button, Shift, X, Y);
}

void TMainForm::FixationPointImageMouseUp(QObject *Sender, MouseButton Button,
                                          Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseUp(Sender, Button, Shift, X, Y);
}

// The virtual buttons answer after the engine has handled the event: nothing stands between the
// subject's action and the stopwatches.
void TMainForm::LeftButtonRoundImageMouseDown(QObject *Sender, MouseButton,
                                              Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseDown(Sender, MouseButton::Left, Shift, X, Y);
    holdVirtualButton(ui.LeftButtonRoundImage, {m_state.left_button_rectangle_center_x,
                                                m_state.left_button_rectangle_center_y});
}

void TMainForm::LeftButtonRoundImageMouseUp(QObject *Sender, MouseButton,
                                            Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseUp(Sender, MouseButton::Left, Shift, X, Y);
    releaseVirtualButton(ui.LeftButtonRoundImage);
}

void TMainForm::RightButtonRoundImageMouseDown(QObject *Sender, MouseButton,
                                               Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseDown(Sender, MouseButton::Right, Shift, X, Y);
    holdVirtualButton(ui.RightButtonRoundImage, {m_state.right_button_rectangle_center_x,
                                                 m_state.right_button_rectangle_center_y});
}

void TMainForm::RightButtonRoundImageMouseUp(QObject *Sender, MouseButton,
                                             Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseUp(Sender, MouseButton::Right, Shift, X, Y);
    releaseVirtualButton(ui.RightButtonRoundImage);
}

bool TMainForm::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    // The second press of a double click arrives as a double-click event: it is a press.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (!press && type != QEvent::MouseButtonRelease)
        return QMainWindow::eventFilter(watched, event);
    for (const Forwarding &forwarding : m_forwarding) {
        if (forwarding.control != watched)
            continue;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        (this->*(press ? forwarding.down : forwarding.up))(watched, toMouseButton(mouse->button()),
                                                           mouse->modifiers(), at.x(), at.y());
        // Handled here; the panel beneath must not see it a second time.
        event->accept();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TMainForm::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TMainForm::closeEvent(QCloseEvent *event) {
    if (!m_resultsPanel->mayDiscardSeries()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TMainForm::showMessage(const QString &text) {
    QMessageBox box(QMessageBox::NoIcon, windowTitle(), text, QMessageBox::Ok, this);
    box.exec();
}

bool TMainForm::isArmed() const {
    return ui.Timer1->isActive();
}

void TMainForm::setArmed(bool armed) {
    if (armed)
        ui.Timer1->start();
    else
        ui.Timer1->stop();
}

void TMainForm::setStimulusVisible(bool visible) {
    ui.CircleImage->setVisible(visible);
}

void TMainForm::setInstructions(const QString &text) {
    ui.InstructionsLabel->setText(text);
    ui.InstructionsLabel->adjustSize();
}

void TMainForm::repaintInstructions() {
    ui.InstructionsLabel->repaint();
}

void TMainForm::processPendingEvents() {
    QCoreApplication::processEvents();
}

void TMainForm::writeResultRow(const RecordedMeasurement &row) {
    // The Data page writes it into the table and keeps it on disk.
    m_series.add(row);
}

bool TMainForm::autoViewDataTable() const {
    return ui.AutoViewDataTableCheckBox->isChecked();
}

void TMainForm::showDataPage() {
    ui.PageControl1->setCurrentWidget(ui.TabItemData);
}
