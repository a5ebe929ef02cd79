// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/WindowPresentation.h"

#include <QGuiApplication>
#include <QWindow>

#if defined(QT_FEATURE_xcb) && QT_FEATURE_xcb == 1
#include <QtGui/qguiapplication_platform.h>
#endif
#ifdef QUILLON_WAYLAND_SURFACE
#include <QPointer>
#include <qpa/qplatformnativeinterface.h>
#endif

// Gathers what identifies a window to the display system: the platform's name, then the X11
// connection and window id or the Wayland display and surface, depending on what was compiled in
// and which platform runs.
PresentationTarget presentationTargetOf(QWindow *window) {
    PresentationTarget target;
    target.platformName = QGuiApplication::platformName();
#if defined(QT_FEATURE_xcb) && QT_FEATURE_xcb == 1
    // Null unless the application runs on X11, so a build with xcb support skips this under
    // Wayland.
    if (const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        target.xcbConnection = x11->connection();
        target.xcbWindow = static_cast<std::uint32_t>(window->winId());
    }
#endif
#ifdef QUILLON_WAYLAND_SURFACE
    if (target.platformName.startsWith(QLatin1String("wayland"))) {
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        target.waylandDisplay = native->nativeResourceForIntegration("display");
        // Asked at each paint: Qt gives the window a new surface each time it is shown.
        target.waylandSurface = [native, followed = QPointer<QWindow>(window)]() -> void * {
            // The QPointer turns null when the window is destroyed, so a later call returns null
            // instead of using a dead window.
            return followed ? native->nativeResourceForWindow("surface", followed) : nullptr;
        };
    }
#endif
    Q_UNUSED(window);
    return target;
}
