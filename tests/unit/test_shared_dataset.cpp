// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

// One study folder that several stations record into at once: real processes, real accounts.

#include "results/BidsDataset.h"
#include "results/SeriesRecorder.h"
#include "storage/DatasetFolder.h"
#include "storage/SafeFile.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/SeriesFiles.h"
#include "tests/support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// prepareDataset, its problem said on the standard error output. Stations that do nothing but
// take the lock one after the other keep it busy far longer than a testing room does: each waits
// as long as it takes (a bound on a hang, not an expected time).
bool prepared(const QString &root, const QString &participant) {
    using namespace std::chrono_literals;
    const QString problem =
        prepareDataset(root, participant, {.patience = 300s, .stillWaiting = {}}).reason();
    if (!problem.isEmpty())
        std::fprintf(stderr, "%s: %s\n", qPrintable(participant), qPrintable(problem));
    return problem.isEmpty();
}

constexpr int stationThreads = 2;
constexpr int participantsEach = 50;

QString participantLabel(int process, int thread, int number) {
    return QStringLiteral("p%1t%2n%3").arg(process).arg(thread).arg(number);
}

// One station: threads that each add their participants to the study at root.
bool addParticipants(const QString &root, int process) {
    std::atomic<bool> allPrepared{true};
    std::vector<std::thread> running;
    for (int thread = 0; thread < stationThreads; ++thread)
        running.emplace_back([&, thread] {
            for (int number = 0; number < participantsEach; ++number)
                if (!prepared(root, participantLabel(process, thread, number)))
                    allPrepared = false;
        });
    for (std::thread &thread : running)
        thread.join();
    return allPrepared.load();
}

#ifdef Q_OS_WIN

// Stations in processes of their own: this executable again, told by the environment to be
// station `process` of the study at root. Each waits until go() makes the gate file, so that
// they start together.
const char stationVariable[] = "QUILLON_TEST_STATION";

class Stations {
public:
    ~Stations() {
        go();
        finish();
    }
    bool start(const QString &root, int process) {
        auto station = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(stationVariable),
                           QStringLiteral("%1;%2;%3").arg(process).arg(root, gate()));
        station->setProcessEnvironment(environment);
        station->setProcessChannelMode(QProcess::ForwardedChannels);
        station->start(QCoreApplication::applicationFilePath(), {});
        if (!station->waitForStarted())
            return false;
        m_stations.push_back(std::move(station));
        return true;
    }
    void go() { setContents(gate(), QByteArray()); }
    QList<int> finish() {
        QList<int> statuses;
        for (const auto &station : m_stations) {
            // A bound on a hang, not an expected time.
            const bool ended = station->waitForFinished(300'000);
            statuses << (ended && station->exitStatus() == QProcess::NormalExit
                             ? station->exitCode()
                             : -1);
        }
        m_stations.clear();
        return statuses;
    }

    // In a station's process: its work, once the gate is open; the exit code.
    static int runStation(const QByteArray &what) {
        const QStringList parts = QString::fromLocal8Bit(what).split(QLatin1Char(';'));
        if (parts.size() != 3)
            return 2;
        while (!QFileInfo::exists(parts[2]))
            QThread::msleep(1);
        return addParticipants(parts[1], parts[0].toInt()) ? 0 : 1;
    }

private:
    QString gate() const { return m_gateDir.filePath(QStringLiteral("go")); }
    QTemporaryDir m_gateDir;
    std::vector<std::unique_ptr<QProcess>> m_stations;
};

#else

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

// Stations in processes of their own, forked, that start together at go().
class Stations {
public:
    bool start(const QString &root, int process) {
        return m_children.start([root, process] { return addParticipants(root, process); });
    }
    void go() { m_children.go(); }
    QList<int> finish() { return m_children.finish(); }

private:
    Children m_children;
};

#endif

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

#ifdef Q_OS_UNIX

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

