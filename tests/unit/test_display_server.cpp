// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/DisplayServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#if defined(__linux__)
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

// Checks the display server's name as text in two parts. A table feeds fixed clues to
// displayServerText; then displayServerClues gathers clues from the environment and from a socket
// on which the test process itself listens, so that its own name is the compositor's. That second
// part sets process-wide environment variables step by step, and each check relies on the ones set
// before it.
class TestDisplayServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textFromTheClues_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("waylandDisplay");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("compositor");
        QTest::addColumn<QString>("text");
        struct Case {
            const char *row, *platform, *waylandDisplay, *desktop, *compositor, *text;
        };
        // An xcb platform reads as X11 while no Wayland display is named, as XWayland once one is;
        // a platform such as offscreen is given by its own name. The brackets take the compositor,
        // else the desktop, else are left out: "ubuntu:GNOME" with "gnome-shell" gives "Wayland
        // (gnome-shell)".
        const Case cases[] = {
            {"X", "xcb", "", "", "", "X11"},
            {"X in an X session of a desktop", "xcb", "", "XFCE", "", "X11"},
            {"Wayland, its compositor asked", "wayland", "wayland-1", "sway", "sway",
             "Wayland (sway)"},
            {"Wayland, the compositor before the desktop", "wayland", "wayland-0", "ubuntu:GNOME",
             "gnome-shell", "Wayland (gnome-shell)"},
            {"Wayland, the desktop where the compositor is not known", "wayland-egl", "wayland-0",
             "KDE", "", "Wayland (KDE)"},
            {"Wayland, the desktop as the session names it", "wayland", "wayland-0", "ubuntu:GNOME",
             "", "Wayland (ubuntu:GNOME)"},
            {"Wayland, nothing known", "wayland", "", "", "", "Wayland"},
            {"XWayland", "xcb", "wayland-0", "GNOME", "gnome-shell", "XWayland (gnome-shell)"},
            {"XWayland, nothing known", "xcb", "wayland-0", "", "", "XWayland"},
            {"another platform", "offscreen", "wayland-0", "GNOME", "mutter", "offscreen"},
        };
        for (const Case &c : cases)
            QTest::newRow(c.row) << c.platform << c.waylandDisplay << c.desktop << c.compositor
                                 << c.text;
    }
    void textFromTheClues() {
        QFETCH(QString, platform);
        QFETCH(QString, waylandDisplay);
        QFETCH(QString, desktop);
        QFETCH(QString, compositor);
        QFETCH(QString, text);
        QCOMPARE(displayServerText({.platformName = platform,
                                    .waylandDisplay = waylandDisplay,
                                    .currentDesktop = desktop,
                                    .compositorName = compositor}),
                 text);
    }

    // The compositor is the process that listens on the socket WAYLAND_DISPLAY names, by name or
    // by path; none when nobody listens there.
    void compositorFromTheSocketsOtherEnd() {
#if !defined(__linux__)
        QSKIP("the socket's other end is asked through SO_PEERCRED");
#else
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        const QString path = runtime.filePath(QStringLiteral("wayland-7"));
        const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        QVERIFY(listening >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        // Strictly less, so that a zero byte is left after the copied path: the address starts
        // zeroed and memcpy brings no terminator.
        QVERIFY(encoded.size() < qsizetype(sizeof address.sun_path));
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        QVERIFY(::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        // Nobody accepts here. A client's connect succeeds once it is queued, and the queue
        // outlasts the two lookups below.
        QVERIFY(::listen(listening, 4) == 0);

        QFile comm(QStringLiteral("/proc/self/comm"));
        QVERIFY(comm.open(QIODevice::ReadOnly));
        // The kernel ends the name with a newline, which has to go, and cuts it to 15 characters,
        // so it is read here and not taken from the program's file name.
        const QString ourName = QString::fromUtf8(comm.readAll().trimmed());

        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        qputenv("WAYLAND_DISPLAY", "wayland-7");
        QCOMPARE(displayServerClues(QStringLiteral("wayland")).compositorName, ourName);
        // Now the full path, and under xcb: the compositor is looked up for XWayland too.
        qputenv("WAYLAND_DISPLAY", encoded);
        QCOMPARE(displayServerClues(QStringLiteral("xcb")).compositorName, ourName);
        ::close(listening);
        // The socket's file is still there but nobody listens, so the text falls back to the
        // desktop.
        QCOMPARE(displayServerText(displayServerClues(QStringLiteral("wayland"))),
                 QStringLiteral("Wayland (GNOME)"));
        qunsetenv("WAYLAND_DISPLAY");
        // The desktop is still GNOME, yet plain X11 doesn't show it.
        QCOMPARE(displayServerText(displayServerClues(QStringLiteral("xcb"))),
                 QStringLiteral("X11"));
#endif
    }
};

QTEST_GUILESS_MAIN(TestDisplayServer)
#include "test_display_server.moc"
