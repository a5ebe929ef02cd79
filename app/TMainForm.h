// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

// The one window. It builds the controls (MainFormDesign), owns the settings
// in force (CurrentSettings) and the series (SeriesSession), composes the pages and switches
// them: ExperimentPage (the trial: it takes the mouse and Timer1, owns the TrialEngine) at once,
// and OptionsPage, ResultsPanel (the Data page) and the About text when each is first shown. It
// wires the few signals between them:
//
//   mouse -> ExperimentPage -> TrialEngine -> measurementWritten -> SeriesSession::record
//         -> the writer's thread (the row on disk) and the Series (table, summary, plot)
//   settings file -> CurrentSettings -> the pages and the series follow its change signals
//   the Experiment page armed and in front -> the scheduling boost
//
// Handlers keep the names of the design (FormCreate, FormResize, ...) and stay a few lines long:
// the trial is the engine's, what becomes of a measurement the series session's, and the window
// only places, starts and closes. The page controllers are members declared after the
// controls and the state they use: they go first when the window is destroyed.

#include "app/ExperimentPage.h"
#include "app/MainFormDesign.h"
#include "app/OptionsPage.h"
#include "app/ResultsPanel.h"
#include "app/TimingCheckPanel.h"
#include "experiment/StateRecord.h"
#include "experiment/TimeText.h"
#include "platform/SchedulingBoost.h"
#include "results/SeriesSession.h"
#include "settings/CurrentSettings.h"
#include "settings/SettingsFile.h"

#include <QMainWindow>

#include <optional>

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    // Only the first page, the Experiment page, is built at once, so that the window shows
    // sooner; each other page is built when it is first shown (or first needed: the Data page's
    // question before unsaved rows go, a test that reads its table).
    explicit TMainForm(const Clock &clock = systemClock(),
                       const QString &decimalSeparator = systemDecimalSeparator());
    ~TMainForm() override;

    // The controls, for the program's own handlers and for tests.
    const MainFormDesign &controls() const { return ui; }
    StateRecord &state() { return m_experimentPage->engine().state(); }
    CurrentSettings &settings() { return m_settings; }
    // The settings file's full path; empty when its folder could not be made.
    QString settingsFile() const { return m_settingsFile->path(); }
    // How the series is measured, for its results' sidecar; its scheduling level is the lowest
    // held since the series started.
    SeriesMethods seriesMethods() const;
    ResultsPanel *resultsPanel() { return &dataPage(); }
    SeriesSession &seriesSession() { return m_session; }
    ExperimentPage *experimentPage() { return &*m_experimentPage; }

    // How the window's thread is scheduled now. While a series is armed on the Experiment page
    // in front of the shown window, it and the thread reading the display's input are raised as
    // far as the system permits: "real-time (FIFO 5)", "RealtimeKit (FIFO 5)", "RealtimeKit
    // (nice -10)" or "nice -10"; otherwise, or when nothing is permitted, "normal".
    QString schedulingLevel() const;

    // Window life cycle.
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormClose();
    void GetScreenSize();

    // Timer1's tick, as the Experiment page takes it.
    void Timer1Timer();

    // The Data page's commands.
    void ClearDataTableButtonClick();
    void CopyDataToClipboardButtonClick();

Q_SIGNALS:
    void schedulingLevelChanged(const QString &level);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // A simple modal message with an OK button.
    void showMessage(const QString &text);
    // The settings file: read at creation, written back at close.
    void settingsLoad();
    void settingsSave();
    // The other pages, each built once, when first shown or needed.
    ResultsPanel &dataPage();
    OptionsPage &optionsPage();
    void buildAboutPage();
    static void showContents(QWidget *page);
    void tryResultsFolderSetting();
    void tellWhenNoTrialIsDisturbed(const QString &text);
    void startSeries();

    MainFormDesign ui;
    QString m_decimalSeparator;
    // X11, Wayland with its compositor, or XWayland, for the series' records: found once, as it
    // stays for the program's life.
    const QString m_displayServer;
    // Read at start, shown and changed by the pages, written back at close.
    CurrentSettings m_settings;
    std::optional<SettingsFile> m_settingsFile; // found and loaded at creation
    // The results folder the settings name, to be tried once the window shows; empty when it is
    // the default or another has been chosen since.
    QString m_startFolderToTry;
    QString m_heldMessage; // told when the Experiment page is left
    // The pages' controllers, made once their controls are built.
    std::optional<ExperimentPage> m_experimentPage;
    // The series, its files and its writer; the Data page shows it and goes before it.
    SeriesSession m_session;
    std::optional<ResultsPanel> m_resultsPanel;
    std::optional<OptionsPage> m_optionsPage;
    std::optional<TimingCheckPanel> m_timingCheckPanel;

    // Raises the window's thread while a series is armed on the Experiment page of the painted,
    // open window; lowers it otherwise.
    void updateSchedulingBoost();
    bool m_painted = false; // start-up is over
    bool m_closed = false;
    // Last, so it goes first: the thread is back to normal before anything else is destroyed.
    SchedulingBoost m_schedulingBoost;
};
