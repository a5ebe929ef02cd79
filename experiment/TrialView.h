#pragma once

#include "experiment/RecordedMeasurement.h"

#include <QString>

// What the trial engine needs from the window. The window implements it with widgets; the tests
// implement it with plain variables.
class TrialView {
public:
    virtual ~TrialView() = default;

    // Timer1's enabled state: the engine's arming switch.
    virtual bool isArmed() const = 0;
    virtual void setArmed(bool armed) = 0;

    virtual void setStimulusVisible(bool visible) = 0;
    virtual void setInstructions(const QString &text) = 0;
    virtual void repaintInstructions() = 0;
    // Lets queued input and timer ticks run before the handler goes on.
    virtual void processPendingEvents() = 0;

    // Writes one results-table row (row 0 is the header); the table grows when it is too short.
    virtual void writeResultRow(int row, const QString &number, const QString &visualTime,
                                const QString &secondButtonTime) = 0;

    // Called right after the row is written, once the second interval has been read: whatever
    // the view does with the measurement (keeping it on disk) cannot enter a measured interval.
    virtual void measurementRecorded(const RecordedMeasurement &measurement) = 0;

    virtual bool autoViewDataTable() const = 0;
    virtual void showDataPage() = 0;
};
