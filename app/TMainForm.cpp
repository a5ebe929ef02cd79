// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/TMainForm.h"

#include "app/AboutText.h"
#include "app/FirstPaint.h"
#include "app/ResultsPanel.h"
#include "app/SLHColorPicker.h"
#include "experiment/InstructionTexts.h"
#include "experiment/TimingProbe.h"
#include "platform/ProcessThreads.h"
#include "platform/SystemScheduling.h"
#include "results/ClipboardText.h"
#include "results/ResultsFolder.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "settings/SettingsLocation.h"
#include "storage/SafeFile.h"
#include "version.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <cmath>

TMainForm::TMainForm(const Clock &clock, const QString &decimalSeparator, Startup startup)
    : m_state(clock), m_decimalSeparator(decimalSeparator),
      m_session(defaultResultsFolder(), [this] { return seriesMethods(); }),
      m_schedulingBoost(systemScheduling(),
                        [this] { Q_EMIT schedulingLevelChanged(schedulingLevel()); }) {
    ui.build(this);
    // The page takes the mouse and Timer1's ticks; the window keeps what leaves the trial.
    m_experimentPage.emplace(ui, m_state, clock, m_decimalSeparator);
    connect(&*m_experimentPage, &ExperimentPage::measurementWritten, this,
            [this](const RecordedMeasurement &row) {
                buildBeyondFirstPage(); // were the row quicker than the first paint
                m_session.record(row);
            });
    connect(&*m_experimentPage, &ExperimentPage::seriesFinished, this,
            [this] { m_session.complete(); });
    connect(&*m_experimentPage, &ExperimentPage::dataPageWanted, this,
            [this] { ui.PageControl1->setCurrentWidget(ui.TabItemData); });
    connect(&*m_experimentPage, &ExperimentPage::armedChanged, this,
            &TMainForm::updateSchedulingBoost);
    // A trial lives on the Experiment page only: a release that happens elsewhere never reaches
    // the engine, so leaving the page gives the trial up rather than let a later release end it.
    connect(ui.PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (ui.PageControl1->currentWidget() != ui.TabItemExperiment) {
            m_experimentPage->engine().abandonTrial();
            buildBeyondFirstPage(); // shown before they were due
        }
        updateSchedulingBoost();
    });
    connect(this, &TMainForm::schedulingLevelChanged, &m_session,
            &SeriesSession::schedulingLevelChanged);
    // Off unless the timing benchmark asks for it through the environment.
    TimingProbe::attachIfRequested(ui.Timer1, ui.CircleImage, m_state, this);

    FormCreate();
    if (startup == Startup::AllAtOnce)
        buildBeyondFirstPage();

    // Raising the thread, and what the first page does not show, wait until the window is on
    // the screen: they are no part of start-up.
    afterFirstPaint(ui.BackgroundBlackPanel, [this] {
        buildBeyondFirstPage(); // built already when AllAtOnce
        m_painted = true;
        updateSchedulingBoost();
    });
}

void TMainForm::buildBeyondFirstPage() {
    if (m_resultsPanel)
        return;
    ui.buildMainMenu(this);
    ui.buildOtherPages();
    connect(ui.ClearDataTableButton, &QPushButton::clicked, this,
            &TMainForm::ClearDataTableButtonClick);
    connect(ui.CopyDataToClipboardButton, &QPushButton::clicked, this,
            &TMainForm::CopyDataToClipboardButtonClick);
    connect(ui.StimulurSLHColorPicker, &SLHColorPicker::colorChanged, this,
            &TMainForm::StimulurSLHColorPickerChange);
    connect(ui.AutoSaveResultsCheckBox, &QCheckBox::toggled, &m_session,
            &SeriesSession::setAutoSave);
    // The Data page first: the Options page hands it the results folder.
    m_resultsPanel.emplace(m_session, ui.TabItemData, resultsTable(), m_decimalSeparator);
    m_optionsPage.emplace(ui, m_state, m_session,
                          [this](const QString &text) { showMessage(text); });

    m_optionsPage->loadSettings(m_startSettings);

    resultsTable().setUp(m_state.number_of_measurements);
    m_experimentPage->applyLayout(); // the table's height

    ui.AboutMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ui.AboutMemo->setPlainText(
        aboutLines(QStringLiteral(QUILLON_PRODUCT_VERSION), m_state.ini_filename, m_settingsProblem)
            .join(QLatin1Char('\n')));
    ui.AboutMemo->show();
    ui.AboutMemo->raise();
}

TMainForm::~TMainForm() = default;

SeriesMethods TMainForm::seriesMethods() const {
    QString instructions;
    if (!ui.InstructionsLabel->isHidden()) {
        // As the subject reads them: the label's line breaks, not its trailing blanks.
        QStringList lines = InstructionTexts::newSeries().split(QStringLiteral("\r\n"));
        for (QString &line : lines)
            line = line.trimmed();
        instructions = lines.join(QLatin1Char('\n'));
    }
    const QScreen *shownOn = screen();
    return {
        .instructions = instructions,
        .minimumDelayMs = m_state.delay_for_stimulus_showup_start,
        .maximumDelayMs = m_state.delay_for_stimulus_showup_end,
        .numberOfMeasurements = m_state.number_of_measurements,
        .stimulusColour = m_experimentPage->stimulusColour().name(),
        .stimulusSizePx = ui.CircleImage->size(),
        .fixationPoint = !ui.FixationPointImage->isHidden(),
        .virtualButtons = m_state.show_virtual_mouse_buttons,
        .timerPeriodMs = ui.Timer1->interval(),
        .schedulingLevel = m_schedulingBoost.lowestLevel(),
        .screenSizePx = shownOn->size(),
        .devicePixelRatio = shownOn->devicePixelRatio(),
        .refreshRateHz = shownOn->refreshRate(),
        .physicalSizeMm = shownOn->physicalSize(),
    };
}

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

    m_experimentPage->engine().clearStopwatches();

    GetScreenSize();

    m_experimentPage->engine().clearTrialFlags();

    settingsLoad();
    m_experimentPage->drawImages();

    m_experimentPage->engine().rewindSeries();
    startSeries();
}

