// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/Clock.h"

// A clock that moves only when the test says so.
class FakeClock final : public Clock {
public:
    std::chrono::nanoseconds now() const override { return m_now; }
    void advance(std::chrono::nanoseconds by) { m_now += by; }
    void set(std::chrono::nanoseconds at) { m_now = at; }

private:
    std::chrono::nanoseconds m_now{std::chrono::hours(1)};
};
