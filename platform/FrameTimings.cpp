// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/FrameTimings.h"

#include <algorithm>

namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// The X server's milliseconds wrap at 32 bits; the compositor keeps the µs below them.
constexpr std::int64_t wrapUs = (std::int64_t(1) << 32) * 1000;

std::int64_t asServerTime(std::int64_t us) {
    return ((us / 1000) & 0xffffffff) * 1000 + us % 1000;
}

} // namespace

std::pair<std::uint64_t, std::uint64_t> FrameTimingsLedger::nextFrame(std::uint32_t request) {
    const std::uint64_t start = m_value + 1;
    m_value += 2;
    m_asked.push_back({m_value, request, std::nullopt});
    // A compositor that has stopped answering leaves no more than a few behind.
    while (m_asked.size() > 16)
        m_asked.pop_front();
    return {start, m_value};
}

void FrameTimingsLedger::jumpTo(std::uint64_t value) {
    m_value = std::max(m_value, value & ~std::uint64_t(1));
}

void FrameTimingsLedger::drawn(std::uint64_t serial, std::int64_t drawnUs) {
    for (Asked &asked : m_asked)
        if (asked.serial == serial)
            asked.drawnUs = drawnUs;
}

std::optional<FrameReport> FrameTimingsLedger::timings(std::uint64_t serial,
                                                       std::int32_t presentationOffsetUs,
                                                       nanoseconds now) {
    // One frame with its presentation shows the compositor tells; one without may only have been
    // hidden.
    if (presentationOffsetUs != 0)
        m_times = Times::Given;
    else if (m_times == Times::Unknown)
        m_times = Times::NotGiven;
    const auto asked = std::find_if(m_asked.begin(), m_asked.end(),
                                    [serial](const Asked &a) { return a.serial == serial; });
    if (asked == m_asked.end())
        return std::nullopt;
    const Asked frame = *asked;
    // The compositor answers in order: what was asked before this frame is not coming.
    m_asked.erase(m_asked.begin(), asked + 1);
    if (!frame.drawnUs || presentationOffsetUs == 0)
        return std::nullopt;
    return FrameReport{.request = frame.request,
                       .frame = 0, // the compositor gives no frame count
                       .at = serverTimeOnSteadyClock(*frame.drawnUs + presentationOffsetUs, now),
                       .shown = true};
}

nanoseconds serverTimeOnSteadyClock(std::int64_t serverUs, nanoseconds now) {
    const std::int64_t nowUs = duration_cast<microseconds>(now).count();
    // The wrap nearest to now: times are a frame or two old, wraps 49.7 days apart.
    std::int64_t sinceNow = (serverUs - asServerTime(nowUs)) % wrapUs;
    if (sinceNow >= wrapUs / 2)
        sinceNow -= wrapUs;
    else if (sinceNow < -wrapUs / 2)
        sinceNow += wrapUs;
    return microseconds(nowUs + sinceNow);
}

bool serverClockIsSteady(std::uint32_t serverMs, nanoseconds now) {
    const auto nowMs = std::uint32_t(duration_cast<milliseconds>(now).count());
    const std::uint32_t apart = std::min(serverMs - nowMs, nowMs - serverMs);
    return apart < 1000;
}
