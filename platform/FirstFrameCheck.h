// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

// Whether the frame reported after a drawing is the first that can have shown it. The display's
// frame counter is read as the drawing begins, ahead of its pixels in the requests to the display
// server; the frame asked for once they are flushed is the first after that request. When the
// counter moved in between (the window's thread was held up between the flush and the request),
// an earlier frame may have shown the drawing: which one first did is not known.
class FirstFrameCheck {
public:
    // On the window's thread: the counter's reading asked for as a drawing begins, then the
    // request for the frame after the drawing.
    void drawingBegan(std::uint32_t reading);
    void askedForFrame(std::uint32_t request);

    // On the reports' thread: the counter as the reading found it; then whether the frame reported
    // for a request is the first after its drawing (false too when its reading never came).
    void readingAnswered(std::uint32_t reading, std::uint64_t frame);
    bool isFirstFrame(std::uint32_t request, std::uint64_t frame);

private:
    std::optional<std::uint32_t> m_drawingReading; // the window's thread's own
    std::mutex m_mutex;                            // for the two maps
    std::map<std::uint32_t, std::uint32_t> m_readingOfRequest;
    std::map<std::uint32_t, std::uint64_t> m_frameOfReading;
};
