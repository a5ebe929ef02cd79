// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/PaintCheckWindow.h"

#include "app/FirstPaint.h"
#include "app/WindowPresentation.h"
#include "experiment/StimulusImages.h"

#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <QWindow>

PaintCheckWindow::PaintCheckWindow(QScreen *screen, const Clock &clock, const QColor &circleColour)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_clock(clock), m_circle(new QLabel(this)) {
    setObjectName(QStringLiteral("PaintCheckWindow"));
    setWindowTitle(QStringLiteral("Quillon timing check"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    const QImage disc = stimulusDisc(circleColour, screen->devicePixelRatio());
    const QSize discSize = disc.deviceIndependentSize().toSize();
    resize(discSize * 2);
    m_circle->setPixmap(QPixmap::fromImage(disc));
    m_circle->resize(discSize);
    m_circle->move((width() - discSize.width()) / 2, (height() - discSize.height()) / 2);
    m_circle->hide();
    m_circle->installEventFilter(this);
    // In the middle of its screen where the system lets a program place its windows.
    setScreen(screen);
    move(screen->geometry().center() - rect().center());
    m_reportWait.setSingleShot(true);
    m_reportWait.setInterval(std::chrono::seconds(1));
    connect(&m_reportWait, &QTimer::timeout, this, &PaintCheckWindow::frameReportsDone);
}

// The presentation's thread ends before the window it watches.
PaintCheckWindow::~PaintCheckWindow() = default;

void PaintCheckWindow::whenShown(std::function<void()> ready) {
    afterFirstPaint(this, std::move(ready));
    show();
}

void PaintCheckWindow::showCircle(std::function<void(double ms)> painted) {
    m_painted = std::move(painted);
    m_shownAt = m_clock.now();
    m_circle->setVisible(true);
}

void PaintCheckWindow::hideCircle() {
    m_painted = nullptr;
    m_circle->setVisible(false);
}

bool PaintCheckWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == windowHandle() && event->type() == QEvent::UpdateRequest && m_framesLeft > 0)
        return frameRequested();
    // As on the Experiment page: the call queued at the circle's paint runs once that paint is
    // done and flushed.
    if (watched == m_circle && event->type() == QEvent::Paint && m_painted)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_painted)
                    return;
                const std::chrono::duration<double, std::milli> took = m_clock.now() - m_shownAt;
                std::function<void(double)> painted = std::move(m_painted);
                m_painted = nullptr;
                painted(took.count());
            },
            Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void PaintCheckWindow::measureFrames(int frames, std::function<void(std::vector<double>)> done) {
    m_frameTimes.clear();
    m_framesLeft = frames + 1;
    m_framesDone = std::move(done);
    windowHandle()->installEventFilter(this);
    windowHandle()->requestUpdate();
}

// Each update the window asks for is delivered when the display wants the next frame: painted and
// flushed at once, then the next one asked for.
bool PaintCheckWindow::frameRequested() {
    m_frameTimes.push_back(m_clock.now());
    if (--m_framesLeft > 0) {
        repaint();
        windowHandle()->requestUpdate();
        return true;
    }
    windowHandle()->removeEventFilter(this);
    std::vector<double> intervals;
    for (std::size_t i = 1; i < m_frameTimes.size(); ++i)
        intervals.push_back(
            std::chrono::duration<double, std::milli>(m_frameTimes[i] - m_frameTimes[i - 1])
                .count());
    QMetaObject::invokeMethod(
        this, [this, intervals] { m_framesDone(intervals); }, Qt::QueuedConnection);
    return true;
}

void PaintCheckWindow::measureFrameReports(std::chrono::nanoseconds lasting,
                                           std::function<void(FrameReports)> done) {
    m_reportsDone = std::move(done);
    m_reports = FrameReports();
    // Each report is handed to the window's thread through Qt's queue, as the Experiment page's
    // are: the thread only asks, it never waits.
    m_presentation =
        openFramePresentation(presentationTargetOf(windowHandle()), [this](const FrameReport &r) {
            QMetaObject::invokeMethod(
                this, [this, r] { frameReported(r); }, Qt::QueuedConnection);
        });
    m_reports.reported = m_presentation->reports();
    m_reports.source = m_presentation->source();
    if (!m_reports.reported) {
        QMetaObject::invokeMethod(this, &PaintCheckWindow::frameReportsDone, Qt::QueuedConnection);
        return;
    }
    m_reportsUntil = m_clock.now() + lasting;
    askForFrameReport();
}

// As a trial asks for the circle's frame: the window's picture flushed, then the next frame.
void PaintCheckWindow::askForFrameReport() {
    m_presentation->drawingBegins();
    repaint();
    ++m_reportAsked;
    if (!m_presentation->askForNextFrame(m_reportAsked)) {
        frameReportsDone();
        return;
    }
    m_reportWait.start();
}

void PaintCheckWindow::frameReported(const FrameReport &report) {
    if (!m_presentation || report.request != m_reportAsked)
        return; // after the asking ended
    m_reports.reports.push_back(report);
    if (m_clock.now() < m_reportsUntil)
        askForFrameReport();
    else
        frameReportsDone();
}

void PaintCheckWindow::frameReportsDone() {
    m_reportWait.stop();
    m_presentation.reset();
    if (std::function<void(FrameReports)> done = std::move(m_reportsDone)) {
        m_reportsDone = nullptr;
        done(std::move(m_reports));
    }
}