// The series' start is one moment: the engine's zero of the onsets, the files' start time, and
// the mark from which the lowest priority held counts.
void TMainForm::startSeries() {
    m_schedulingBoost.markSeriesStart();
    // The table emptied, the next row to a new file.
    m_session.startNew(m_experimentPage->engine().seriesStartTime());
}

void TMainForm::settingsLoad() {
    StateRecord &s = m_state;
    const SettingsLocation location = locateSettings();
    s.ini_filepath = location.folder;
    s.ini_filename = location.file;
    const IniFile file(s.ini_filename);
    m_settingsProblem = s.ini_filename.isEmpty() ? location.error : file.readError();
    m_startSettings = loadSettings(file);
    const Settings &settings = m_startSettings;

    // What the Experiment page shows; the other pages take the rest when they are built.
    s.number_of_measurements = settings.number_of_measurements;
    s.delay_for_stimulus_showup_start = settings.delay_for_stimulus_showup_start;
    s.delay_for_stimulus_showup_end = settings.delay_for_stimulus_showup_end;
    ui.InstructionsLabel->setVisible(settings.show_instructions);
    ui.FixationPointImage->setVisible(settings.show_fixation_point);
    s.show_virtual_mouse_buttons = settings.show_virtual_mouse_buttons;
    ui.RightButtonRoundImage->setVisible(s.show_virtual_mouse_buttons);
    ui.LeftButtonRoundImage->setVisible(s.show_virtual_mouse_buttons);
    m_experimentPage->setStimulusColour(settings.stimulus_color);
    m_session.setAutoSave(settings.auto_save_results);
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
    current.results_folder = m_optionsPage->resultsFolderSetting();
    IniFile programinifile(s.ini_filename);
    // The folder made at start may have gone since (removed in a file dialog, say): made again,
    // so the settings are not lost for want of it. Should that fail, the save says why.
    createPrivateFolders(s.ini_filepath, nullptr);
    const SaveResult saved = saveSettings(programinifile, current);
    if (saved.failed)
        showMessage(QStringLiteral("The settings could not be saved: %1.").arg(saved.error));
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
    m_experimentPage->setInstructions(InstructionTexts::firstShown());
    showMaximized();
}

void TMainForm::FormResize() {
    GetScreenSize();
    m_experimentPage->applyLayout();
    ui.InstructionsLabel->repaint();
    // Every write above is done: queued input may run now.
    QCoreApplication::processEvents();
}

void TMainForm::FormClose() {
    m_closed = true;
    updateSchedulingBoost();
    settingsSave();
    m_experimentPage->releaseImages();
}

void TMainForm::ClearDataTableButtonClick() {
    // Rows that could not be saved are in the table only: the user decides before they go.
    if (!m_resultsPanel->mayDiscardSeries(ResultsPanel::Dropping::NewMeasurement))
        return;
    m_experimentPage->startNewSeries();
    startSeries();
    ui.PageControl1->setCurrentWidget(ui.TabItemExperiment);
}

void TMainForm::CopyDataToClipboardButtonClick() {
    const ResultsTable table = resultsTable();
    QGuiApplication::clipboard()->setText(
        clipboardText(m_state.step_data_point,
                      [&table](int column, int row) { return table.cell(column, row); }));
}

void TMainForm::StimulurSLHColorPickerChange() {
    m_experimentPage->setStimulusColour(ui.StimulurSLHColorPicker->selectedColor());
}

void TMainForm::Timer1Timer() {
    m_experimentPage->Timer1Timer();
}

void TMainForm::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) {
        m_closed = false;
        FormShow();
        updateSchedulingBoost();
    }
    // The window exists now: the pictures can follow it to another screen.
    m_experimentPage->followScreenOf(windowHandle());
}

void TMainForm::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TMainForm::closeEvent(QCloseEvent *event) {
    buildBeyondFirstPage(); // the settings are saved from them
    if (!m_resultsPanel->mayDiscardSeries(ResultsPanel::Dropping::Closing)) {
        event->ignore();
        return;
    }
    FormClose();
    m_resultsPanel->closeSeries();
    event->accept();
}

void TMainForm::showMessage(const QString &text) {
    QMessageBox box(QMessageBox::NoIcon, windowTitle(), text, QMessageBox::Ok, this);
    box.exec();
}

QString TMainForm::schedulingLevel() const {
    return m_schedulingBoost.level();
}

void TMainForm::updateSchedulingBoost() {
    const bool measuring = m_painted && !m_closed && m_experimentPage->isArmed() &&
                           ui.PageControl1->currentWidget() == ui.TabItemExperiment;
    if (!measuring) {
        m_schedulingBoost.restore();
        return;
    }
    // The window's thread, and on X the thread that reads the display's input for it: under
    // load, a click waits for whichever of the two gets the processor last.
    std::vector<ThreadId> threads{systemScheduling().currentThread()};
    for (const ThreadId reader : threadsNamed(QByteArrayLiteral("QXcbEventQueue")))
        threads.push_back(reader);
    m_schedulingBoost.raise(threads);
}
