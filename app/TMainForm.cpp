// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/TMainForm.h"

#include "app/AboutText.h"
#include "app/FirstPaint.h"
#include "app/ResultsPanel.h"
#include "experiment/InstructionTexts.h"
#include "experiment/TimingProbe.h"
#include "platform/DisplayInputThreads.h"
#include "platform/DisplayServer.h"
#include "platform/ProductVersion.h"
#include "platform/SystemScheduling.h"
#include "results/ClipboardText.h"
#include "results/ResultsFolder.h"
#include "results/SeriesTableModel.h"
#include "results/TimingSummary.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include <utility>

TMainForm::TMainForm(const Clock &clock, const QString &decimalSeparator)
    : m_decimalSeparator(decimalSeparator),
      m_displayServer(displayServerText(displayServerClues(QGuiApplication::platformName()))),
      m_session(defaultResultsFolder(), [this] { return seriesMethods(); }),
      m_schedulingBoost(systemScheduling(),
                        [this] { Q_EMIT schedulingLevelChanged(schedulingLevel()); }) {
    ui.build(this);
    // The page takes the mouse and Timer1's ticks; the series session keeps what leaves the
    // trial, whether the Data page is built yet or not.
    m_experimentPage.emplace(ui, m_settings, clock, m_decimalSeparator);
    connect(&*m_experimentPage, &ExperimentPage::measurementWritten, &m_session,
            &SeriesSession::record);
    connect(&*m_experimentPage, &ExperimentPage::seriesFinished, &m_session,
            &SeriesSession::complete);
    connect(&*m_experimentPage, &ExperimentPage::dataPageWanted, this,
            [this] { ui.PageControl1->setCurrentWidget(ui.TabItemData); });
    connect(&*m_experimentPage, &ExperimentPage::armedChanged, this,
            &TMainForm::updateSchedulingBoost);
    // A trial lives on the Experiment page only: a release that happens elsewhere never reaches
    // the engine, so leaving the page gives the trial up rather than let a later release end it.
    // Each other page is built when it is first shown.
    connect(ui.PageControl1, &QTabWidget::currentChanged, this, [this] {
        QWidget *const shown = ui.PageControl1->currentWidget();
        if (shown != ui.TabItemExperiment)
            m_experimentPage->engine().abandonTrial();
        if (shown != ui.TabItemAbout && m_timingCheckPanel)
            m_timingCheckPanel->pageLeft();
        // A message held back while the series was measured.
        if (shown != ui.TabItemExperiment && !m_heldMessage.isEmpty())
            QTimer::singleShot(0, this, [this] { showMessage(std::exchange(m_heldMessage, {})); });
        if (shown == ui.TabItemData)
            dataPage();
        else if (shown == ui.TabItemOptions)
            optionsPage();
        else if (shown == ui.TabItemAbout)
            buildAboutPage();
        updateSchedulingBoost();
    });
    connect(this, &TMainForm::schedulingLevelChanged, &m_session,
            &SeriesSession::schedulingLevelChanged);
    connect(&m_settings, &CurrentSettings::autoSaveResultsChanged, &m_session,
            &SeriesSession::setAutoSave);
    // A folder that cannot be written is told once, when the session's thread has tried it.
    connect(&m_session, &SeriesSession::resultsFolderChecked, this,
            [this](const QString &folder, const QString &problem) {
                if (!problem.isEmpty())
                    tellWhenNoTrialIsDisturbed(resultsFolderCannotBeWritten(folder, problem));
            });
    connect(&m_settings, &CurrentSettings::resultsFolderChanged, &m_session,
            [this](const QString &setting) {
                m_session.setResultsFolder(resultsFolderFor(setting));
                m_startFolderToTry.clear(); // another one chosen, and tried, meanwhile
            });
    // Off unless the timing benchmark asks for it through the environment.
    TimingProbe::attachIfRequested(ui.Timer1, ui.CircleImage, state(), &*m_experimentPage);

    FormCreate();

    // Raising the thread, the main menu and a look at the results folder wait until the window
    // is on the screen: they are no part of start-up.
    afterFirstPaint(ui.BackgroundBlackPanel, [this] {
        ui.buildMainMenu(this);
        m_painted = true;
        updateSchedulingBoost();
        tryResultsFolderSetting();
    });
}

ResultsPanel &TMainForm::dataPage() {
    if (m_resultsPanel)
        return *m_resultsPanel;
    ui.buildDataPage();
    connect(ui.ClearDataTableButton, &QPushButton::clicked, this,
            &TMainForm::ClearDataTableButtonClick);
    connect(ui.CopyDataToClipboardButton, &QPushButton::clicked, this,
            &TMainForm::CopyDataToClipboardButtonClick);
    // It shows the rows recorded so far.
    m_resultsPanel.emplace(m_session, ui.TabItemData, ui.DataStringGrid,
                           m_settings.numberOfMeasurements(), m_decimalSeparator);
    m_experimentPage->applyLayout(); // the table's height
    showContents(ui.TabItemData);
    return *m_resultsPanel;
}

OptionsPage &TMainForm::optionsPage() {
    if (!m_optionsPage) {
        ui.buildOptionsPage();
        m_optionsPage.emplace(ui, m_settings, m_session,
                              [this](const QString &text) { showMessage(text); });
        showContents(ui.TabItemOptions);
    }
    return *m_optionsPage;
}

