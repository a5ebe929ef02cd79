#pragma once

// One recorded trial as the results table shows it: its number and its two times in ms, already
// rounded to 0.001 ms by the trial engine.
struct RecordedMeasurement {
    int number = 0;
    double stimulusMs = 0.0;
    double secondButtonMs = 0.0;
};
