// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "app/ExperimentPageState.h"
#include "experiment/MouseButton.h"
#include "experiment/TrialEngine.h"
#include "experiment/TrialView.h"
#include "platform/FramePresentation.h"
#include "results/SeriesSidecar.h"

#include <QColor>
#include <QEvent>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class Clock;
class CurrentSettings;
class QLabel;
class QWindow;
struct MainFormDesign;

// The Experiment page and its trial: it owns the TrialEngine and is its TrialView. The pictures
// are drawn at the pixel ratio of the window's screen and given to the controls; their places
// follow the window's size (computeLayout); the virtual buttons are held and released.
//
//   mouse press/release on a control covering the page
//     -> the event filter -> <Control>MouseDown/Up -> FormMouseDown/Up -> TrialEngine
//        (the stopwatches are read first) -> caption, circle, arming here; the measurement
//        leaves as measurementWritten;
//     -> on a virtual button, only then the button is held or released.
//   Timer1 (20 ms, precise) -> Timer1Timer -> TrialEngine::timerTick -> circle shown at onset.
//
// What the page cannot do itself it asks of the window through its signals: keeping the
// measurement in the series, the series' end, showing the Data page, and a change of arming
// (the window raises the thread while armed). Nothing here decides anything about a trial.
class ExperimentPage : public QObject, private TrialView {
    Q_OBJECT

public:
    using MouseHandler = std::function<void(QObject *Sender, MouseButton Button,
                                            Qt::KeyboardModifiers Shift, int X, int Y)>;

    // Takes the mouse of the controls covering the page and Timer1's ticks; shows the settings
    // and follows them; the engine asks them for the trial's own.
    ExperimentPage(const MainFormDesign &controls, const CurrentSettings &settings,
                   const Clock &clock, const QString &decimalSeparator);

    // How the series is measured, as far as this page shows it: what the subject sees (the
    // instructions, the disc, the fixation point, the virtual buttons) and the trial's settings.
    SeriesMethods seriesMethods() const;

    // What the page draws and where.
    const ExperimentPageState &pageState() const { return m_page; }
    // The window's client size, which the layout follows.
    void setFormSize(int width, int height);

    // The trial, for the window's life cycle (creation, a new series, a page switch).
    TrialEngine &engine() { return m_engine; }
    const TrialEngine &engine() const { return m_engine; }
    // "Start new measurement": the engine armed for row 1, both virtual buttons at rest.
    void startNewSeries();

    // Timer1's enabled state: the engine's arming switch.
    bool isArmed() const override;
    void setInstructions(const QString &text) override;

    // Trial input: the only entry of mouse events into the engine.
    void FormMouseDown(QObject *Sender, MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y);
    void FormMouseUp(QObject *Sender, MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                     int Y);
    void Timer1Timer();

    // The controls covering the page hand their mouse events to the engine.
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

    // Presses (the second press of a double click is one too) and releases on control go to down
    // and up, and stop there: the panel beneath never sees them a second time.
    void forwardMouse(QObject *control, MouseHandler down, MouseHandler up);

    // Draws the pictures and gives them to their controls, the virtual buttons at rest.
    void drawImages();
    // The disc's colour; from drawImages on, a new one is drawn at once, on a cleared bitmap
    // (nothing after releaseImages).
    void setStimulusColour(const QColor &colour);
    QColor stimulusColour() const { return m_stimulusColour; }
    // Lets go of the pictures (at close).
    void releaseImages();
    // From now on the pictures are drawn anew whenever window moves to a screen of another
    // pixel ratio, so they stay sharp there.
    void followScreenOf(QWindow *window);
    // From now on each trial asks the display system when the frame that shows its circle was
    // shown in window, where the system tells (once the window exists: it connects to it).
    void watchPresentation(QWindow *window);

    // Places the pictures for the window's client size (setFormSize), and caches the virtual
    // buttons' centres; the results table's height comes from the same rule. Processes
    // no events.
    void applyLayout();
    // Enlarges a virtual button about its cached centre.
    void holdVirtualButton(QLabel *button);
    // Back to its size at rest, where the layout puts it.
    void releaseVirtualButton(QLabel *button);
    // Both at once, with one layout pass ("Start new measurement").
    void releaseVirtualButtons();

Q_SIGNALS:
    // A measurement left the engine (TrialView::writeResultRow): the window keeps it in the
    // series, which the table, the file, the summary and the plot follow.
    void measurementWritten(const RecordedMeasurement &row);
    // The measurement just written was the series' last.
    void seriesFinished();
    void dataPageWanted();
    void armedChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    // Posted at the circle's first paint: it is done and flushed when this is handled.
    static QEvent::Type circlePaintedEvent();
    void startTimer1();

    // TrialView
    void setArmed(bool armed) override;
    void setStimulusVisible(bool visible) override;
    void repaintInstructions() override;
    void processPendingEvents() override;
    void writeResultRow(const RecordedMeasurement &row) override;
    bool askForPresentation(std::uint32_t request) override;
    void awaitPresentation(std::uint32_t request) override;
    void seriesCompleted() override;
    bool autoViewDataTable() const override;
    void showDataPage() override;

    struct Forwarding {
        QObject *control;
        MouseHandler down;
        MouseHandler up;
    };

    void followSettings();
    void showVirtualButtons(bool shown);
    qreal pixelRatio() const;
    // The pictures at ratio, kept and as the buttons' pixmaps.
    void drawPictures(qreal ratio);
    void redrawForScreen();
    // The button's size and picture at rest, not yet placed.
    void putAtRest(QLabel *button);

    const MainFormDesign &ui;
    const CurrentSettings &m_settings;
    ExperimentPageState m_page;
    std::vector<Forwarding> m_forwarding;
    // The virtual button pictures, converted once so a press only swaps them.
    QPixmap m_restButtonPixmap;
    QPixmap m_heldButtonPixmap;
    QPointer<QWindow> m_followedWindow;
    QColor m_stimulusColour;
    TrialEngine m_engine;
    // After the engine: its thread, which hands reports to the engine, ends first.
    std::unique_ptr<FramePresentation> m_presentation;
};
