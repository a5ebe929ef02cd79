// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

// One study folder that several stations record into at once: real processes, real accounts.

#include "results/BidsDataset.h"
#include "storage/SafeFile.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts work in a child process that waits until go() is called; finish() gives each child's
// exit status (0 when its work returned true), -1 for one that did not exit by itself.
class Children {
public:
    Children() {
        if (::pipe(m_gate) != 0)
            m_gate[0] = m_gate[1] = -1;
    }
    ~Children() {
        go();
        finish();
    }

    bool start(const std::function<bool()> &work) {
        const pid_t pid = ::fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            ::close(m_gate[1]);
            char byte = 0;
            // Every child waits here until the gate opens: they start together.
            while (::read(m_gate[0], &byte, 1) < 0) {
            }
            std::fflush(stderr);
            ::_exit(work() ? 0 : 1);
        }
        m_pids.push_back(pid);
        return true;
    }
    void go() {
        if (m_gate[1] >= 0)
            ::close(m_gate[1]);
        m_gate[1] = -1;
    }
    QList<int> finish() {
        QList<int> statuses;
        for (const pid_t pid : m_pids) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            statuses << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
        m_pids.clear();
        if (m_gate[0] >= 0)
            ::close(m_gate[0]);
        m_gate[0] = -1;
        return statuses;
    }

private:
    int m_gate[2] = {-1, -1};
    std::vector<pid_t> m_pids;
};

// The participants.tsv lines after the header.
QStringList participantRows(const QString &root) {
    const QByteArray bytes = contents(QDir(root).filePath(QStringLiteral("participants.tsv")));
    QStringList lines = QString::fromLatin1(bytes).split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.takeFirst() != QLatin1String("participant_id"))
        return {QStringLiteral("no participant_id header: ") + QString::fromLatin1(bytes)};
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// prepareDataset, its problem said on the standard error output.
bool prepared(const QString &root, const QString &participant) {
    const QString problem = prepareDataset(root, participant).reason();
    if (!problem.isEmpty())
        std::fprintf(stderr, "%s: %s\n", qPrintable(participant), qPrintable(problem));
    return problem.isEmpty();
}

struct Stat {
    int mode = -1;
    gid_t group = 0;
};
Stat statOf(const QString &path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {int(status.st_mode & 07777), status.st_gid};
}

// The group "users" and the account "nobody", which root can make the test's second station.
const group *usersGroup() {
    return ::geteuid() == 0 ? ::getgrnam("users") : nullptr;
}

} // namespace

