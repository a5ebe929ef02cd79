// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/ExperimentPage.h"

#include "app/Layout.h"
#include "app/MainFormDesign.h"
#include "app/WindowPresentation.h"
#include "experiment/InstructionTexts.h"
#include "experiment/StimulusImages.h"
#include "platform/PreciseTimerSchedule.h"
#include "settings/CurrentSettings.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTableView>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <utility>

namespace {

// Buttons beyond the five the engine knows stay Other, which it ignores.
MouseButton toMouseButton(Qt::MouseButton button) {
    // Qt's BackButton and ForwardButton are other names for XButton1 and XButton2, the side
    // buttons, hence Extra1 and Extra2.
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

// The engine is given this page as its view while the page is still being constructed. m_page and
// m_stimulusColour are declared before m_engine and so exist by then; m_presentation comes after
// it and does not. The controls and the settings are kept by reference and must outlive the page.
ExperimentPage::ExperimentPage(const MainFormDesign &controls, const CurrentSettings &settings,
                               const Clock &clock, const QString &decimalSeparator)
    : ui(controls), m_settings(settings), m_engine(settings, *this, clock, decimalSeparator) {
    using Handler =
        void (ExperimentPage::*)(QObject *, MouseButton, Qt::KeyboardModifiers, int, int);
    // The four plain controls pass the physical button on unchanged, while the two virtual
    // buttons' handlers put Left or Right in its place. That is why each control has its own pair
    // of handlers.
    const struct {
        QObject *control;
        Handler down;
        Handler up;
    } forwarded[] = {
        {ui.BackgroundBlackPanel, &ExperimentPage::BackgroundBlackPanelMouseDown,
         &ExperimentPage::BackgroundBlackPanelMouseUp},
        {ui.InstructionsLabel, &ExperimentPage::InstructionsLabelMouseDown,
         &ExperimentPage::InstructionsLabelMouseUp},
        {ui.LeftButtonRoundImage, &ExperimentPage::LeftButtonRoundImageMouseDown,
         &ExperimentPage::LeftButtonRoundImageMouseUp},
        {ui.RightButtonRoundImage, &ExperimentPage::RightButtonRoundImageMouseDown,
         &ExperimentPage::RightButtonRoundImageMouseUp},
        {ui.CircleImage, &ExperimentPage::CircleImageMouseDown,
         &ExperimentPage::CircleImageMouseUp},
        {ui.FixationPointImage, &ExperimentPage::FixationPointImageMouseDown,
         &ExperimentPage::FixationPointImageMouseUp},
    };
    // Binding this leaves a callable with the five arguments of MouseHandler. The raw pointer
    // cannot outlive the page, because the callables are kept in the page's own m_forwarding.
    for (const auto &[control, down, up] : forwarded)
        forwardMouse(control, std::bind_front(down, this), std::bind_front(up, this));
    connect(ui.Timer1, &QTimer::timeout, this, &ExperimentPage::Timer1Timer);
    // Armed from the start: restarted here, its ticks are timed from a start the engine knows.
    if (ui.Timer1->isActive())
        startTimer1();
    // No picture has been drawn at this point, so the colour is only stored here, ready for
    // drawImages.
    followSettings();
}

// Each setting is applied once from its current value and then connected to its change signal,
// since the signal alone would leave the starting state unset. The connections end with their
// receivers: the label and the fixation point for their own visibility, the page for the rest.
void ExperimentPage::followSettings() {
    const CurrentSettings &settings = m_settings;
    const Settings &now = settings.values();
    ui.InstructionsLabel->setVisible(now.show_instructions);
    connect(&settings, &CurrentSettings::showInstructionsChanged, ui.InstructionsLabel,
            &QWidget::setVisible);
    ui.FixationPointImage->setVisible(now.show_fixation_point);
    connect(&settings, &CurrentSettings::showFixationPointChanged, ui.FixationPointImage,
            &QWidget::setVisible);
    showVirtualButtons(now.show_virtual_mouse_buttons);
    connect(&settings, &CurrentSettings::showVirtualMouseButtonsChanged, this,
            &ExperimentPage::showVirtualButtons);
    setStimulusColour(now.stimulus_color);
    connect(&settings, &CurrentSettings::stimulusColorChanged, this,
            &ExperimentPage::setStimulusColour);
}

// Only visibility changes. applyLayout places the buttons whether they are shown or not, so a
// button that was hidden during a resize reappears in the right place.
void ExperimentPage::showVirtualButtons(bool shown) {
    ui.RightButtonRoundImage->setVisible(shown);
    ui.LeftButtonRoundImage->setVisible(shown);
}

// Only stores the size: nothing moves until applyLayout is called.
void ExperimentPage::setFormSize(int width, int height) {
    m_page.main_form_width = width;
    m_page.main_form_height = height;
}

// If a control is registered twice, its first pair stays in effect, because eventFilter stops at
// the first match. The control pointer is used there only for comparison.
void ExperimentPage::forwardMouse(QObject *control, MouseHandler down, MouseHandler up) {
    m_forwarding.push_back({control, std::move(down), std::move(up)});
    control->installEventFilter(this);
}

// Mouse presses and releases on a registered control are consumed here; everything else goes on to
// the control. A quick double click arrives as press, release, double click, release, and so gives
// the handlers two presses and two releases.
bool ExperimentPage::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    // The second press of a double click arrives as a double-click event: it is a press.
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    if (!press && type != QEvent::MouseButtonRelease) {
        // The circle's first paint after an onset: the event posted here runs once the paint is
        // done and flushed to the display, ahead of other posted events, so that the frame asked
        // for then is the first after the paint. A compositor takes the paint with the commit
        // of its flush: the presentation is told before, to ask for that commit's frame.
        if (type == QEvent::Paint && watched == ui.CircleImage && m_engine.takePaintAwaited()) {
            // Without a presentation the event below is still posted, so the engine learns of the
            // paint either way.
            if (m_presentation)
                m_presentation->drawingBegins();
            QCoreApplication::postEvent(this, new QEvent(circlePaintedEvent()),
                                        Qt::HighEventPriority);
        }
        // The base class returns false, so the control goes on to handle the event itself; the
        // circle's paint really takes place after this.
        return QObject::eventFilter(watched, event);
    }
    for (const Forwarding &forwarding : m_forwarding) {
        if (forwarding.control != watched)
            continue;
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The position is relative to the watched control, not to the page, and is rounded to
        // whole pixels: 10.6 becomes 11.
        const QPoint at = mouse->position().toPoint();
        (press ? forwarding.down : forwarding.up)(watched, toMouseButton(mouse->button()),
                                                  mouse->modifiers(), at.x(), at.y());
        // Handled here; the panel beneath must not see it a second time.
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// The type is registered once, on the first call, and then kept. Registering on every call would
// give a new number each time, and customEvent would not recognise the event that was posted.
QEvent::Type ExperimentPage::circlePaintedEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Second half of the paint path begun in eventFilter. If the page is destroyed first, Qt discards
// the posted event with it.
void ExperimentPage::customEvent(QEvent *event) {
    if (event->type() == circlePaintedEvent())
        m_engine.circlePainted();
}

qreal ExperimentPage::pixelRatio() const {
    // The ratio of the screen the window is on; before the window exists, the screens' largest.
    return ui.BackgroundBlackPanel->devicePixelRatio();
}

// Sizes are passed in logical pixels and the ratio separately. With the default ratio of 1.3, a
// button of 66 x 120 at rest is 86 x 156 when held: 85.8 rounded up, and 156. The button controls
// are left alone here, because only the caller knows whether each is held or at rest.
void ExperimentPage::drawPictures(qreal ratio) {
    ExperimentPageState &s = m_page;
    s.circlebitmap = stimulusDisc(m_stimulusColour, ratio);
    s.fixationpointbitmap = fixationPoint(ratio);
    s.virtualmousebuttonroundbitmap = virtualButton(s.button_width, s.button_height, ratio);
    s.increasedvirtualmousebuttonroundbitmap =
        virtualButton(s.increased_button_width, s.increased_button_height, ratio);
    m_restButtonPixmap = QPixmap::fromImage(s.virtualmousebuttonroundbitmap);
    m_heldButtonPixmap = QPixmap::fromImage(s.increasedvirtualmousebuttonroundbitmap);
    ui.CircleImage->setPixmap(QPixmap::fromImage(s.circlebitmap));
    ui.FixationPointImage->setPixmap(QPixmap::fromImage(s.fixationpointbitmap));
}

// The pictures must be drawn first, since putAtRest hands out the pixmap made there. The sizes set
// here are what applyLayout reads, so a layout pass has to follow before the controls are in their
// places.
void ExperimentPage::drawImages() {
    drawPictures(pixelRatio());
    // Controls take the pictures' logical sizes: at any scaling they cover the same part of the
    // page.
    ui.CircleImage->resize(stimulusDiscSize, stimulusDiscSize);
    ui.FixationPointImage->resize(fixationPointSize, fixationPointSize);
    for (QLabel *button : {ui.RightButtonRoundImage, ui.LeftButtonRoundImage})
        putAtRest(button);
}

// The colour is stored before the check for a drawn picture, so one set early is used by the first
// drawImages.
void ExperimentPage::setStimulusColour(const QColor &colour) {
    m_stimulusColour = colour;
    ExperimentPageState &s = m_page;
    if (s.circlebitmap.isNull())
        return; // not drawn yet, or already released at close
    redrawStimulusDisc(s.circlebitmap, m_stimulusColour);
    // The label holds its own pixmap and does not follow changes to the image, so it has to be
    // given a new one.
    ui.CircleImage->setPixmap(QPixmap::fromImage(s.circlebitmap));
}

// A null circlebitmap is also the mark by which setStimulusColour and redrawForScreen know to draw
// nothing. The controls keep the pixmaps they were given.
void ExperimentPage::releaseImages() {
    ExperimentPageState &s = m_page;
    s.circlebitmap = QImage();
    s.fixationpointbitmap = QImage();
    s.virtualmousebuttonroundbitmap = QImage();
    s.increasedvirtualmousebuttonroundbitmap = QImage();
}

// A repeated call with the same window returns early, as a second connection would redraw twice
// per screen change. The QPointer clears itself when the window is destroyed, so a later window is
// never mistaken for the old one.
void ExperimentPage::followScreenOf(QWindow *window) {
    if (!window || window == m_followedWindow)
        return;
    m_followedWindow = window;
    connect(window, &QWindow::screenChanged, this, &ExperimentPage::redrawForScreen);
}

void ExperimentPage::watchPresentation(QWindow *window) {
    // The first window given is kept for the page's life; later calls do nothing.
    if (m_presentation || !window)
        return;
    // Each report is handed to the engine on the window's thread; one that comes after the page
    // is gone is dropped with the queued call.
    m_presentation =
        openFramePresentation(presentationTargetOf(window), [this](const FrameReport &report) {
            // The report is captured by value because the queued call runs after this callback has
            // returned.
            QMetaObject::invokeMethod(
                this,
                [this, report] {
                    m_engine.framePresented({.request = report.request,
                                             .frame = report.frame,
                                             .at = report.at,
                                             .onSteadyClock = true,
                                             .shown = report.shown,
                                             .firstKnown = report.firstKnown});
                },
                Qt::QueuedConnection);
        });
}

// A move between screens of equal ratio changes nothing. From ratio 1 to 2, the pictures are drawn
// again with more device pixels, while the controls keep their logical sizes and places, so no
// layout pass is needed.
void ExperimentPage::redrawForScreen() {
    const ExperimentPageState &s = m_page;
    const qreal ratio = pixelRatio();
    if (s.circlebitmap.isNull() || s.circlebitmap.devicePixelRatio() == ratio)
        return; // released at close, or sharp already
    drawPictures(ratio);
    // A button held at this moment stays held: only its picture changes.
    for (QLabel *button : {ui.RightButtonRoundImage, ui.LeftButtonRoundImage}) {
        // There is no separate flag for a held button: any size other than the one at rest means
        // held. This works as long as the buttons are resized only through putAtRest and
        // holdVirtualButton.
        const bool held = button->size() != QSize(s.button_width, s.button_height);
        button->setPixmap(held ? m_heldButtonPixmap : m_restButtonPixmap);
    }
}

// The layout starts from the controls' present sizes, so they must be set before this is called. A
// button that is held during the call is placed, and its centre cached, at its enlarged size.
void ExperimentPage::applyLayout() {
    ExperimentPageState &s = m_page;
    LayoutInput in;
    in.windowWidth = s.main_form_width;
    in.windowHeight = s.main_form_height;
    in.fixationPoint = ui.FixationPointImage->size();
    in.circle = ui.CircleImage->size();
    in.leftButton = ui.LeftButtonRoundImage->size();
    in.rightButton = ui.RightButtonRoundImage->size();
    // The Data page's table follows the same rule; it may not be built yet.
    in.gridTop = ui.DataStringGrid ? ui.DataStringGrid->y() : 0;
    const LayoutResult out = computeLayout(in);

    ui.FixationPointImage->move(out.fixationPoint);
    ui.CircleImage->move(out.circle);
    ui.LeftButtonRoundImage->move(out.leftButton);
    ui.RightButtonRoundImage->move(out.rightButton);
    // holdVirtualButton relies on these centres. Until the first layout pass they are 0, and a
    // button held then would be enlarged about the panel's corner.
    s.left_button_rectangle_center_x = out.leftButtonCenter.x();
    s.left_button_rectangle_center_y = out.leftButtonCenter.y();
    s.right_button_rectangle_center_x = out.rightButtonCenter.x();
    s.right_button_rectangle_center_y = out.rightButtonCenter.y();
    // The table keeps its width. A negative height, as a very low window could give, becomes 0.
    if (ui.DataStringGrid)
        ui.DataStringGrid->resize(ui.DataStringGrid->width(), qMax(0, out.gridHeight));
}

// The button grows evenly about its centre, reaching about 43 pixels to each side instead of 33,
// and 78 up and down instead of 60. Any button other than the left one is taken to be the right.
void ExperimentPage::holdVirtualButton(QLabel *button) {
    const ExperimentPageState &s = m_page;
    const QPoint centre =
        button == ui.LeftButtonRoundImage
            ? QPoint(s.left_button_rectangle_center_x, s.left_button_rectangle_center_y)
            : QPoint(s.right_button_rectangle_center_x, s.right_button_rectangle_center_y);
    button->setGeometry(
        rectCentredOn(centre, {s.increased_button_width, s.increased_button_height}));
    button->setPixmap(m_heldButtonPixmap);
}

void ExperimentPage::releaseVirtualButton(QLabel *button) {
    // The size has to be restored before the layout pass, which reads it to find the place.
    putAtRest(button);
    // Back to where the layout puts a button at rest, even when the window was resized while it
    // was held (its cached centre is then the enlarged button's).
    applyLayout();
}

// Both buttons are resized before the single layout pass, so neither is placed by its enlarged
// size. A button already at rest is unaffected.
void ExperimentPage::releaseVirtualButtons() {
    putAtRest(ui.LeftButtonRoundImage);
    putAtRest(ui.RightButtonRoundImage);
    applyLayout();
}

// A button still enlarged when the new series starts goes back to rest now, without waiting for
// its release. When that release comes, putting the button at rest again changes nothing.
void ExperimentPage::startNewSeries() {
    m_engine.startNewSeries();
    releaseVirtualButtons();
}

// Resizing keeps the top left corner, so a held button shrinks by 20 x 36 towards it and ends up
// about 10 pixels left of and 18 above its proper place. The caller must run applyLayout
// afterwards.
void ExperimentPage::putAtRest(QLabel *button) {
    const ExperimentPageState &s = m_page;
    button->resize(s.button_width, s.button_height);
    button->setPixmap(m_restButtonPixmap);
}

// Only the button reaches the engine. Sender, modifiers and position are dropped, so it makes no
// difference where on the page the press falls.
void ExperimentPage::FormMouseDown(QObject *, MouseButton Button, Qt::KeyboardModifiers, int, int) {
    m_engine.mouseDown(Button);
}

void ExperimentPage::FormMouseUp(QObject *, MouseButton Button, Qt::KeyboardModifiers, int, int) {
    m_engine.mouseUp(Button);
}

void ExperimentPage::Timer1Timer() {
    m_engine.timerTick();
}

// This handler and those of the label, the circle and the fixation point differ only in name: they
// pass the physical button on, so a picture lying over the panel does not swallow a response.
void ExperimentPage::BackgroundBlackPanelMouseDown(QObject *Sender, MouseButton Button,
                                                   Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseDown(Sender, Button, Shift, X, Y);
}

void ExperimentPage::BackgroundBlackPanelMouseUp(QObject *Sender, MouseButton Button,
                                                 Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseUp(Sender, Button, Shift, X, Y);
}

void ExperimentPage::InstructionsLabelMouseDown(QObject *Sender, MouseButton Button,
                                                Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseDown(Sender, Button, Shift, X, Y);
}

void ExperimentPage::InstructionsLabelMouseUp(QObject *Sender, MouseButton Button,
                                              Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseUp(Sender, Button, Shift, X, Y);
}

void ExperimentPage::CircleImageMouseDown(QObject *Sender, MouseButton Button,
                                          Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseDown(Sender, Button, Shift, X, Y);
}

void ExperimentPage::CircleImageMouseUp(QObject *Sender, MouseButton Button,
                                        Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseUp(Sender, Button, Shift, X, Y);
}

void ExperimentPage::FixationPointImageMouseDown(QObject *Sender, MouseButton Button,
                                                 Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseDown(Sender, Button, Shift, X, Y);
}

void ExperimentPage::FixationPointImageMouseUp(QObject *Sender, MouseButton Button,
                                               Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseUp(Sender, Button, Shift, X, Y);
}

// The virtual buttons answer after the engine has handled the event: nothing stands between the
// subject's action and the stopwatches.
void ExperimentPage::LeftButtonRoundImageMouseDown(QObject *Sender, MouseButton,
                                                   Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseDown(Sender, MouseButton::Left, Shift, X, Y);
    holdVirtualButton(ui.LeftButtonRoundImage);
}

void ExperimentPage::LeftButtonRoundImageMouseUp(QObject *Sender, MouseButton,
                                                 Qt::KeyboardModifiers Shift, int X, int Y) {
    // Qt sends the release to the control that took the press, even when the pointer has left it
    // by then. The engine therefore gets a Left release to match the Left press.
    FormMouseUp(Sender, MouseButton::Left, Shift, X, Y);
    releaseVirtualButton(ui.LeftButtonRoundImage);
}

void ExperimentPage::RightButtonRoundImageMouseDown(QObject *Sender, MouseButton,
                                                    Qt::KeyboardModifiers Shift, int X, int Y) {
    // Whatever physical button was used, the engine is told Right: a left click on this picture
    // counts as the right button.
    FormMouseDown(Sender, MouseButton::Right, Shift, X, Y);
    holdVirtualButton(ui.RightButtonRoundImage);
}

void ExperimentPage::RightButtonRoundImageMouseUp(QObject *Sender, MouseButton,
                                                  Qt::KeyboardModifiers Shift, int X, int Y) {
    FormMouseUp(Sender, MouseButton::Right, Shift, X, Y);
    releaseVirtualButton(ui.RightButtonRoundImage);
}

// Takes a snapshot of the settings and the page as they are at the time of the call; later changes
// do not reach the returned value.
SeriesMethods ExperimentPage::seriesMethods() const {
    const Settings &now = m_settings.values();
    QString instructions;
    if (now.show_instructions) {
        // As the subject reads them: the label's line breaks, not its trailing blanks.
        QStringList lines = InstructionTexts::newSeries().split(QStringLiteral("\r\n"));
        for (QString &line : lines)
            line = line.trimmed();
        // The text's CRLF line breaks become plain LF here. With the instructions hidden, the
        // string stays empty.
        instructions = lines.join(QLatin1Char('\n'));
    }
    SeriesMethods methods;
    methods.instructions = instructions;
    methods.minimumDelayMs = m_settings.delayForStimulusShowupStart();
    methods.maximumDelayMs = m_settings.delayForStimulusShowupEnd();
    methods.numberOfMeasurements = m_settings.numberOfMeasurements();
    // QColor::name gives the colour as #rrggbb, without its alpha.
    methods.stimulusColour = m_stimulusColour.name();
    // The control's size is in logical pixels, so it is the same at any screen scaling.
    methods.stimulusSizePx = ui.CircleImage->size();
    methods.fixationPoint = now.show_fixation_point;
    methods.virtualButtons = now.show_virtual_mouse_buttons;
    methods.timerPeriodMs = ui.Timer1->interval();
    // Before watchPresentation has succeeded there is nothing to ask, so only the reason is filled
    // in and the other frame fields keep their defaults.
    if (m_presentation) {
        methods.framesReported = m_presentation->reports();
        methods.framePresentation = m_presentation->source();
        methods.frameClock = m_presentation->clock();
        methods.frameFlags = m_presentation->frameFlags();
    } else {
        methods.framePresentation = QStringLiteral("the window was not shown yet");
    }
    return methods;
}

// The engine reads the clock before the timer does: should the thread be held up in between, the
// ticks count as that much later, never as early.
void ExperimentPage::startTimer1() {
    m_engine.timerStarted(std::chrono::milliseconds(ui.Timer1->interval()), &preciseTimerNextDue);
    // Starting a timer that is already running restarts it, so the first tick comes a full
    // interval after this call.
    ui.Timer1->start();
}

bool ExperimentPage::isArmed() const {
    return ui.Timer1->isActive();
}

// The timer is switched before the signal goes out, so a slot that calls isArmed sees the new
// state. The signal is sent on every call, even when the state stays the same.
void ExperimentPage::setArmed(bool armed) {
    if (armed)
        startTimer1();
    else
        ui.Timer1->stop();
    Q_EMIT armedChanged();
}

// Showing the circle only schedules its paint. The paint itself comes later through eventFilter,
// which reports it to the engine.
void ExperimentPage::setStimulusVisible(bool visible) {
    ui.CircleImage->setVisible(visible);
}

// The label is fitted to its new text, since its size does not follow the text by itself; its top
// left corner stays where it is.
void ExperimentPage::setInstructions(const QString &text) {
    ui.InstructionsLabel->setText(text);
    ui.InstructionsLabel->adjustSize();
}

// Unlike update, repaint draws before it returns, without waiting for the event loop.
void ExperimentPage::repaintInstructions() {
    ui.InstructionsLabel->repaint();
}

// Mouse events, timer ticks and queued frame reports may be delivered during this call and enter
// the engine again before it returns. The engine's state must be ready for that whenever it calls
// this.
void ExperimentPage::processPendingEvents() {
    QCoreApplication::processEvents();
}

void ExperimentPage::writeResultRow(const RecordedMeasurement &row) {
    Q_EMIT measurementWritten(row);
}

// False means that no report will come for this request, whether because there is no presentation
// or because it declined. The request number comes back in the report, which lets the engine match
// the two.
bool ExperimentPage::askForPresentation(std::uint32_t request) {
    return m_presentation && m_presentation->askForNextFrame(request);
}

void ExperimentPage::awaitPresentation(std::uint32_t request) {
    // The timer is not cancelled when a report arrives in time, so the engine is called in either
    // case and gets the request number to tell which wait has ended. With the page as context, the
    // call is dropped if the page is destroyed first.
    QTimer::singleShot(presentationWaitBound, this,
                       [this, request] { m_engine.presentationWaitOver(request); });
}

void ExperimentPage::seriesCompleted() {
    Q_EMIT seriesFinished();
}

// Read from the settings at each call, so a change made during a series counts from the next time
// the engine asks.
bool ExperimentPage::autoViewDataTable() const {
    return m_settings.values().auto_view_data_table;
}

void ExperimentPage::showDataPage() {
    Q_EMIT dataPageWanted();
}
