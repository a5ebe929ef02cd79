// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>
#include <deque>

// What the trial engine keeps of a series' timing, in place, for its summary at the end. A deque
// grows without moving what it holds: no tick waits for a copy of the ticks before it.
struct TimingRecord {
    struct Tick {
        std::int64_t latenessNs; // past the moment the tick was due; may be a little below 0
        std::int32_t trial;      // the row the next measurement fills
    };
    struct Paint {
        double ms; // NaN when the left button came up before the paint was done
        std::int32_t trial;
    };
    // Every tick of the 20 ms timer while a trial waited for its circle.
    std::deque<Tick> ticks;
    // Every recorded trial's paint time.
    std::deque<Paint> paints;
};