class TestSharedDataset : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Stations that start series at the same moment, each from several threads, into one folder
    // that none has made yet: every participant gets a row, none two, and no station is told
    // of a problem.
    void stationsAddingParticipantsAtOnceLoseNone() {
        constexpr int processes = 4;
        constexpr int threads = 2;
        constexpr int each = 50;
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("study"));
        const auto label = [](int process, int thread, int number) {
            return QStringLiteral("p%1t%2n%3").arg(process).arg(thread).arg(number);
        };
        Children children;
        for (int process = 0; process < processes; ++process) {
            QVERIFY(children.start([&, process] {
                std::atomic<bool> allPrepared{true};
                std::vector<std::thread> running;
                for (int thread = 0; thread < threads; ++thread)
                    running.emplace_back([&, thread] {
                        for (int number = 0; number < each; ++number)
                            if (!prepared(root, label(process, thread, number)))
                                allPrepared = false;
                    });
                for (std::thread &thread : running)
                    thread.join();
                return allPrepared.load();
            }));
        }
        children.go();
        QCOMPARE(children.finish(), QList<int>(processes, 0));

        QStringList expected;
        for (int process = 0; process < processes; ++process)
            for (int thread = 0; thread < threads; ++thread)
                for (int number = 0; number < each; ++number)
                    expected << QStringLiteral("sub-") + label(process, thread, number);
        QStringList rows = participantRows(root);
        rows.sort();
        expected.sort();
        QCOMPARE(rows.size(), expected.size());
        QCOMPARE(rows, expected);
    }

    // A study folder its group shares (set-group-ID, given to another group) passes its group
    // bits and its group to everything made in it, whatever the umask: the shared files, the
    // lock file, a series' folders and its file. A folder that is the user's alone keeps them
    // private.
    void madeInsideTheStudyFolderTakesItsGroupAccess_data() {
        QTest::addColumn<int>("root");
        QTest::addColumn<int>("folder");
        QTest::addColumn<int>("file");
        QTest::newRow("shared with the group") << 02770 << 02770 << 0660;
        QTest::newRow("the user's alone") << 0700 << 0700 << 0600;
    }
    void madeInsideTheStudyFolderTakesItsGroupAccess() {
        QFETCH(int, root);
        QFETCH(int, folder);
        QFETCH(int, file);
        QTemporaryDir dir;
        const QString study = dir.filePath(QStringLiteral("study"));
        QVERIFY(QDir().mkdir(study));
        const group *users = usersGroup();
        const gid_t group = users ? users->gr_gid : ::getegid();
        QCOMPARE(::chown(QFile::encodeName(study).constData(), uid_t(-1), group), 0);
        QCOMPARE(::chmod(QFile::encodeName(study).constData(), mode_t(root)), 0);

        const mode_t savedMask = ::umask(077);
        const QString problem = prepareDataset(study, QStringLiteral("a")).reason();
        // What the recorder does for a series.
        const FileAccess access = accessInside(study);
        const SeriesLabels labels{.participant = QStringLiteral("a"),
                                  .session = QStringLiteral("1")};
        const QString series = seriesFolder(study, labels);
        QString error;
        const bool folders = createPrivateFolders(series, &error, access);
        const int fd = createNewFile(
            QDir(series).filePath(seriesFileStem(labels, 1) + QStringLiteral("_beh.tsv")), access);
        ::umask(savedMask);
        QCOMPARE(problem, QString());
        QVERIFY2(folders, qPrintable(error));
        QVERIFY(fd >= 0);
        ::close(fd);

        const bool shared = root & 070;
        for (const QString &made : {QStringLiteral("sub-a"), QStringLiteral("sub-a/ses-1"),
                                    QStringLiteral("sub-a/ses-1/beh")}) {
            QCOMPARE(statOf(QDir(study).filePath(made)).mode, folder);
            if (shared)
                QCOMPARE(statOf(QDir(study).filePath(made)).group, group);
        }
        QStringList files = entries(study);
        files.removeAll(QStringLiteral("sub-a"));
        files << QStringLiteral("sub-a/ses-1/beh/sub-a_ses-1_task-reactiontime_run-1_beh.tsv");
        QCOMPARE(files.size(), 6);
        for (const QString &name : files) {
            QVERIFY2(statOf(QDir(study).filePath(name)).mode == file, qPrintable(name));
            if (shared)
                QVERIFY2(statOf(QDir(study).filePath(name)).group == group, qPrintable(name));
        }
        if (!users)
            QSKIP("the folders' and files' modes are right; that they take another group than "
                  "their maker's needs root and a group \"users\"");
    }

    // A second account in the study folder's group adds its participant there, but cannot touch
    // a study folder that is another user's alone, and is told so.
    void anotherAccountWritesTheSharedFolderOnly() {
        const group *users = usersGroup();
        const passwd *nobody = ::getpwnam("nobody");
        if (!users || !nobody)
            QSKIP("a second account needs root, a group \"users\" and an account \"nobody\"");
        const gid_t usersId = users->gr_gid;
        const uid_t nobodyId = nobody->pw_uid;
        const gid_t nobodyGroup = nobody->pw_gid;
        QTemporaryDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
        const QString shared = dir.filePath(QStringLiteral("shared"));
        const QString own = dir.filePath(QStringLiteral("own"));
        QVERIFY(QDir().mkdir(shared));
        QCOMPARE(::chown(QFile::encodeName(shared).constData(), uid_t(-1), usersId), 0);
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 02770), 0);
        for (const QString &root : {shared, own})
            QCOMPARE(prepareDataset(root, QStringLiteral("a")).reason(), QString());
        const QByteArray ownTable = contents(own + QStringLiteral("/participants.tsv"));

        Children station;
        QVERIFY(station.start([&] {
            if (::setgroups(1, &usersId) != 0 || ::setgid(nobodyGroup) != 0 ||
                ::setuid(nobodyId) != 0) {
                std::perror("becoming nobody");
                return false;
            }
            const bool sharedWritten = prepared(shared, QStringLiteral("b"));
            const bool ownRefused = !prepareDataset(own, QStringLiteral("b")).ok();
            if (!ownRefused)
                std::fprintf(stderr, "nobody prepared root's own dataset\n");
            return sharedWritten && ownRefused;
        }));
        station.go();
        QCOMPARE(station.finish(), QList<int>{0});
        QCOMPARE(participantRows(shared),
                 (QStringList{QStringLiteral("sub-a"), QStringLiteral("sub-b")}));
        QCOMPARE(contents(own + QStringLiteral("/participants.tsv")), ownTable);
    }
};

QTEST_APPLESS_MAIN(TestSharedDataset)
#include "test_shared_dataset.moc"
