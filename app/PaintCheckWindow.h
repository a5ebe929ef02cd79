// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/Clock.h"
#include "platform/FramePresentation.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QScreen;

// A small black window on one screen that shows the circle the way the Experiment page does (a
// label with the disc made visible at the onset) and times each showing until its paint is done
// and flushed to the display. Where the system paces paints by the display (Wayland), it also
// measures the interval between the frames the display asks for. Where the display system
// reports when it shows a frame, it asks for those reports frame after frame.
class PaintCheckWindow final : public QWidget {
    Q_OBJECT

public:
    PaintCheckWindow(QScreen *screen, const Clock &clock, const QColor &circleColour);
    ~PaintCheckWindow() override;

    struct FrameReports {
        bool reported = false;
        QString source; // FramePresentation::source(): by what, or why not
        std::vector<FrameReport> reports;
    };

    // Once the window is on the screen (its first paint flushed): ready to show the circle.
    void whenShown(std::function<void()> ready);
    // Shows the circle; painted is called with the time from showing to painted and flushed.
    void showCircle(std::function<void(double ms)> painted);
    void hideCircle();
    // Asks for frames back to back, frames + 1 paints, and calls done with the intervals.
    void measureFrames(int frames, std::function<void(std::vector<double> intervalsMs)> done);
    // Repaints and asks for the next frame's report, again at each report, for about lasting;
    // calls done with what came, ending early when a report does not come within a second.
    void measureFrameReports(std::chrono::nanoseconds lasting,
                             std::function<void(FrameReports)> done);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool frameRequested();
    void askForFrameReport();
    void frameReported(const FrameReport &report);
    void frameReportsDone();

    const Clock &m_clock;
    QLabel *m_circle;
    std::chrono::nanoseconds m_shownAt{0};
    std::function<void(double)> m_painted; // set while a showing waits for its paint
    int m_framesLeft = 0;
    std::vector<std::chrono::nanoseconds> m_frameTimes;
    std::function<void(std::vector<double>)> m_framesDone;

    std::unique_ptr<FramePresentation> m_presentation; // while reports are asked for
    FrameReports m_reports;
    std::uint32_t m_reportAsked = 0; // the request the next report answers
    std::chrono::nanoseconds m_reportsUntil{0};
    QTimer m_reportWait; // a report that does not come ends the asking
    std::function<void(FrameReports)> m_reportsDone;
};
