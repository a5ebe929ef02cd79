// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/MouseButton.h"

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <vector>

class QLabel;
class QWindow;
struct MainFormDesign;
struct StateRecord;

// What the Experiment page shows and how its controls take the mouse: the pictures, drawn at the
// pixel ratio of the window's screen and given to the controls; their places for the window's
// size (computeLayout); the virtual buttons held and released; and the mouse events of the
// controls covering the page, handed unchanged to the window's handlers, which give them to the
// trial engine. Nothing here measures or decides anything about a trial.
class ExperimentPage : public QObject {
    Q_OBJECT

public:
    using MouseHandler = std::function<void(QObject *Sender, MouseButton Button,
                                            Qt::KeyboardModifiers Shift, int X, int Y)>;

    ExperimentPage(const MainFormDesign &controls, StateRecord &state);

    // Presses (the second press of a double click is one too) and releases on control go to down
    // and up, and stop there: the panel beneath never sees them a second time.
    void forwardMouse(QObject *control, MouseHandler down, MouseHandler up);

    // Draws the pictures into the state record and gives them to their controls, the virtual
    // buttons at rest.
    void drawImages();
    // The disc's colour; from drawImages on, a new one is drawn at once, on a cleared bitmap
    // (nothing after releaseImages).
    void setStimulusColour(const QColor &colour);
    QColor stimulusColour() const { return m_stimulusColour; }
    // Lets go of the pictures in the state record (at close).
    void releaseImages();
    // From now on the pictures are drawn anew whenever window moves to a screen of another
    // pixel ratio, so they stay sharp there.
    void followScreenOf(QWindow *window);

    // Places the pictures for the window's client size kept in the state record, and caches the
    // virtual buttons' centres; the results table's height comes from the same rule. Processes
    // no events.
    void applyLayout();
    // Enlarges a virtual button about its cached centre.
    void holdVirtualButton(QLabel *button);
    // Back to its size at rest, where the layout puts it.
    void releaseVirtualButton(QLabel *button);
    // Both at once, with one layout pass ("Start new measurement").
    void releaseVirtualButtons();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Forwarding {
        QObject *control;
        MouseHandler down;
        MouseHandler up;
    };

    qreal pixelRatio() const;
    // The pictures at ratio, in the state record and as the buttons' pixmaps.
    void drawPictures(qreal ratio);
    void redrawForScreen();
    // The button's size and picture at rest, not yet placed.
    void putAtRest(QLabel *button);

    const MainFormDesign &ui;
    StateRecord &m_state;
    std::vector<Forwarding> m_forwarding;
    // The virtual button pictures, converted once so a press only swaps them.
    QPixmap m_restButtonPixmap;
    QPixmap m_heldButtonPixmap;
    QPointer<QWindow> m_followedWindow;
    QColor m_stimulusColour;
};
