// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/Series.h"

void Series::add(const RecordedMeasurement &measurement) {
    m_measurements.append(measurement);
    Q_EMIT added(measurement);
}

void Series::complete() {
    // A second call emits nothing; only clear() lets completed() be sent again.
    if (m_completed)
        return;
    m_completed = true;
    Q_EMIT completed();
}

void Series::clear(const QDateTime &start) {
    m_measurements.clear();
    m_completed = false;
    m_start = start;
    // Comes last, so a directly connected slot already reads the new start and isCompleted() as
    // false.
    Q_EMIT cleared();
}
