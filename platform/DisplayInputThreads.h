// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/ProcessThreads.h"
#include "platform/SchedulingSystem.h"

#include <vector>

// The threads that carry a click from the display to the window's thread: the window's thread
// itself (the caller) and the threads Qt reads the display's input on, where it has them (on X,
// its event queue's; on Wayland, its event threads'). Under load a click waits for whichever of
// them gets the processor last, so a series raises them all.
std::vector<ThreadId> displayInputThreads();

// Of the process's threads, in their order, those Qt's platform plugins read the display on:
// the X plugin's "QXcbEventQueue", and every thread of the Wayland plugin, whose names carry
// "wayland" in any case (Qt 6.4 starts two "WaylandEventThread"s, cut to "WaylandEventThr": one
// reads input from the compositor, the other the frame callbacks that pace painting).
std::vector<ThreadId> displayReaderThreads(const std::vector<NamedThread> &threads);
