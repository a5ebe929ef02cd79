// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/RecordedMeasurement.h"

// A recorded trial made up for a test of what keeps it: the row's number, 200 + number ms for the
// stimulus and 100 ms for the second button.
inline RecordedMeasurement madeUpTrial(int number) {
    RecordedMeasurement row;
    row.number = number;
    row.stimulusMs = 200 + number;
    row.secondButtonMs = 100;
    return row;
}