// A group of two accounts of the test's own, made by root for one test and removed again: the
// station's account that records, and another one of the same lab.
class ThrowAwayAccounts {
public:
    ThrowAwayAccounts() {
        if (::geteuid() != 0) {
            m_whyNot = QStringLiteral("making accounts needs root");
            return;
        }
        const QByteArray tag = QByteArray::number(::getpid());
        m_group = "qlab" + tag;
        m_names = {"qrec" + tag, "qoth" + tag};
        if (!run("groupadd " + m_group)) {
            m_whyNot = QStringLiteral("groupadd failed");
            return;
        }
        m_groupMade = true;
        for (const QByteArray &name : m_names) {
            if (!run("useradd -M -N -s /usr/sbin/nologin -g " + m_group + ' ' + name)) {
                m_whyNot = QStringLiteral("useradd failed");
                return;
            }
            m_made << name;
        }
        const struct group *made = ::getgrnam(m_group.constData());
        if (!made) {
            m_whyNot = QStringLiteral("the group made is not there");
            return;
        }
        m_gid = made->gr_gid;
    }
    ~ThrowAwayAccounts() {
        for (const QByteArray &name : std::as_const(m_made))
            run("userdel " + name);
        if (m_groupMade)
            run("groupdel " + m_group);
    }
    ThrowAwayAccounts(const ThrowAwayAccounts &) = delete;
    ThrowAwayAccounts &operator=(const ThrowAwayAccounts &) = delete;

    // Empty when both accounts are there.
    QString whyNot() const { return m_whyNot; }
    gid_t groupId() const { return m_gid; }
    uid_t recording() const { return uidOf(m_names[0]); }
    uid_t other() const { return uidOf(m_names[1]); }

    // In a child process: become that account, in the group alone.
    bool become(uid_t account) const {
        if (::setgroups(1, &m_gid) == 0 && ::setgid(m_gid) == 0 && ::setuid(account) == 0)
            return true;
        std::perror("becoming a test account");
        return false;
    }

private:
    static bool run(const QByteArray &command) { return std::system(command.constData()) == 0; }
    static uid_t uidOf(const QByteArray &name) {
        const passwd *account = ::getpwnam(name.constData());
        return account ? account->pw_uid : uid_t(-1);
    }

    QByteArray m_group;
    QList<QByteArray> m_names;
    QList<QByteArray> m_made;
    bool m_groupMade = false;
    gid_t m_gid = gid_t(-1);
    QString m_whyNot;
};

// A child process that does a first step, waits until told, then a second one whose words it
// sends back.
class SteppedChild {
public:
    ~SteppedChild() {
        go();
        finish();
    }
    bool start(const std::function<bool()> &first, const std::function<QByteArray()> &second) {
        if (::pipe(m_ready) != 0 || ::pipe(m_go) != 0 || ::pipe(m_said) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            ::close(m_ready[0]);
            ::close(m_go[1]);
            ::close(m_said[0]);
            char byte = first() ? 'y' : 'n';
            ssize_t ignored = ::write(m_ready[1], &byte, 1);
            // Until the parent closes its end.
            while (::read(m_go[0], &byte, 1) < 0 && errno == EINTR) {
            }
            const QByteArray words = second();
            ignored = ::write(m_said[1], words.constData(), size_t(words.size()));
            (void)ignored;
            std::fflush(stderr);
            ::_exit(0);
        }
        ::close(m_ready[1]);
        ::close(m_go[0]);
        ::close(m_said[1]);
        m_ready[1] = m_go[0] = m_said[1] = -1;
        return true;
    }
    // The first step is done; false when it failed or the child is gone.
    bool firstDone() {
        char byte = 0;
        return ::read(m_ready[0], &byte, 1) == 1 && byte == 'y';
    }
    void go() {
        if (m_go[1] >= 0)
            ::close(m_go[1]);
        m_go[1] = -1;
    }
    // What the second step said; "<...>" when the child did not end by itself.
    QByteArray finish() {
        if (m_pid <= 0)
            return "<not started>";
        QByteArray words;
        char buffer[4096];
        for (ssize_t got; (got = ::read(m_said[0], buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            words.append(buffer, got);
        }
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        for (int fd : {m_ready[0], m_said[0]})
            if (fd >= 0)
                ::close(fd);
        m_ready[0] = m_said[0] = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? words : "<the child failed>";
    }

private:
    pid_t m_pid = -1;
    int m_ready[2] = {-1, -1};
    int m_go[2] = {-1, -1};
    int m_said[2] = {-1, -1};
};

RecordedMeasurement trial(int number) {
    RecordedMeasurement row;
    row.number = number;
    row.stimulusMs = 250 + number;
    row.secondButtonMs = 120;
    return row;
}

#else

constexpr char noGroups[] = "a study folder's group and a second account are POSIX's here; "
                            "on Windows a shared folder's access list decides who may write";

#endif

} // namespace

class TestSharedDataset : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Stations that start series at the same moment, each from several threads, into one folder
    // that none has made yet: every participant gets a row, none two, and no station is told
    // of a problem.
    void stationsAddingParticipantsAtOnceLoseNone() {
        constexpr int processes = 4;
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("study"));
        Stations stations;
        for (int process = 0; process < processes; ++process)
            QVERIFY(stations.start(root, process));
        stations.go();
        QCOMPARE(stations.finish(), QList<int>(processes, 0));

