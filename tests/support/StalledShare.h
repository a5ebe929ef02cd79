// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

// A real network share that stops answering, for tests that show the window never waits for one:
// a temporary folder served by OpenSSH's sftp-server and mounted with sshfs (FUSE), the two
// talking over pipes with no network and no sshd in between. hold() stops the server (SIGSTOP),
// and from then on every call on the mount that sshfs cannot answer from its caches waits, as on a
// share whose server has gone quiet, until release(). Mounting needs root and FUSE (CI runs tests
// as root); elsewhere the test skips and says why:
//
//     StalledShare share;
//     SKIP_UNLESS_SHARED(share);
//     ... share.served() (the server's side), share.mounted() (the client's) ...
//
// A watchdog releases a share still held after a bound, so that a test whose window thread waits
// for it ends (and fails) rather than hang: releasedByWatchdog() tells.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef Q_OS_LINUX
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#define SKIP_UNLESS_SHARED(share)                                                                  \
    do {                                                                                           \
        if (!(share).isMounted())                                                                  \
            QSKIP(qPrintable((share).whyNotMounted()));                                            \
    } while (false)

class StalledShare {
public:
    StalledShare() {
#ifdef Q_OS_LINUX
        const QString sshfs = QStandardPaths::findExecutable(QStringLiteral("sshfs"));
        QString server;
        for (const char *path : {"/usr/lib/openssh/sftp-server", "/usr/libexec/openssh/sftp-server",
                                 "/usr/libexec/sftp-server"})
            if (QFileInfo(QLatin1String(path)).isExecutable())
                server = QLatin1String(path);
        if (::geteuid() != 0)
            m_whyNot = QStringLiteral("mounting a share with FUSE needs root");
        else if (::access("/dev/fuse", R_OK | W_OK) != 0)
            m_whyNot = QStringLiteral("FUSE cannot be used here: no usable /dev/fuse");
        else if (sshfs.isEmpty() || server.isEmpty())
            m_whyNot = QStringLiteral("sshfs and OpenSSH's sftp-server are needed for a share");
        else if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(QStringLiteral("served")) ||
                 !QDir(m_dir.path()).mkpath(QStringLiteral("mounted")) ||
                 ::mkfifo(QFile::encodeName(m_dir.filePath(QStringLiteral("requests"))).constData(),
                          0600) != 0)
            m_whyNot = QStringLiteral("no temporary folder for a share");
        if (!m_whyNot.isEmpty())
            return;
        // The server reads what sshfs writes into the FIFO (opened for reading and writing, so
        // that opening it waits for no one) and answers through a pipe; no cache of sshfs or of
        // the kernel answers for it.
        const QString requests = m_dir.filePath(QStringLiteral("requests"));
        m_server.setStandardOutputProcess(&m_sshfs);
        m_sshfs.setStandardOutputFile(requests);
        m_server.start(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("exec \"$0\" <> \"$1\""), server, requests});
        if (!m_server.waitForStarted()) {
            m_whyNot = QStringLiteral("cannot start sftp-server");
            return;
        }
        m_sshfs.start(sshfs, {QStringLiteral("-f"), QStringLiteral("-o"),
                              QStringLiteral("passive,dir_cache=no,entry_timeout=0,attr_timeout=0,"
                                             "negative_timeout=0"),
                              QStringLiteral(":") + served(), mounted()});
        if (!m_sshfs.waitForStarted()) {
            m_whyNot = QStringLiteral("cannot start sshfs");
            return;
        }
        if (!QTest::qWaitFor([this] { return mountedNow(); }, 10000)) {
            m_whyNot = QStringLiteral("sshfs did not mount the share: %1")
                           .arg(QString::fromLocal8Bit(m_sshfs.readAllStandardError()));
            return;
        }
        m_mounted = true;
        // Only looked at, never read from: the server's requests stay its own.
        m_requests =
            ::open(QFile::encodeName(requests).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_watchdog = std::thread([this] { watch(); });
#else
        m_whyNot = QStringLiteral("a share through sshfs needs Linux");
#endif
    }

    ~StalledShare() {
#ifdef Q_OS_LINUX
        {
            std::lock_guard lock(m_mutex);
            m_ending = true;
            m_changed.notify_all();
        }
        if (m_watchdog.joinable())
            m_watchdog.join();
        release();
        if (m_requests >= 0)
            ::close(m_requests);
        if (m_mounted)
            ::umount2(QFile::encodeName(mounted()).constData(), MNT_DETACH);
        // sshfs ends with its mount; the server, which holds its FIFO open both ways, is told to.
        if (!m_sshfs.waitForFinished(5000))
            m_sshfs.kill(); // the one this fixture started, by its own id
        m_sshfs.waitForFinished();
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished();
#endif
    }

    StalledShare(const StalledShare &) = delete;
    StalledShare &operator=(const StalledShare &) = delete;

    bool isMounted() const {
        return m_mounted;
    }
    QString whyNotMounted() const {
        return m_whyNot;
    }
    // The folder as the server holds it, and as the share shows it.
    QString served() const {
        return m_dir.filePath(QStringLiteral("served"));
    }
    QString mounted() const {
        return m_dir.filePath(QStringLiteral("mounted"));
    }

    // The server stops answering, until release() or the watchdog's bound (watchdog).
    void hold(std::chrono::seconds watchdog = std::chrono::seconds(30)) {
#ifdef Q_OS_LINUX
        {
            std::lock_guard lock(m_mutex);
            ::kill(static_cast<pid_t>(m_server.processId()), SIGSTOP);
            m_held = true;
            m_bound = watchdog;
            m_changed.notify_all();
        }
        // Stopped for sure before anything asks the share: a server woken by the signal could
        // still take one more request and leave it unanswered without a trace in the FIFO.
        QVERIFY2(QTest::qWaitFor([this] { return serverStopped(); }, 10000),
                 "the share's server did not stop");
#else
        Q_UNUSED(watchdog);
#endif
    }
    void release() {
#ifdef Q_OS_LINUX
        std::lock_guard lock(m_mutex);
        if (m_held)
            ::kill(static_cast<pid_t>(m_server.processId()), SIGCONT);
        m_held = false;
        m_changed.notify_all();
#endif
    }
    bool isHeld() const {
        std::lock_guard lock(m_mutex);
        return m_held;
    }
    // What waits for the held share now: this process's threads waiting in the FUSE driver for
    // an answer, and the bytes of requests sshfs has sent that the server has not read.
    struct Waiting {
        int threads = 0;
        int bytes = 0;
    };
    Waiting waiting() const {
        Waiting now;
#ifdef Q_OS_LINUX
        if (m_requests >= 0)
            ::ioctl(m_requests, FIONREAD, &now.bytes);
        // Waiting for its own request's answer, or, uninterruptibly, behind another caller's
        // (on the folder's lock while a lookup of the same name is with the server).
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile wchan(tasks.filePath(task + QStringLiteral("/wchan")));
            QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
            const QByteArray fields =
                stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
            const qsizetype end = fields.lastIndexOf(')');
            const bool uninterruptible =
                end >= 0 && fields.size() > end + 2 && fields[end + 2] == 'D';
            if (uninterruptible ||
                (wchan.open(QIODevice::ReadOnly) && wchan.readAll() == "request_wait_answer"))
                ++now.threads;
        }
