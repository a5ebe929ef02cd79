// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "experiment/Stopwatch.h"

// Sums clock intervals in whole nanoseconds, converting to seconds only when read.
void Stopwatch::start() {
    if (m_running)
        return;
    m_intervalStart = m_clock->now();
    m_running = true;
}

void Stopwatch::stop() {
    // A second stop would bank the same interval again.
    if (!m_running)
        return;
    m_stoppedAt = m_clock->now();
    m_total += m_stoppedAt - m_intervalStart;
    m_running = false;
}

void Stopwatch::clear() {
    m_running = false;
    // m_stoppedAt stays: TrialEngine::timerTick reads it after onsetTick has cleared the delay
    // stopwatch.
    m_total = std::chrono::nanoseconds{0};
}

long double Stopwatch::elapsed() const {
    std::chrono::nanoseconds total = m_total;
    if (m_running)
        total += m_clock->now() - m_intervalStart;
    return static_cast<long double>(total.count()) / 1e9L;
}