        QStringList expected;
        for (int process = 0; process < processes; ++process)
            for (int thread = 0; thread < stationThreads; ++thread)
                for (int number = 0; number < participantsEach; ++number)
                    expected << QStringLiteral("sub-") + participantLabel(process, thread, number);
        QStringList rows = participantRows(root);
        rows.sort();
        expected.sort();
        QCOMPARE(rows.size(), expected.size());
        QCOMPARE(rows, expected);
    }

    // A study folder its group shares (set-group-ID, given to another group) passes its group
    // bits and its group to everything made in it, whatever the umask: the shared files, the
    // lock file, a series' folders and its file, a timing check's folder, its report and
    // .bidsignore. A folder that is the user's alone keeps them private.
    void madeInsideTheStudyFolderTakesItsGroupAccess_data() {
        QTest::addColumn<int>("root");
        QTest::addColumn<int>("folder");
        QTest::addColumn<int>("file");
        QTest::newRow("shared with the group") << 02770 << 02770 << 0660;
        QTest::newRow("the user's alone") << 0700 << 0700 << 0600;
    }
    void madeInsideTheStudyFolderTakesItsGroupAccess() {
#ifdef Q_OS_WIN
        QSKIP(noGroups);
#else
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
        const Outcome folders = createPrivateFolders(series, access);
        const int fd = createNewFile(
            QDir(series).filePath(seriesFileStem(labels, 1) + QStringLiteral("_beh.tsv")), access);
        const SavedFile check = saveTimingCheck(study, "report\n", QDate(2026, 3, 5));
        ::umask(savedMask);
        QCOMPARE(problem, QString());
        QCOMPARE(check.outcome.reason(), QString());
        QVERIFY2(folders.ok(), qPrintable(folders.reason()));
        QVERIFY(fd >= 0);
        ::close(fd);

        const bool shared = root & 070;
        for (const QString &made : {QStringLiteral("sub-a"), QStringLiteral("sub-a/ses-1"),
                                    QStringLiteral("sub-a/ses-1/beh"), QStringLiteral("code")}) {
            QCOMPARE(statOf(QDir(study).filePath(made)).mode, folder);
            if (shared)
                QCOMPARE(statOf(QDir(study).filePath(made)).group, group);
        }
        QStringList files = entries(study);
        files.removeAll(QStringLiteral("sub-a"));
        files.removeAll(QStringLiteral("code"));
        files << QStringLiteral("sub-a/ses-1/beh/sub-a_ses-1_task-reactiontime_run-1_beh.tsv")
              << QStringLiteral("code/timing-check-2026-03-05.txt");
        QCOMPARE(files.size(), 8);
        for (const QString &name : files) {
            QVERIFY2(statOf(QDir(study).filePath(name)).mode == file, qPrintable(name));
            if (shared)
                QVERIFY2(statOf(QDir(study).filePath(name)).group == group, qPrintable(name));
        }
        if (!users)
            QSKIP("the folders' and files' modes are right; that they take another group than "
                  "their maker's needs root and a group \"users\"");
#endif
    }

    // Another station keeps the lock: what needs it waits a bounded time and is left as it is,
    // said so with the lock file named; what needs none is done (a timing check's report, the
    // files that are only ever made), and stillWaiting is asked while it waits.
    void lockKeptByAnotherStationIsWaitedForWithABound() {
#ifndef Q_OS_UNIX
        QSKIP("the other station's process is forked, which this system cannot do");
#else
        using namespace std::chrono_literals;
        QTemporaryDir dir;
        const QString lockFile = dir.filePath(datasetLockName());
        const QString participants = dir.filePath(QStringLiteral("participants.tsv"));
        LockHeldElsewhere otherStation(lockFile);
        QVERIFY(otherStation.isHeld());

        int asked = 0;
        const QString problem =
            prepareDataset(dir.path(), QStringLiteral("a"),
                           {.patience = 100ms, .stillWaiting = [&asked] { return ++asked > 0; }})
                .reason();
        QCOMPARE(problem, QStringLiteral("participants.tsv waits for another station's lock on %1")
                              .arg(QDir::toNativeSeparators(lockFile)));
        QVERIFY(asked > 0);
        QVERIFY(!QFileInfo::exists(participants));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("README"))));

        const SavedFile saved = saveTimingCheck(dir.path(), "check\n", QDate(2026, 3, 5));
        QVERIFY2(saved.outcome.reason().startsWith(
                     QStringLiteral("cannot lock %1: ").arg(QDir::toNativeSeparators(lockFile))),
                 qPrintable(saved.outcome.reason()));
        QCOMPARE(contents(saved.path), QByteArray("check\n"));
        QVERIFY(!QFileInfo::exists(participants));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral(".bidsignore"))));

        otherStation.release();
        QCOMPARE(prepareDataset(dir.path(), QStringLiteral("a")).reason(), QString());
        QCOMPARE(contents(participants), QByteArray("participant_id\nsub-a\n"));
