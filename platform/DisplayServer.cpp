// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/DisplayServer.h"

namespace {

// The compositor's name: the process that serves the Wayland socket, or else the desktop the
// session says it is.
QString compositor(const DisplayServerClues &clues) {
    if (!clues.compositorName.isEmpty())
        return clues.compositorName;
    return clues.currentDesktop;
}

QString withCompositor(const QString &server, const DisplayServerClues &clues) {
    const QString name = compositor(clues);
    return name.isEmpty() ? server : QStringLiteral("%1 (%2)").arg(server, name);
}

} // namespace

QString displayServerText(const DisplayServerClues &clues) {
    if (clues.platformName.startsWith(QLatin1String("wayland")))
        return withCompositor(QStringLiteral("Wayland"), clues);
    if (clues.platformName == QLatin1String("xcb")) {
        // A Wayland desktop gives its X clients its socket too.
        return clues.waylandDisplay.isEmpty() ? QStringLiteral("X11")
                                              : withCompositor(QStringLiteral("XWayland"), clues);
    }
    return clues.platformName;
}