#endif
        return now;
    }
    // Something asked the share since before: a thread of this process waits for it, or a
    // request is on its way to the server (which of the two shows first depends on the load).
    bool askedSince(const Waiting &before) const {
        const Waiting now = waiting();
        return now.threads > before.threads || now.bytes > before.bytes;
    }
    // The share was still held at the watchdog's bound: something waited for it that should not.
    bool releasedByWatchdog() const {
        return m_watchdogFired;
    }

private:
#ifdef Q_OS_LINUX
    bool serverStopped() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(m_server.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        // The state follows the command's closing parenthesis.
        const QByteArray fields = stat.readAll();
        const qsizetype end = fields.lastIndexOf(')');
        return end >= 0 && fields.size() > end + 2 && fields[end + 2] == 'T';
    }

    bool mountedNow() const {
        QFile mounts(QStringLiteral("/proc/self/mountinfo"));
        return mounts.open(QIODevice::ReadOnly) &&
               mounts.readAll().contains(" " + QFile::encodeName(mounted()) + " ");
    }

    void watch() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_ending || m_held; });
            if (m_ending)
                return;
            if (m_changed.wait_for(lock, m_bound, [this] { return m_ending || !m_held; }))
                continue;
            m_watchdogFired = true;
            ::kill(static_cast<pid_t>(m_server.processId()), SIGCONT);
            m_held = false;
        }
    }
#endif

    QTemporaryDir m_dir;
    QProcess m_server;
    QProcess m_sshfs;
    bool m_mounted = false;
    int m_requests = -1; // the FIFO the server reads
    QString m_whyNot;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_ending = false;
    std::chrono::seconds m_bound{30};
    std::atomic<bool> m_watchdogFired{false};
    std::thread m_watchdog;
};
