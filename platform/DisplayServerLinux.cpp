// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/DisplayServer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtGlobal>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// The name of the process listening on the Wayland socket, from its credentials.
QString waylandCompositorName(const QString &display) {
    QString path = display;
    if (!QDir::isAbsolutePath(path)) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return {};
        path = runtime + QLatin1Char('/') + display;
    }
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (encoded.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return {};
    std::memcpy(address.sun_path, encoded.constData(), static_cast<size_t>(encoded.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool known =
        ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.pid > 0;
    ::close(fd);
    if (!known)
        return {};
    // In another PID namespace (a sandbox) the number is not the compositor's: then it names no
    // process here, or not one that serves Wayland, and the desktop's name is taken instead.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(peer.pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(comm.readAll().trimmed());
}

} // namespace

DisplayServerClues displayServerClues(const QString &platformName) {
    DisplayServerClues clues;
    clues.platformName = platformName;
    clues.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    clues.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    if (!clues.waylandDisplay.isEmpty())
        clues.compositorName = waylandCompositorName(clues.waylandDisplay);
    else if (platformName.startsWith(QLatin1String("wayland")))
        clues.compositorName = waylandCompositorName(QStringLiteral("wayland-0"));
    return clues;
}
