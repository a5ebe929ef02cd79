// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "results/PresentationSummary.h"
#include "results/TimingSummary.h"

#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

// What a methods section needs of how a series was measured, as the window knows it when the
// series' first row is recorded.
struct SeriesMethods {
    QString instructions; // as shown to the participant, lines joined by "\n"; empty if hidden
    int minimumDelayMs = 0;
    int maximumDelayMs = 0;
    int numberOfMeasurements = 0;
    QString stimulusColour; // #rrggbb
    QSize stimulusSizePx;   // the circle, in logical pixels
    bool fixationPoint = false;
    bool virtualButtons = false;
    int timerPeriodMs = 0;
    QString schedulingLevel; // the priority the program's input thread ran at
    QSize screenSizePx;      // logical pixels
    double devicePixelRatio = 0.0;
    double refreshRateHz = 0.0;
    QString displayServer; // "X11", "Wayland (sway)", "XWayland (gnome-shell)", ...; may be empty
    QSizeF physicalSizeMm; // empty when the screen does not say
    // Whether the display system reports when it shows each trial's frame; by what, or why not.
    bool framesReported = false;
    QString framePresentation;
    // What the series' rows tell of their frames: at the first row, and again at the end.
    PresentationSummary presentation;
    // The clock of the reported times, and the display system's flags every frame reported so
    // far carried ("vsync", "hw_clock", ...); empty where it does not say.
    QString frameClock;
    QStringList frameFlags;
    // The series' timing evidence so far: at the first row, and again at the end.
    TimingSummary timing;
};

// Where a series stands when its sidecar is written.
struct SeriesProgress {
    QDateTime start; // the series began: onsets count from here
    QDateTime end;   // invalid while the series runs
    int recordedTrials = 0;
    bool completed = false; // every measurement of the series was recorded
    // In force at the end (or now, while the series runs); the methods' number is the one at
    // its start.
    int numberOfMeasurements = 0;
    QString note; // what else a reader must know; may be empty
};

// The series' _beh.json: every column of the TSV (long name, description, units), the task, its
// settings, the program, Qt, the operating system and the screen, the timing evidence and its
// verdict, start and end times with their offset from UTC, and whether the series was completed.
QByteArray seriesSidecar(const SeriesMethods &methods, const SeriesProgress &progress);
