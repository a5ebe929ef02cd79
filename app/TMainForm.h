#pragma once

// The one window. It builds the controls (MainFormDesign), owns the state record, and hands
// every event to the class that owns the behaviour:
//
//   mouse press/release on a control of the Experiment page
//     -> eventFilter -> <Control>MouseDown/Up (forwarding) -> FormMouseDown/Up
//     -> TrialEngine -> TrialView calls back here: caption, circle, table row, arming.
//   Timer1 (20 ms, precise) -> Timer1Timer -> TrialEngine::timerTick -> circle shown at onset.
//
// Handlers keep the names of the design (FormCreate, FormResize, Timer1Timer, ...) and stay a
// few lines long; nothing here measures or decides.

#include "app/MainFormDesign.h"
#include "experiment/MouseButton.h"
#include "experiment/StateRecord.h"
#include "experiment/TimeText.h"
#include "experiment/TrialEngine.h"
#include "experiment/TrialView.h"
#include "results/ResultsPanel.h"
#include "results/ResultsTable.h"
#include "results/Series.h"

#include <QMainWindow>
#include <QPixmap>

#include <optional>

class QLabel;

class TMainForm : public QMainWindow, private TrialView {
    Q_OBJECT

public:
    explicit TMainForm(const Clock &clock = systemClock(),
                       const QString &decimalSeparator = systemDecimalSeparator());
    ~TMainForm() override;

    // The controls, for the program's own handlers and for tests.
    const MainFormDesign &controls() const { return ui; }
    StateRecord &state() { return m_state; }
    ResultsTable resultsTable() const;
    ResultsPanel *resultsPanel() { return &*m_resultsPanel; }

    // Window life cycle.
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormClose();
    void GetScreenSize();

    // Trial input: the only entry of mouse events into the engine.
    void FormMouseDown(QObject *Sender, MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y);
    void FormMouseUp(QObject *Sender, MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                     int Y);
    void Timer1Timer();

    // The Data page's commands.
    void ClearDataTableButtonClick();
    void CopyDataToClipboardButtonClick();

    // A new stimulus colour redraws the disc.
    void StimulurSLHColorPickerChange();

    // The controls covering the Experiment page forward their mouse events.
    using MouseHandler = void (TMainForm::*)(QObject *, MouseButton, Qt::KeyboardModifiers, int,
                                             int);
    void BackgroundBlackPanelMouseDown(QObject *Sender, MouseButton Button,
                                       Qt::KeyboardModifiers Shift, int X, int Y);
    void BackgroundBlackPanelMouseUp(QObject *Sender, MouseButton Button,
                                     Qt::KeyboardModifiers Shift, int X, int Y);
    void InstructionsLabelMouseDown(QObject *Sender, MouseButton Button,
                                    Qt::KeyboardModifiers Shift, int X, int Y);
    void InstructionsLabelMouseUp(QObject *Sender, MouseButton Button, Qt::KeyboardModifiers Shift,
                                  int X, int Y);
    void CircleImageMouseDown(QObject *Sender, MouseButton Button, Qt::KeyboardModifiers Shift,
                              int X, int Y);
    void CircleImageMouseUp(QObject *Sender, MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                            int Y);
    void FixationPointImageMouseDown(QObject *Sender, MouseButton Button,
                                     Qt::KeyboardModifiers Shift, int X, int Y);
    void FixationPointImageMouseUp(QObject *Sender, MouseButton Button, Qt::KeyboardModifiers Shift,
                                   int X, int Y);
    // The virtual mouse buttons: any physical button counts as theirs.
    void LeftButtonRoundImageMouseDown(QObject *Sender, MouseButton Button,
                                       Qt::KeyboardModifiers Shift, int X, int Y);
    void LeftButtonRoundImageMouseUp(QObject *Sender, MouseButton Button,
                                     Qt::KeyboardModifiers Shift, int X, int Y);
    void RightButtonRoundImageMouseDown(QObject *Sender, MouseButton Button,
                                        Qt::KeyboardModifiers Shift, int X, int Y);
    void RightButtonRoundImageMouseUp(QObject *Sender, MouseButton Button,
                                      Qt::KeyboardModifiers Shift, int X, int Y);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // TrialView
    bool isArmed() const override;
    void setArmed(bool armed) override;
    void setStimulusVisible(bool visible) override;
    void setInstructions(const QString &text) override;
    void repaintInstructions() override;
    void processPendingEvents() override;
    void writeResultRow(const RecordedMeasurement &row) override;
    bool autoViewDataTable() const override;
    void showDataPage() override;

    // A simple modal message with an OK button.
    void showMessage(const QString &text);
    // The settings file: read at creation, written back at close.
    void settingsLoad();
    void settingsSave();
    void drawImages();
    // The layout of the Experiment page and the results table, without processing events.
    void applyLayout();
    void holdVirtualButton(QLabel *button, QPoint centre);
    void releaseVirtualButton(QLabel *button);

    struct Forwarding {
        QObject *control;
        MouseHandler down;
        MouseHandler up;
    };

    MainFormDesign ui;
    StateRecord m_state;
    TrialEngine m_engine;
    std::vector<Forwarding> m_forwarding;
    // The measurements of the series, kept once; the Data page shows them. The page goes
    // before the series and the widgets it uses (its recorder writing any rows still pending);
    // made once the widgets are built.
    Series m_series;
    std::optional<ResultsPanel> m_resultsPanel;
    // The virtual button pictures, converted once so a press only swaps them.
    QPixmap m_restButtonPixmap;
    QPixmap m_heldButtonPixmap;
    // Why the settings could not be read at start (then they are never written); empty when
    // they were read or there was no file yet.
    QString m_settingsProblem;
};
