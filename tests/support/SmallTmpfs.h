// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

// A real full disk for tests: a small tmpfs mounted on a temporary folder, filled to its last
// byte on demand. Mounting needs root (CI runs tests as root); elsewhere, or where the mount is
// refused (a container without the right), the test skips and says why:
//
//     SmallTmpfs disk(64 * 1024);
//     SKIP_UNLESS_MOUNTED(disk);
//     ... disk.fill() ... disk.makeRoom() ...
//
// tmpfs hands out whole pages: a file whose last page has room still grows into it when the disk
// is full, and a write that crosses into a new page stops part-way there.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

#define SKIP_UNLESS_MOUNTED(disk)                                                                  \
    do {                                                                                           \
        if (!(disk).isMounted())                                                                   \
            QSKIP(qPrintable((disk).whyNotMounted()));                                             \
    } while (false)

class SmallTmpfs {
public:
    explicit SmallTmpfs(qint64 bytes) {
#ifdef Q_OS_LINUX
        if (::geteuid() != 0) {
            m_whyNot =
                QStringLiteral("mounting a small tmpfs (a disk that can fill up) needs root");
            return;
        }
        if (!m_dir.isValid()) {
            m_whyNot = QStringLiteral("no temporary folder to mount a small tmpfs on");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs",
                    MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            m_whyNot = QStringLiteral("cannot mount a tmpfs of %1 bytes: %2")
                           .arg(bytes)
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
#else
        Q_UNUSED(bytes);
        m_whyNot = QStringLiteral("a small tmpfs needs Linux");
#endif
    }

    ~SmallTmpfs() {
#ifdef Q_OS_LINUX
        // Lazily, so a file a test still holds open cannot keep the mount alive.
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
#endif
    }

    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;

    bool isMounted() const {
        return m_mounted;
    }
    QString whyNotMounted() const {
        return m_whyNot;
    }
    QString path() const {
        return m_dir.path();
    }
    QString filePath(const QString &name) const {
        return m_dir.filePath(name);
    }

    // Takes every free byte with a file of its own; true when not a byte is left.
    bool fill() {
#ifdef Q_OS_LINUX
        const int fd = ::open(QFile::encodeName(fillerPath()).constData(),
                              O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray block(4096, 'f');
        // Short writes are fine: the next call takes the rest, down to the last byte.
        while (::write(fd, block.constData(), static_cast<size_t>(block.size())) > 0) {
        }
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full && freeBytes() == 0;
#else
        return false;
#endif
    }

    // Gives back what fill() took.
    void makeRoom() {
        QFile::remove(fillerPath());
    }

    qint64 freeBytes() const {
#ifdef Q_OS_LINUX
        struct statvfs status {};
        if (::statvfs(QFile::encodeName(path()).constData(), &status) != 0)
            return -1;
        return static_cast<qint64>(status.f_bavail) * static_cast<qint64>(status.f_frsize);
#else
        return -1;
#endif
    }

private:
    QString fillerPath() const {
        return m_dir.filePath(QStringLiteral(".filler"));
    }

    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_whyNot;
};
