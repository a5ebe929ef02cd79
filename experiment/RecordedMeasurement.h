#pragma once

#include <QString>

// One recorded trial: its number (its row in the results table), its two times in ms, already
// rounded to 0.001 ms by the trial engine, and those times as the engine shows them in its caption
// and the table shows them, with the decimal separator of the system. Rows made up for tests and
// files may leave the texts empty: only the table shows them.
struct RecordedMeasurement {
    int number = 0;
    double stimulusMs = 0.0;
    double secondButtonMs = 0.0;
    QString stimulusText = {};
    QString secondButtonText = {};
};
