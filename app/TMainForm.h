// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

// The one window. It builds the controls (MainFormDesign), owns the state record, composes the
// pages and switches them: ExperimentPage (the trial: it takes the mouse and Timer1, owns the
// TrialEngine), OptionsPage, ResultsPanel (the Data page). It wires the few signals between
// them: the Experiment page's measurements go into the SeriesSession, which keeps them on disk
// and which the results table, file line, summary and plot follow; its arming decides the
// scheduling boost.
//
// Handlers keep the names of the design (FormCreate, FormResize, ...) and stay a few lines long;
// nothing here measures or decides. The page controllers are members declared after the
// controls and the state they use: they go first when the window is destroyed.

#include "app/ExperimentPage.h"
#include "app/MainFormDesign.h"
#include "app/OptionsPage.h"
#include "app/ResultsPanel.h"
#include "app/ResultsTable.h"
#include "experiment/StateRecord.h"
#include "experiment/TimeText.h"
#include "platform/SchedulingBoost.h"
#include "results/SeriesSession.h"
#include "settings/CurrentSettings.h"
#include "settings/SettingsLocation.h"

#include <QMainWindow>

#include <optional>

class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    // When what the first page does not show (the Data, Options and About pages, the main menu)
    // is built: before the constructor returns (AllAtOnce), or once the first page is painted, so
    // the window shows sooner (FirstPageFirst). Another page shown, a row recorded or the window
    // closed before then builds them at once.
    enum class Startup { AllAtOnce, FirstPageFirst };

    explicit TMainForm(const Clock &clock = systemClock(),
                       const QString &decimalSeparator = systemDecimalSeparator(),
                       Startup startup = Startup::AllAtOnce);
    ~TMainForm() override;

    // The controls, for the program's own handlers and for tests.
    const MainFormDesign &controls() const { return ui; }
    StateRecord &state() { return m_state; }
    CurrentSettings &settings() { return m_settings; }
    // The settings file's full path; empty when its folder could not be made.
    QString settingsFile() const { return m_settingsLocation.file; }
    // How the series is measured, for its results' sidecar; its scheduling level is the lowest
    // held since the series started.
    SeriesMethods seriesMethods() const;
    ResultsTable resultsTable() const;
    ResultsPanel *resultsPanel() { return &*m_resultsPanel; }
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
    // What the first page does not show, once: the Data, Options and About pages' contents and
    // controllers, and the main menu.
    void buildBeyondFirstPage();
    void startSeries();

    MainFormDesign ui;
    StateRecord m_state;
    QString m_decimalSeparator;
    // Read at start, shown and changed by the pages, written back at close.
    CurrentSettings m_settings;
    SettingsLocation m_settingsLocation;
    // The pages' controllers, made once their controls are built.
    std::optional<ExperimentPage> m_experimentPage;
    // The series, its files and its writer; the Data page shows it and goes before it.
    SeriesSession m_session;
    std::optional<ResultsPanel> m_resultsPanel;
    // Last: it uses the Data page (the results folder) as well as the controls and the state.
    std::optional<OptionsPage> m_optionsPage;
    // Why the settings could not be read at start (then they are never written); empty when
    // they were read or there was no file yet.
    QString m_settingsProblem;

    // Raises the window's thread while a series is armed on the Experiment page of the painted,
    // open window; lowers it otherwise.
    void updateSchedulingBoost();
    bool m_painted = false; // start-up is over
    bool m_closed = false;
    // Last, so it goes first: the thread is back to normal before anything else is destroyed.
    SchedulingBoost m_schedulingBoost;
};
