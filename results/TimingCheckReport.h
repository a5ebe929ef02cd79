// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/CpuFrequencyPolicy.h"
#include "platform/FramePresentation.h"
#include "results/TimingSummary.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The frames a display system reported, asked for one after another: how regularly they came.
struct FrameReportTiming {
    int frames = 0;    // reported shown
    int discarded = 0; // reported never shown
    // Between frames reported one after the other by the display's own count; a frame the asker
    // missed leaves a gap that is not counted.
    int intervals = 0;
    double intervalMs = 0.0;     // their mean
    double sdMs = 0.0;           // their standard deviation
    double maxDeviationMs = 0.0; // the farthest of them from the mean, how far
};

// From the reports in the order they came.
FrameReportTiming frameReportTiming(const std::vector<FrameReport> &reports);

// What a check of this computer measured, without a subject, in the conditions a series has:
// the window's thread raised as a series raises it, the 20 ms timer, the circle's paint.
struct TimingCheckFigures {
    bool onWindows = false; // the advice differs

    // The smallest step the stopwatch was seen to move by, in µs.
    double clockStepUs = 0.0;
    // The 20 ms timer's ticks: how late each came after it was due.
    TimingSpread timerLatenessMs;
    // A call queued from another thread until the window's thread runs it: what input waits for
    // before the program reads the stopwatch.
    TimingSpread wakeUpMs;
    int lateWakeUps = 0; // of them, those that waited longer than soundWakeUpMaxMs

    struct Screen {
        QString name;
        double refreshRateHz = 0.0; // as the system reports it; 0 when it does not
        TimingSpread paintMs;       // the circle shown until painted and flushed
        // The interval between frames the display asked for, where the system paces paints by
        // the display (Wayland's frame callbacks); else the mean of those reported; else none.
        std::optional<double> frameIntervalMs;
        // Whether the display system reports here when it shows a frame; by what, or why not
        // (FramePresentation::source()); where it does, the frames asked for on this screen.
        bool framesReported = false;
        QString frameSource;
        FrameReportTiming frameReports;
    };
    std::vector<Screen> screens;

    // The level a series would obtain (SchedulingBoost::level() while raised).
    QString priority;
    CpuFrequencyPolicy cpu;
    QString sessionType; // as a series' records name it: "X11", "Wayland (sway)", ...

    QString resultsFolder;
    TimingSpread rowSyncMs; // one row written and synced there
    QString rowSyncProblem; // why rows could not be synced there; empty when they could
};

// One line of the report: a figure, whether it stands in the way of a study, what it means for
// one and what to do.
struct TimingCheckLine {
    enum class Status {
        Sound,  // nothing to do
        Note,   // the times hold; something could be better, or could not be seen
        Problem // times recorded here would be off by more than the README allows
    };
    Status status = Status::Sound;
    QString title;   // "20 ms timer"
    QString figures; // "late by median 0.05 · p95 0.3 · max 1.2 ms (200 ticks)"
    QString meaning; // what it means for a study, and what to do
};

// The rules. The limits of the timer and the paints are those a series' own evidence is judged
// by. Wake-ups are sound while none waits longer than 2 ms: on a computer in good order, idle or
// raised, none takes even one, and one that keeps input waiting that long does so for a few
// presses in a hundred, which a check of a few seconds sees as the one or two it catches.
std::vector<TimingCheckLine> judgeTimingCheck(const TimingCheckFigures &figures);

constexpr double soundClockStepUs = 1.0;    // the table's last digit
constexpr double usableClockStepUs = 500.0; // beyond it, milliseconds are not real
constexpr double soundWakeUpMaxMs = 2.0;
constexpr double slowRowSyncMs = 100.0;
// Beyond it, an interval between frames is irregular: the display, or its server, was held up.
constexpr double steadyFrameDeviationMs = 1.0;

// No line is a problem: exit status 0 of --check-timing.
bool timingCheckPassed(const std::vector<TimingCheckLine> &lines);

// The report as text: a heading (what was checked, when, on which version), the result, then
// each line as "[ok] title: figures" with its meaning indented below.
QString timingCheckText(const std::vector<TimingCheckLine> &lines, const QString &heading);
