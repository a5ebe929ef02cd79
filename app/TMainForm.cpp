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
    m_experimentPage.emplace(ui, m_state, m_settings, clock, m_decimalSeparator);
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
    connect(&m_settings, &CurrentSettings::autoSaveResultsChanged, &m_session,
            &SeriesSession::setAutoSave);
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
    // The Data page first: the Options page hands it the results folder.
    m_resultsPanel.emplace(m_session, ui.TabItemData, resultsTable(), m_decimalSeparator);
    m_optionsPage.emplace(ui, m_settings, m_session,
                          [this](const QString &text) { showMessage(text); });

    resultsTable().setUp(m_state.number_of_measurements);
    m_experimentPage->applyLayout(); // the table's height

    ui.AboutMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ui.AboutMemo->setPlainText(aboutLines(QStringLiteral(QUILLON_PRODUCT_VERSION),
                                          m_settingsLocation.file, m_settingsProblem)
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
        .virtualButtons = m_experimentPage->pageState().show_virtual_mouse_buttons,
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
    ui.CircleImage->hide();

    QFont font = ui.InstructionsLabel->font();
    font.setPointSize(24);
    ui.InstructionsLabel->setFont(font);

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
    m_settingsLocation = locateSettings();
    const IniFile file(m_settingsLocation.file);
    m_settingsProblem =
        m_settingsLocation.file.isEmpty() ? m_settingsLocation.error : file.readError();
    // The pages and the series follow.
    m_settings.replace(loadSettings(file));
    m_session.setAutoSave(m_settings.values().auto_save_results);
}

void TMainForm::settingsSave() {
    // A file that could not be read at start is left as the user wrote it, and without a folder
    // there is nowhere to write: the About page has said so since the start.
    if (!m_settingsProblem.isEmpty())
        return;
    IniFile programinifile(m_settingsLocation.file);
    // The folder made at start may have gone since (removed in a file dialog, say): made again,
    // so the settings are not lost for want of it. Should that fail, the save says why.
    createPrivateFolders(m_settingsLocation.folder, nullptr);
    const SaveResult saved = saveSettings(programinifile, m_settings.values());
    if (saved.failed)
        showMessage(QStringLiteral("The settings could not be saved: %1.").arg(saved.error));
}

void TMainForm::GetScreenSize() {
    m_experimentPage->setFormSize(width(), height());
}

void TMainForm::FormShow() {
    GetScreenSize();
    const QRect screen = this->screen()->geometry();
    move(screen.x() + (screen.width() - width()) / 2,
         screen.y() + (screen.height() - height()) / 2);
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
    buildBeyondFirstPage(); // the Data page asks about rows not saved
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
