// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

// What tells which display server the program's windows are on.
struct DisplayServerClues {
    QString platformName;   // Qt's platform plugin: "xcb", "wayland", "wayland-egl", ...
    QString waylandDisplay; // WAYLAND_DISPLAY
    QString currentDesktop; // XDG_CURRENT_DESKTOP
    QString compositorName; // the process that serves the Wayland socket, where it is known
};

// The display server as a series' records name it: "X11"; "Wayland (sway)" with the compositor
// where known ("Wayland" where not); "XWayland (gnome-shell)", an X client on a Wayland desktop;
// Qt's platform name for any other ("offscreen", "windows", ...).
QString displayServerText(const DisplayServerClues &clues);

// The clues of this process, given Qt's platform name; the compositor is the process at the
// other end of the Wayland socket that WAYLAND_DISPLAY names (asked once, through a connection
// of its own that is closed again at once; Qt's default socket where the variable is unset).
DisplayServerClues displayServerClues(const QString &platformName);
