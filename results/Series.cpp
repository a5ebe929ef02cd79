// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/Series.h"

// Changes the list before signalling, so a slot on added already counts the new row.
void Series::add(const RecordedMeasurement &measurement) {
    m_measurements.append(measurement);
    Q_EMIT added(measurement);
}

void Series::clear() {
    m_measurements.clear();
    Q_EMIT cleared();
}
