// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "experiment/DelayDraw.h"

#include <random>

std::int32_t randomBelow(std::uint32_t u, std::int32_t n) {
    const std::int64_t range = n < 0 ? std::int64_t{n} + 1 : std::int64_t{n};
    const std::int64_t product = static_cast<std::int64_t>(u) * range;
    // An arithmetic shift: for a negative range the result rounds toward minus infinity.
    return static_cast<std::int32_t>(product >> 32);
}

std::uint32_t firstMt19937Output(std::uint32_t seed) {
    std::mt19937 generator(seed);
    return static_cast<std::uint32_t>(generator());
}

std::int32_t drawDelay(std::uint32_t seed, std::int32_t start, std::int32_t end) {
    // The bounds are at most 1000000 apart (settings ranges), so the difference fits.
    return randomBelow(firstMt19937Output(seed), end - start) + start;
}
