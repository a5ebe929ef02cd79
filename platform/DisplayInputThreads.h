// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/SchedulingSystem.h"

#include <vector>

// The threads that carry a click from the display to the window's thread: the window's thread
// itself (the caller) and the thread Qt reads the display's input on, where it has one (on X,
// its event queue's). Under load a click waits for whichever of them gets the processor last,
// so a series raises them all.
std::vector<ThreadId> displayInputThreads();
