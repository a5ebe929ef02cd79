// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>

// The random delay of a trial. Each left press re-seeds a fresh MT19937 with the millisecond
// tick count, so the delay is decided by the generator's first 32-bit output alone.

// Maps one 32-bit output u onto 0..n-1 (n > 0), 0 (n == 0) or n+1..0 (n < 0): the upper 32 bits
// of the signed 64-bit product of u and n (n + 1 when n is negative).
std::int32_t randomBelow(std::uint32_t u, std::int32_t n);

// The first output of MT19937 initialised with seed.
std::uint32_t firstMt19937Output(std::uint32_t seed);

// A delay between start and end - 1 (end > start), start (end == start) or end + 1 .. start
// (end < start), decided by the seed.
std::int32_t drawDelay(std::uint32_t seed, std::int32_t start, std::int32_t end);