void TMainForm::buildAboutPage() {
    if (ui.AboutMemo)
        return;
    ui.buildAboutPage();
    ui.AboutMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ui.AboutMemo->setPlainText(aboutLines(productVersion(), m_settingsFile->path(),
                                          m_settingsFile->problem(),
                                          m_settingsFile->resultsFolderProblem())
                                   .join(QLatin1Char('\n')));
    // No folder for a check's rows and report while the one set may not be used.
    m_timingCheckPanel.emplace(
        ui, systemScheduling(),
        [this] {
            return m_session.resultsFolderUse().ok() ? m_session.resultsFolder() : QString();
        },
        [this] { return m_settings.values().stimulus_color; });
    showContents(ui.TabItemAbout);
}

// Controls made on a page that is on the screen already stay hidden until shown: those not
// hidden on purpose are shown with it, as when a page is shown after its controls are made.
void TMainForm::showContents(QWidget *page) {
    for (QWidget *control : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!control->testAttribute(Qt::WA_WState_ExplicitShowHide))
            control->show();
}

// A results folder the settings name is tried once the window shows, and one that cannot be
// written is told as soon as the disk answers; the default (an empty setting) is tried at the
// series' first row.
void TMainForm::tryResultsFolderSetting() {
    if (!m_startFolderToTry.isEmpty())
        m_session.checkResultsFolder();
}

// The disk may answer in the middle of a series: a message box then would take the subject's
// next press. It waits until the Experiment page is left; the Data page says it meanwhile.
void TMainForm::tellWhenNoTrialIsDisturbed(const QString &text) {
    if (ui.PageControl1->currentWidget() == ui.TabItemExperiment &&
        !m_session.series().measurements().isEmpty())
        m_heldMessage = text;
    else
        showMessage(text);
}

TMainForm::~TMainForm() = default;

SeriesMethods TMainForm::seriesMethods() const {
    SeriesMethods methods = m_experimentPage->seriesMethods();
    methods.schedulingLevel = m_schedulingBoost.lowestLevel();
    const QScreen *shownOn = screen();
    methods.screenSizePx = shownOn->size();
    methods.devicePixelRatio = shownOn->devicePixelRatio();
    methods.refreshRateHz = shownOn->refreshRate();
    methods.displayServer = m_displayServer;
    methods.physicalSizeMm = shownOn->physicalSize();
    methods.timing = summarizeTiming(m_experimentPage->engine().timingRecord());
    return methods;
}

// In this order: the controls as designed; the stopwatches, the window's size (the page's
// layout reads it) and the trial's flags at rest; then the settings, before the pictures, since
// the circle is drawn in the stored colour; the first series last, which starts from all of it.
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
    // Only once the series before has taken its timing into its sidecar.
    m_experimentPage->engine().restartTimingRecord();
}

void TMainForm::settingsLoad() {
    m_settingsFile.emplace();
    // The pages and the series follow.
    m_settings.replace(m_settingsFile->load());
    m_session.setAutoSave(m_settings.values().auto_save_results);
    m_session.setResultsFolder(resultsFolderFor(m_settings.values().results_folder));
    if (const QString refused = m_settingsFile->resultsFolderProblem(); !refused.isEmpty())
        m_session.refuseResultsFolder(refused);
    m_startFolderToTry = m_settings.values().results_folder;
}

void TMainForm::settingsSave() {
    if (const Outcome saved = m_settingsFile->save(m_settings.values()); !saved.ok())
        showMessage(QStringLiteral("The settings could not be saved: %1.").arg(saved.reason()));
}

void TMainForm::GetScreenSize() {
    m_experimentPage->setFormSize(width(), height());
}

void TMainForm::FormShow() {
    GetScreenSize();
    // A Wayland client cannot place its window: there the compositor does (it maximises it).
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        const QRect screen = this->screen()->geometry();
        move(screen.x() + (screen.width() - width()) / 2,
             screen.y() + (screen.height() - height()) / 2);
    }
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
    // A row still waiting for its frame is recorded: it goes on first, to be saved or asked about.
    m_experimentPage->engine().releaseHeldRow();
    // Rows that could not be saved are in the table only: the user decides before they go.
    if (!dataPage().mayDiscardSeries(SeriesSession::Dropping::NewMeasurement))
        return;
    m_experimentPage->startNewSeries();
    startSeries();
    ui.PageControl1->setCurrentWidget(ui.TabItemExperiment);
}

void TMainForm::CopyDataToClipboardButtonClick() {
    const SeriesTableModel &rows = dataPage().rows();
    QGuiApplication::clipboard()->setText(
        clipboardText(int(rows.measurements().size()) + 1,
                      [&rows](int column, int row) { return rows.text(row - 1, column); }));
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
    // The window exists now: the pictures can follow it to another screen, and its frames be
    // asked for.
    m_experimentPage->followScreenOf(windowHandle());
    m_experimentPage->watchPresentation(windowHandle());
}

void TMainForm::resizeEvent(QResizeEvent *event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TMainForm::closeEvent(QCloseEvent *event) {
    m_experimentPage->engine().releaseHeldRow();
    // The Data page asks about rows not saved.
    if (!dataPage().mayDiscardSeries(SeriesSession::Dropping::Closing)) {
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
    m_schedulingBoost.raise(displayInputThreads());
}
