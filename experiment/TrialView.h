// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/RecordedMeasurement.h"

#include <QString>

#include <cstdint>

// What the trial engine needs from the page it runs on. The Experiment page implements it with
// widgets; the tests implement it with plain variables.
class TrialView {
public:
    virtual ~TrialView() = default;

    // Timer1's enabled state: the engine's arming switch.
    virtual bool isArmed() const = 0;
    virtual void setArmed(bool armed) = 0;

    virtual void setStimulusVisible(bool visible) = 0;
    virtual void setInstructions(const QString &text) = 0;
    virtual void repaintInstructions() = 0;
    // Lets queued input and timer ticks run before the handler goes on. The engine calls it right
    // after a new instruction is painted (at the left press and release, as the window does after
    // a resize), once every write of the handler is done: the subject sees the instruction at
    // once, and a press or release already waiting is handled in its order, not after the rest.
    virtual void processPendingEvents() = 0;

    // The one way a measurement leaves the engine: it becomes results-table row row.number
    // (row 0 is the header; the table grows when it is too short), showing the texts the caption
    // shows.
    // Called once the second interval has been read: whatever the view does with the row (the
    // table, keeping it on disk) cannot enter a measured interval.
    virtual void writeResultRow(const RecordedMeasurement &row) = 0;

    // The circle's first paint has just been handed to the display: asks the display system for
    // the first frame that shows it, to be told to TrialEngine::framePresented under request.
    // Costs the handler a few µs at most; false when the system will not tell.
    virtual bool askForPresentation(std::uint32_t request) = 0;
    // A recorded row waits for the frame of request: TrialEngine::presentationWaitOver(request)
    // once presentationWaitBound has passed.
    virtual void awaitPresentation(std::uint32_t request) = 0;

    // The row just written was the series' last: the series is complete.
    virtual void seriesCompleted() = 0;

    virtual bool autoViewDataTable() const = 0;
    virtual void showDataPage() = 0;
};
