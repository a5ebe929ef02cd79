// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/FirstFrameCheck.h"

#include <utility>

namespace {

// A request or reading never answered stays only this long: a trial asks once.
constexpr std::size_t keptAtMost = 64;

// Drops the lowest keys first, which are the oldest entries as long as the serials rise.
template <typename Map> void keepRecent(Map &map) {
    while (map.size() > keptAtMost)
        map.erase(map.begin());
}

} // namespace

void FirstFrameCheck::drawingBegan(std::uint32_t reading) {
    m_drawingReading = reading;
}

void FirstFrameCheck::askedForFrame(std::uint32_t request) {
    // The exchange uses the reading up: a second request without a new drawing is not recorded,
    // and isFirstFrame answers false for it.
    const std::optional<std::uint32_t> reading = std::exchange(m_drawingReading, std::nullopt);
    if (!reading)
        return;
    const std::lock_guard lock(m_mutex);
    m_readingOfRequest[request] = *reading;
    keepRecent(m_readingOfRequest);
}

void FirstFrameCheck::readingAnswered(std::uint32_t reading, std::uint64_t frame) {
    const std::lock_guard lock(m_mutex);
    m_frameOfReading[reading] = frame;
    keepRecent(m_frameOfReading);
}

bool FirstFrameCheck::isFirstFrame(std::uint32_t request, std::uint64_t frame) {
    const std::lock_guard lock(m_mutex);
    const auto asked = m_readingOfRequest.find(request);
    if (asked == m_readingOfRequest.end())
        return false;
    const auto read = m_frameOfReading.find(asked->second);
    // Erased even when the reading is missing, so a request can be judged only once.
    m_readingOfRequest.erase(asked);
    if (read == m_frameOfReading.end())
        return false;
    const std::uint64_t before = read->second;
    m_frameOfReading.erase(read);
    // With the counter read as 100, frame 101 is the first; 102 is not surely so, as 101 may have
    // shown the drawing.
    return frame == before + 1;
}
