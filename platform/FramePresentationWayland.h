// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/FramePresentation.h"

// A Wayland compositor's reports of the frames that showed the window's surface
// (presentation-time), or why there are none; openFramePresentation's on Wayland.
std::unique_ptr<FramePresentation> openWaylandPresentation(const PresentationTarget &target,
                                                           FramePresentation::Listener listener);
