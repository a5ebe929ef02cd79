// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/WindowPresentation.h"

#include <QGuiApplication>
#include <QWindow>

#if defined(QT_FEATURE_xcb) && QT_FEATURE_xcb == 1
#include <QtGui/qguiapplication_platform.h>
#endif

PresentationTarget presentationTargetOf(QWindow *window) {
    PresentationTarget target;
    target.platformName = QGuiApplication::platformName();
#if defined(QT_FEATURE_xcb) && QT_FEATURE_xcb == 1
    if (const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        target.xcbConnection = x11->connection();
        target.xcbWindow = static_cast<std::uint32_t>(window->winId());
    }
#else
    Q_UNUSED(window);
#endif
    return target;
}
