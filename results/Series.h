// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/RecordedMeasurement.h"

#include <QList>
#include <QObject>

// The measurements of the current series, kept here and nowhere else. The window adds each one
// the engine records and clears the series for "Start new measurement"; whatever shows or keeps
// the series (the table and the results file through the ResultsPanel, the summary, the plot)
// reads it here and is told of every change through the signals.
class Series : public QObject {
    Q_OBJECT

public:
    explicit Series(QObject *parent = nullptr) : QObject(parent) {}

    void add(const RecordedMeasurement &measurement);
    void clear();

    // In the order recorded: number 1 first.
    const QList<RecordedMeasurement> &measurements() const { return m_measurements; }

Q_SIGNALS:
    // After the measurement was added.
    void added(const RecordedMeasurement &measurement);
    // After the series was emptied.
    void cleared();

private:
    QList<RecordedMeasurement> m_measurements;
};
