// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>

// The settings of the series as the engine reads them, asked each time it needs one: the delay's
// bounds at each left press, the number of measurements at each recording. What it asks is the
// value in force at that moment, so a change on the Options page counts from the next read on and
// the engine keeps no copy that could go stale.
class SeriesSettings {
public:
    virtual std::int32_t numberOfMeasurements() const = 0;
    virtual std::int32_t delayForStimulusShowupStart() const = 0; // ms
    virtual std::int32_t delayForStimulusShowupEnd() const = 0;   // ms

protected:
    ~SeriesSettings() = default;
};
