// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/FramePresentation.h"

// The compositor's frame statistics are not read yet on Windows: the rows say n/a, and why.
std::unique_ptr<FramePresentation> openFramePresentation(const PresentationTarget &target,
                                                         FramePresentation::Listener) {
    if (target.platformName != QLatin1String("windows"))
        return noFramePresentation(
            QStringLiteral("the window is not shown on a display (Qt platform %1)")
                .arg(target.platformName));
    return noFramePresentation(
        QStringLiteral("this version does not read yet when Windows shows a frame"));
}
