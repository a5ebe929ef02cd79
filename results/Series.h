// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/RecordedMeasurement.h"

#include <QDateTime>
#include <QList>
#include <QObject>

// The measurements of the current series, as the program shows and copies them: the series
// session adds each one the engine records, says when the engine has completed the series, and
// clears it for "Start new measurement"; whatever shows or copies the series (the table through
// SeriesTableModel, the clipboard text, "Save data...", the summary, the plot) reads it here and
// is told of every change through the signals. The results file is the writer's own copy.
class Series : public QObject {
    Q_OBJECT

public:
    explicit Series(QObject *parent = nullptr) : QObject(parent) {}

    void add(const RecordedMeasurement &measurement);
    // The trial engine recorded the last measurement it wanted.
    void complete();
    // Empties the series; the next one started at start (the zero of its onsets).
    void clear(const QDateTime &start);

    // In the order recorded: number 1 first.
    const QList<RecordedMeasurement> &measurements() const { return m_measurements; }
    bool isCompleted() const { return m_completed; }
    // When the series started, on the wall clock: the moment its onsets count from.
    QDateTime start() const { return m_start; }

Q_SIGNALS:
    // After the measurement was added.
    void added(const RecordedMeasurement &measurement);
    void completed();
    // After the series was emptied.
    void cleared();

private:
    QList<RecordedMeasurement> m_measurements;
    bool m_completed = false;
    QDateTime m_start = QDateTime::currentDateTime();
};