#endif
    }

    // A second account in the study folder's group adds its participant there, but cannot touch
    // a study folder that is another user's alone, and is told so.
    void anotherAccountWritesTheSharedFolderOnly() {
#ifdef Q_OS_WIN
        QSKIP(noGroups);
#else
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
#endif
    }

    // In a study folder its group may write, another account of the lab puts a link where a
    // file or folder of the dataset belongs, to a private file or folder of the account that
    // records next. That account's program refuses the link by name and leaves it: the private
    // file keeps its bytes and its mode, the private folder stays empty, and a series whose
    // sidecar was swapped for a link between its first row and its end is written anew, whole,
    // to the next run.
    void linksPutByAnotherAccountAreNeverFollowed_data() {
        QTest::addColumn<QString>("link"); // in the study folder
        QTest::addColumn<bool>("toFolder");
        QTest::newRow("participants.tsv") << QStringLiteral("participants.tsv") << false;
        QTest::newRow("the lock file") << datasetLockName() << false;
        QTest::newRow(".bidsignore, as a timing check is saved")
            << QStringLiteral(".bidsignore") << false;
        QTest::newRow("a participant's folder") << QStringLiteral("sub-a") << true;
        QTest::newRow("a series' sidecar, between its first row and its end")
            << QStringLiteral("sub-a/beh/sub-a_task-reactiontime_run-1_beh.json") << false;
    }
    void linksPutByAnotherAccountAreNeverFollowed() {
#ifdef Q_OS_WIN
        QSKIP(noGroups);
#else
        QFETCH(QString, link);
        QFETCH(bool, toFolder);
        const ThrowAwayAccounts accounts;
        if (!accounts.whyNot().isEmpty())
            QSKIP(qPrintable(QStringLiteral("two accounts of one group are needed: ") +
                             accounts.whyNot()));
        QTemporaryDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
        const QString study = dir.filePath(QStringLiteral("study"));
        const QString home = dir.filePath(QStringLiteral("home"));
        const QString secret = home + QStringLiteral("/secret");
        const QString privateFolder = home + QStringLiteral("/private");
        const QByteArray secretBytes("participant_id\tthe recording account's own\n");
        QVERIFY(QDir().mkdir(study) && QDir().mkpath(privateFolder));
        QVERIFY(setContents(secret, secretBytes));
        const uid_t recording = accounts.recording();
        for (const QString &path : {study, home, secret, privateFolder})
            QCOMPARE(::chown(QFile::encodeName(path).constData(), recording, accounts.groupId()),
                     0);
        for (const auto &[path, mode] : {std::pair{study, 02770}, std::pair{home, 0700},
                                         std::pair{privateFolder, 0700}, std::pair{secret, 0600}})
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);

        // The recording account's station, in a process of its own: a series' first row where the
        // link comes between it and the end, then the step the link is put in the way of.
        const bool sidecar = link.endsWith(QLatin1String(".json"));
        const QDateTime start(QDate(2026, 3, 5), QTime(9, 0));
        std::unique_ptr<SeriesRecorder> recorder;
        const auto startRecorder = [&] {
            recorder = std::make_unique<SeriesRecorder>(study, [start] {
                SeriesSetup setup;
                setup.labels.participant = QStringLiteral("a");
                setup.start = start;
                return setup;
            });
        };
        SteppedChild station;
        QVERIFY(station.start(
            [&] {
                if (!accounts.become(recording))
                    return false;
                if (!sidecar)
                    return true;
                startRecorder();
                return recorder->append(trial(1)).ok();
            },
            [&]() -> QByteArray {
                if (link == QLatin1String("participants.tsv") || link == datasetLockName())
                    return prepareDataset(study, QStringLiteral("a")).reason().toUtf8();
                if (link == QLatin1String(".bidsignore"))
                    return saveTimingCheck(study, "check\n", start.date())
                        .outcome.reason()
                        .toUtf8();
                if (!sidecar) {
                    startRecorder();
                    return recorder->append(trial(1)).ok()
                               ? QByteArray("saved")
                               : recorder->rowsOutcome().reason().toUtf8();
                }
                const bool saved = recorder->append(trial(2)).ok();
                recorder->endSeries({.time = start.addSecs(60),
                                     .completed = true,
                                     .numberOfMeasurements = 2,
                                     .schedulingLevel = {},
                                     .timing = {}});
                return (saved && recorder->allRowsSaved() ? QByteArray() : "rows not saved; ") +
                       recorder->datasetOutcome().reason().toUtf8();
            }));
        QVERIFY(station.firstDone());
        Children other;
        QVERIFY(other.start([&] {
            if (!accounts.become(accounts.other()))
                return false;
            const QByteArray at = QFile::encodeName(QDir(study).filePath(link));
            const QByteArray to = QFile::encodeName(toFolder ? privateFolder : secret);
            if ((sidecar && ::unlink(at.constData()) != 0) ||
                ::symlink(to.constData(), at.constData()) != 0) {
                std::perror("putting a link into the study");
                return false;
            }
            return true;
        }));
        other.go();
        QCOMPARE(other.finish(), QList<int>{0});
        station.go();
        const QString said = QString::fromUtf8(station.finish());

        const QString linkPath = QDir(study).filePath(link);
        QVERIFY2(said.contains(linkRefused(linkPath)), qPrintable(said));
        QVERIFY(QFileInfo(linkPath).isSymLink());
        QCOMPARE(contents(secret), secretBytes);
        QCOMPARE(statOf(secret).mode, 0600);
        QCOMPARE(entries(privateFolder), QStringList());
        if (sidecar) {
            const QString beh = QDir(study).filePath(QStringLiteral("sub-a/beh/"));
            const QString run = beh + QStringLiteral("sub-a_task-reactiontime_run-");
            QVERIFY2(!said.startsWith(QLatin1String("rows not saved")), qPrintable(said));
            QCOMPARE(tableColumnsOf(run + QStringLiteral("2_beh.tsv")),
                     QByteArray("1,251,120\n2,252,120\n"));
            QVERIFY(contents(run + QStringLiteral("2_beh.json")).contains("\"Completed\": true"));
            // Kept where it is, with every row it was given.
            QCOMPARE(tableColumnsOf(run + QStringLiteral("1_beh.tsv")),
                     QByteArray("1,251,120\n2,252,120\n"));
        }
#endif
    }
};

#ifdef Q_OS_WIN
int main(int argc, char **argv) {
    if (const QByteArray station = qgetenv(stationVariable); !station.isEmpty())
        return Stations::runStation(station);
    QCoreApplication app(argc, argv);
    TestSharedDataset test;
    return QTest::qExec(&test, argc, argv);
}
#else
QTEST_APPLESS_MAIN(TestSharedDataset)
#endif
#include "test_shared_dataset.moc"
