// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/FramePresentation.h"

class QWindow;

// The window whose frames are to be reported, as Qt's platform plugin has shown it.
PresentationTarget presentationTargetOf(QWindow *window);
